// The setup script: read and checked as the setup wizard does before it
// offers to install, then every folder macro expanded with both options
// chosen. Nothing is installed.
#include "Engine.h"
#include "FuzzSupport.h"

#include <QDir>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const QString folder = [] {
        const QString f = fuzz::scratchPath(QStringLiteral("setup-folder"));
        QDir().mkpath(f);
        return f;
    }();
    fuzz::writeScratch(QStringLiteral("setup-folder/") + QLatin1String(setup::kScriptName), fuzz::bytes(data, size));
    setup::Installer installer(folder);
    installer.LoadSetupScript();
    installer.problems();
    installer.option[0] = installer.option[1] = true;
    for (int n = 0; n <= 24; ++n) {
        QString path = QStringLiteral("#%1/file").arg(n, 2, 10, QLatin1Char('0'));
        installer.ExpandDirMacros(path);
    }
    return 0;
}
