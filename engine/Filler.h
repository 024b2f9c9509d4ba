#pragma once
// Filling a template: the template is read like a design, then the
// placeholder texts of the region shown first are replaced by the values
// the user entered in the design wizard.
#include "Global.h"
#include "Graphic.h"
#include "Objects.h"

#include <QString>
#include <QStringList>
#include <optional>

class Card;

// The design wizard's result.
struct DesignWizardData {
    // Indexes of Texts, in placeholder order.
    enum TextIndex {
        Name, FromName, Company, Title, Address, ReturnAddress, Phone, Fax, Email, User1, User2, User3, User4,
        TextCount
    };
    // The values of the placeholders in the order above; a shorter list
    // leaves the missing placeholders as they are. Lines of a value are
    // separated by CR LF.
    QStringList Texts;
    QString TemplateFile;              // full path of the chosen template
    std::optional<Graphic> Background; // the chosen background picture
    int32_t Choice = 0;                // 0 from a template, 1 blank on a layout, 2 open a file
    int32_t Kind = 0;                  // the template's kind (LayoutRecord::TemplateKind)

    QString text(int index) const { return index < Texts.size() ? Texts.at(index) : QString(); }
};

// The placeholder texts, in the order they are tested.
const QStringList& TemplatePlaceholders();

// The first run of exactly 5 or 9 digits in `address` (separators '-',
// '+', '/' and '_' belong to a run and are left out); empty when none.
QString FindPostalCode(const QString& address);

// Reads the template like DocumentReader and fills the region on show from
// `data`; the wizard's background picture is taken over (data->Background
// is reset). Returns DocumentReader's result (and its `failure`); on
// failure nothing else happens and `zoom` is left unchanged.
int TemplateFiller(Card& card, const QString& fileName, LayoutRecord* layout, QString* dataFileName, int* zoom,
                   DesignWizardData* data, const ObjectHandlers& handlers, QString* failure = nullptr);
