#pragma once
// A drop-down list of named colours, each drawn with a swatch of its colour,
// ending with an "Other..." entry whose colour the user picks in a colour
// dialog.
#include "Gdi.h"

#include <QComboBox>
#include <QList>
#include <array>
#include <functional>
#include <optional>

enum class TSortBy { ccsUnsorted, ccsColor, ccsText };

class TFnpComboColor : public QComboBox {
    Q_OBJECT
public:
    // The text of the custom-colour entry.
    static const QString kOtherText;

    // With autoFill the sixteen named colours (and, with customColor, the
    // "Other..." entry) are added at once.
    explicit TFnpComboColor(QWidget* parent = nullptr, bool autoFill = true, bool customColor = true);

    int ColorWidth() const { return m_colorWidth; }
    // Values of 4 or less are refused.
    void SetColorWidth(int width);
    TSortBy SortBy() const { return m_sortBy; }
    // Sorting keeps the selected colour selected.
    void SetSortBy(TSortBy sortBy);
    bool AutoFill() const { return m_autoFill; }
    bool CustomColor() const { return m_customColor; }

    // Adds a colour by the sort order.
    void AddColor(const QString& name, gdi::COLORREF color);
    // The colour of item `index` (-1 when there is no such item).
    int64_t ItemColor(int index) const;

    // The selected item's colour, -1 when none is selected.
    int64_t GetSelectedColor() const;
    QString GetSelectedColorText() const;
    // Selects the first item of colour c; when none has it and CustomColor is
    // on, the "Other..." entry takes c and is selected. Values that are not
    // plain colours (system colours, "none") select nothing new.
    void SetSelectedColor(gdi::COLORREF c);
    void SetSelectedColorText(const QString& s);

    // The colour dialog: gets the starting colour and the sixteen custom
    // colours (which it may change), returns the chosen colour or nothing
    // when cancelled. Replaceable (tests script it).
    std::function<std::optional<gdi::COLORREF>(QWidget* parent, gdi::COLORREF start,
                                               std::array<gdi::COLORREF, 16>* customColors)>
        ColorDialog;
    // The custom colours offered by the colour dialog (the options' list).
    std::array<gdi::COLORREF, 16>* CustomColors = nullptr;

    // The user chose an item (after the colour dialog of "Other...").
    std::function<void(TFnpComboColor*)> OnChange;

    // Runs the user's choice of item `index` as a click would.
    void Choose(int index);

protected:
    void paintEvent(QPaintEvent* e) override;

private:
    void fill();
    void sort();

    int m_colorWidth = 18;
    TSortBy m_sortBy = TSortBy::ccsUnsorted;
    bool m_autoFill = true;
    bool m_customColor = true;
};
