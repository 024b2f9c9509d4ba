// Before a print or preview job: merge values that would print as "?" are
// named, and the job goes on only when the user agrees.
#include "Card.h"
#include "Datareader.h"
#include "Global.h"
#include "Mdichild.h"
#include "Objpaint.h"
#include "Prompter.h"
#include "Unprintable.h"
#include "Unstorable.h"

bool TMDIChildForm::ConfirmUnprintableMergeValues(bool preview, bool front, bool back, int quantity)
{
    if (!Reader || !Reader->IsOpen())
        return true;
    // The fields the printed texts of the printed sides show.
    QStringList fields;
    try {
        for (int side = 0; side < 2; ++side) {
            if (side == 0 ? !front : !back)
                continue;
            const int faces = GetRegionGeometry(Layout, side == 1, nullptr, nullptr, nullptr);
            for (int face = 0; face < faces; ++face) {
                for (const std::unique_ptr<ObjectRecord>& r : printRegion(side, face).objects) {
                    const QString field = r->isNonPrinting() ? QString() : MergeFieldName(*r);
                    if (!field.isEmpty() && !fields.contains(field))
                        fields << field;
                }
            }
        }
    } catch (const std::exception&) {
        return true; // the job itself reports a region it cannot read
    }
    const UnprintableMergeValues found = FindUnprintableMergeValues(*Reader, fields, quantity);
    if (found.Characters.isEmpty())
        return true;
    return Prompter::ask(this, UnprintableMergeQuestion(found.Characters, found.Records, preview))
        == QMessageBox::Yes;
}
