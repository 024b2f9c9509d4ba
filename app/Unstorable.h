#pragma once
// Telling the user about characters that stored 8-bit text cannot hold.
// Designs and the personal database keep text in Windows-1252; a character
// it lacks is stored as "?". Where text typed or imported holds such
// characters, the user is told once which ones were replaced.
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
// Shows that message as a warning, unless `characters` is empty.
void TellReplacedCharacters(QWidget* parent, const QString& characters, const QString& where);
