/*
 * Builds the symbol chooser: a font combo limited to symbol fonts, above a character picker, with
 * OK, Cancel and Help buttons. Whenever the font combo's index changes, FontComboChange hands the
 * chosen font to the picker. After OK, the caller reads ChosenFont and ChosenCharacter directly
 * from the two combos.
 */
#include "Choosesymbol.h"

#include "Help.h"
#include "Charmap.h"
#include "Fontcombobox.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TChooseSymbolForm::TChooseSymbolForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ChooseSymbolForm"));
    setWindowTitle(QStringLiteral("Choose Symbol"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    FontCombo = new TFontComboBox(this);
    FontCombo->setObjectName(QStringLiteral("FontCombo"));
    FontCombo->SetSymbolOnly(true);
    SymbolCombo = new TCharMapCombo(this);
    SymbolCombo->setObjectName(QStringLiteral("SymbolCombo"));
    form->addRow(QStringLiteral("Font:"), FontCombo);
    form->addRow(QStringLiteral("Symbol:"), SymbolCombo);
    layout->addLayout(form);
    auto* note = new QLabel(QStringLiteral("NOTE: A symbol is a sngle character from special fonts which are designed "
                                           "to be used as symbols.  The available symbol fonts depends on what is "
                                           "installed on your system."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    QPushButton* helpBtn = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    helpBtn->setObjectName(QStringLiteral("HelpBtn"));
    help::SetHelpContext(this, help::ChooseSymbol, helpBtn);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // This is connected before the first index is set, so selecting index 0 already updates the
    // picker. The explicit FontComboChange call below still runs when the combo is empty, or when
    // setCurrentIndex(0) emits nothing because index 0 was already current.
    connect(FontCombo, &QComboBox::currentIndexChanged, this, &TChooseSymbolForm::FontComboChange);
    if (FontCombo->count() > 0)
        FontCombo->setCurrentIndex(0);
    FontComboChange();
    setMinimumWidth(360);
}

void TChooseSymbolForm::FontComboChange()
{
    // The QFont is built from the family name alone, at the default size and style.
    QFont f(FontCombo->currentText());
    SymbolCombo->SetCharFont(f);
}

QString TChooseSymbolForm::ChosenFont() const
{
    return FontCombo->currentText();
}

uint8_t TChooseSymbolForm::ChosenCharacter() const
{
    return SymbolCombo->Character();
}
