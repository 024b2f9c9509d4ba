#pragma once
// Telling the user about characters that stored 8-bit text cannot hold.
// Designs and the personal database keep text in Windows-1252; a character
// it lacks is stored as "?". Where text typed or imported holds such
// characters, the user is told once which ones were replaced; where merge
// data would print them as "?", the user is asked before the job.
#include <QString>
#include <QStringList>

class QWidget;

// The characters of `texts` that Windows-1252 cannot hold, each once.
QString UnstorableCharacters(const QStringList& texts);
// `characters` one by one, separated by blanks ("Ł ź 東").
QString UnstorableCharactersList(const QString& characters);
// The message that names `characters` (as UnstorableCharacters gives
// them) replaced by "?" in `where` ("this design", "the personal
// database").
QString ReplacedCharactersMessage(const QString& characters, const QString& where);
// The question asked before a print (or, with `preview`, a preview) whose
// merge data holds `characters` that print as "?", in `records` records.
QString UnprintableMergeQuestion(const QString& characters, int records, bool preview);
// Shows that message as a warning, unless `characters` is empty.
void TellReplacedCharacters(QWidget* parent, const QString& characters, const QString& where);
