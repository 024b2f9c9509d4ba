/*
 * Builds the texts that tell the user which characters Windows-1252 cannot hold. split cuts a
 * string of such characters into the units the user sees, keeping a surrogate pair together. The
 * message builders use that count to choose between singular and plural wording.
 */
#include "Unstorable.h"

#include "Codepage.h"
#include "Prompter.h"

QString UnstorableCharacters(const QStringList& texts)
{
    // Each character once over all the texts.
    return codepage::unmappable1252(texts.join(QString()));
}

namespace {
QStringList split(const QString& characters)
{
    QStringList shown;
    for (qsizetype i = 0; i < characters.size(); ++i) {
        // A high surrogate with another unit after it is taken together with that unit as one
        // character; a trailing lone one is taken alone. Example: "Ł" followed by an emoji gives
        // two entries of 1 and 2 code units, so the message says "these characters".
        const qsizetype len = characters.at(i).isHighSurrogate() && i + 1 < characters.size() ? 2 : 1;
        shown << characters.mid(i, len);
        // Together with ++i, this skips the second unit of a pair.
        i += len - 1;
    }
    return shown;
}
} // namespace

QString UnstorableCharactersList(const QString& characters) { return split(characters).join(QLatin1Char(' ')); }

QString ReplacedCharactersMessage(const QString& characters, const QString& where)
{
    const QStringList shown = split(characters);
    // Only the first letter of where is capitalised: "the personal database" becomes "The personal
    // database".
    return QStringLiteral("%1 cannot hold %2 %3, so %4 stored as \"?\":\n\n%5")
        .arg(where.left(1).toUpper() + where.mid(1),
             shown.size() == 1 ? QStringLiteral("this") : QStringLiteral("these"),
             shown.size() == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
             shown.size() == 1 ? QStringLiteral("it is") : QStringLiteral("they are"),
             shown.join(QLatin1Char(' ')));
}

QString UnprintableMergeQuestion(const QString& characters, int records, bool preview)
{
    const QStringList shown = split(characters);
    return QStringLiteral("This design cannot print %1 %2 of its data file, so %3 as \"?\" (in %4 %5):\n\n%6\n\n%7")
        .arg(shown.size() == 1 ? QStringLiteral("this") : QStringLiteral("these"),
             shown.size() == 1 ? QStringLiteral("character") : QStringLiteral("characters"),
             shown.size() == 1 ? QStringLiteral("it prints") : QStringLiteral("they print"), QString::number(records),
             records == 1 ? QStringLiteral("record") : QStringLiteral("records"), shown.join(QLatin1Char(' ')),
             preview ? QStringLiteral("Show the preview anyway?") : QStringLiteral("Print anyway?"));
}

void TellReplacedCharacters(QWidget* parent, const QString& characters, const QString& where)
{
    // An empty set of characters shows nothing.
    if (!characters.isEmpty())
        Prompter::warning(parent, ReplacedCharactersMessage(characters, where));
}
