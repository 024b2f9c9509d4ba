#pragma once
// The custom-text chooser: one of the user's re-usable texts.
#include <QDialog>
#include <QStringList>

class QListWidget;

class TPickTextForm : public QDialog {
    Q_OBJECT
public:
    explicit TPickTextForm(QWidget* owner);

    // The chosen text after OK; false when none is selected.
    bool ChosenText(QString* text) const;

    QListWidget* TextList;
};

// Runs the chooser over `texts`; true with the chosen text after OK with a
// text selected.
bool PickCustomText(QWidget* owner, const QStringList& texts, QString* text);
