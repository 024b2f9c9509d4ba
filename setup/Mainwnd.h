#pragma once
// Setup's main window: it fills the screen with a blue gradient and the
// product's title, owns every dialog of Setup, and runs the whole flow once
// it is shown: the readme, the wizard and the installation, or the
// uninstallation when Setup was started with an uninstall log.
#include <QColor>
#include <QWidget>

namespace setup {

class Installer;
class Uninstaller;

// The colour of band `i` (0 to 63) of the gradient: blue falling from 173
// at the top to 15 at the bottom.
QColor BandColour(int i);
// The height of each of the 64 bands of a window `clientHeight` high.
int BandHeight(int clientHeight);

class SetupWindow : public QWidget {
    Q_OBJECT
public:
    // Installing (with the script loaded) or uninstalling (with the log loaded).
    SetupWindow(Installer* installer, Uninstaller* uninstaller);

    // The flow; the window closes at its end.
    void RunFlow();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    void install();
    void uninstall();

    Installer* m_inst;
    Uninstaller* m_uninst;
};

} // namespace setup
