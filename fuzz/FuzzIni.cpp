// INI files: every section and key read through both the object and the
// profile-string functions, then one key rewritten.
#include "FuzzSupport.h"
#include "Inifile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::writeScratch(QStringLiteral("settings.ini"), fuzz::bytes(data, size));
    try {
        ini::IniFile f(path);
        const QStringList sections = f.readSections();
        for (const QString& s : sections) {
            f.sectionExists(s);
            for (const QString& k : f.readSection(s)) {
                f.readString(s, k);
                f.readInteger(s, k, -1);
                ini::getProfileInt(s, k, 7, path);
            }
        }
        const QString first = sections.isEmpty() ? QStringLiteral("Fuzz") : sections.first();
        f.writeString(first, QStringLiteral("Key"), QStringLiteral("value"));
        if (sections.size() > 1)
            f.eraseSection(sections.last());
    } catch (const ini::IniFileError&) {
    }
    return 0;
}
