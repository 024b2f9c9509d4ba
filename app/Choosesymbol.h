#pragma once
// The symbol chooser: one character of one of the installed symbol fonts.
#include <QDialog>
#include <cstdint>

class TCharMapCombo;
class TFontComboBox;

class TChooseSymbolForm : public QDialog {
    Q_OBJECT
public:
    explicit TChooseSymbolForm(QWidget* owner);

    // The character picker takes the chosen font.
    void FontComboChange();

    // After OK: the font's name and the character's code (0: none chosen).
    QString ChosenFont() const;
    uint8_t ChosenCharacter() const;

    TFontComboBox* FontCombo;
    TCharMapCombo* SymbolCombo;
};
