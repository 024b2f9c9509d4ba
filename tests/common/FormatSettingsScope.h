#pragma once
// The settings values are written as text with, set for a test.
#include "Dataset.h"

#include <QChar>
#include <QString>

// Sets the settings values are written as text with (the decimal separator,
// and the date format when given), whatever the machine's locale, for as
// long as it lives; then puts back what was there.
class FormatSettingsScope {
public:
    explicit FormatSettingsScope(QChar decimalSeparator)
    {
        TDataSet::FormatSettings().DecimalSeparator = decimalSeparator;
    }
    FormatSettingsScope(QChar decimalSeparator, const QString& shortDateFormat)
        : FormatSettingsScope(decimalSeparator)
    {
        TDataSet::FormatSettings().ShortDateFormat = shortDateFormat;
    }
    ~FormatSettingsScope() { TDataSet::FormatSettings() = m_saved; }
    FormatSettingsScope(const FormatSettingsScope&) = delete;
    FormatSettingsScope& operator=(const FormatSettingsScope&) = delete;

private:
    const TFormatSettings m_saved = TDataSet::FormatSettings();
};
