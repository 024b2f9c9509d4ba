// The settings store: the input is the current user's root file. Its whole
// tree is read as the program reads its settings, then one value is written
// on top of it (which merges the file's contents).
#include "FuzzSupport.h"
#include "Registry.h"

#include <QDir>
#include <stdexcept>

namespace {
void walk(reg::Registry& r, const QString& path, int depth)
{
    if (depth > 64 || !r.openKey(path, false))
        return;
    for (const QString& value : r.getValueNames()) {
        r.getDataType(value);
        r.readString(value);
        r.readInteger(value);
    }
    r.hasSubKeys();
    const QStringList keys = r.getKeyNames();
    for (const QString& k : keys)
        walk(r, path + QLatin1Char('\\') + k, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString file = QDir(fuzz::storeFolder()).filePath(reg::rootFileName(reg::Root::CurrentUser));
    fuzz::writeScratch(QStringLiteral("root.json"), fuzz::bytes(data, size));
    QFile::remove(file);
    QFile::rename(fuzz::scratchPath(QStringLiteral("root.json")), file);
    try {
        reg::Registry r(reg::Root::CurrentUser);
        walk(r, QStringLiteral("\\"), 0);
        reg::RegIniFile ini(QStringLiteral("Software\\Quillane"));
        for (const QString& section : ini.readSections())
            for (const QString& ident : ini.readSection(section))
                ini.readInteger(section, ident, 0);
        r.closeKey();
        r.openKey(QStringLiteral("\\Software\\Quillane\\Fuzz"), true);
        r.writeString(QStringLiteral("Seen"), QStringLiteral("yes"));
    } catch (const reg::RegistryError&) {
    }
    return 0;
}
