/*
 * Fills a template's text objects from the design wizard's data after reading the template as a
 * design. TemplateFiller reads the file with DocumentReader, hands a chosen background picture to
 * the design surface, then replaces each single-line text object whose line is a placeholder name
 * with the matching wizard text. A text object holding the postal marker gets a code
 * FindPostalCode takes from the wizard's address.
 */
#include "Filler.h"

#include "Card.h"
#include "Codepage.h"
#include "Docfile.h"
#include "Gridpnl.h"

// The list's order is the index `data->text` takes, so placeholder i is filled from text(i).
const QStringList& TemplatePlaceholders()
{
    static const QStringList list = {
        QStringLiteral("NAME"),  QStringLiteral("FROMNAME"), QStringLiteral("COMPANY"), QStringLiteral("TITLE"),
        QStringLiteral("ADDRESS"), QStringLiteral("RETURN ADDRESS"), QStringLiteral("PHONE"), QStringLiteral("FAX"),
        QStringLiteral("EMAIL"), QStringLiteral("USER1"), QStringLiteral("USER2"), QStringLiteral("USER3"),
        QStringLiteral("USER4"),
    };
    return list;
}

QString FindPostalCode(const QString& address)
{
    const auto isSeparator = [](QChar c) { return c == u'-' || c == u'+' || c == u'/' || c == u'_'; };
    const auto isDigit = [](QChar c) { return c >= u'0' && c <= u'9'; };
    qsizetype i = 0;
    const qsizetype n = address.size();
    // Scans for a run that starts at a digit and may include '-', '+', '/' or '_', keeping only
    // its digits. The first run with 5 or 9 digits wins: for "Suite 100, 02139" the run "100"
    // fails and "02139" is returned; for "12345-6789" the result is "123456789".
    while (i < n) {
        if (!isDigit(address.at(i))) {
            ++i;
            continue;
        }
        QString code;
        // A run is cut at 32 digits, and the next digit then starts a new run, so 37 digits in a
        // row give 32 and then 5.
        while (i < n && code.size() < 32) {
            const QChar c = address.at(i);
            if (isDigit(c))
                code.append(c);
            else if (!isSeparator(c))
                break;
            ++i;
        }
        if (code.size() == 5 || code.size() == 9)
            return code;
        // The scan goes on at the character that ended the run.
    }
    return QString();
}

int TemplateFiller(Card& card, const QString& fileName, LayoutRecord* layout, QString* dataFileName, int* zoom,
                   DesignWizardData* data, const ObjectHandlers& handlers, QString* failure)
{
    int readZoom = 100;
    // `zoom` is set only when the read succeeds.
    const int result = DocumentReader(card, fileName, layout, dataFileName, &readZoom, handlers, failure);
    if (result != 1)
        return result;
    *zoom = readZoom;
    if (!data)
        return 1;

    // The picture is moved to the surface and the wizard's copy is cleared.
    if (data->Background) {
        card.Panel->SetBackImage(*data->Background);
        data->Background.reset();
    }

    const QStringList& placeholders = TemplatePlaceholders();
    const QByteArray postalMarker("11111");
    const QString address = data->text(DesignWizardData::Address);
    for (ObjectControl* c : ObjectControls(card.Panel)) {
        ObjectRecord* r = c->record();
        if (!qobject_cast<TPaintBox*>(c) || r->Kind != okText || r->Lines.size() != 1)
            continue;
        const QByteArray line = r->Lines.first();
        bool filled = false;
        for (int i = 0; i < placeholders.size(); ++i) {
            const QString value = data->text(i);
            // A placeholder with an empty wizard text stays as it is.
            if (line == placeholders.at(i).toLatin1() && !value.isEmpty()) {
                r->Lines = {codepage::encode1252(value)};
                filled = true;
                break;
            }
        }
        // The marker is replaced only when the address holds a 5- or 9-digit code; otherwise it
        // stays.
        if (!filled && line == postalMarker && !address.isEmpty()) {
            const QString code = FindPostalCode(address);
            if (!code.isEmpty())
                r->Lines = {code.toLatin1()};
        }
        c->update();
    }
    return 1;
}
