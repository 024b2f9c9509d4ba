// A small window with the four docks and three tool windows, for trying the
// docking by hand and on a private X server: the tool windows' places are
// read from the settings store when it starts and written back when it is
// closed.
#include "Dockbar.h"
#include "Dockcmn.h"
#include "Docktlwn.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Both loading in main and saving in closeEvent use this one key, so the positions written on
// close are the ones read at the next start.
const QString positionsKey = QStringLiteral("Software\\Quillane\\DockDemo\\TS");

class DemoForm : public QWidget {
public:
    DemoForm()
    {
        setObjectName(QStringLiteral("DockDemo"));
        setWindowTitle(QStringLiteral("Dock demo"));
        auto* v = new QVBoxLayout(this);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        // Each dock is created with its own object name and a position.
        auto dock = [this](const char* name, TDockPosition p) {
            auto* d = new TDockBar(this, p);
            d->setObjectName(name);
            return d;
        };
        // Only the top and left docks are given the blTop bound line.
        top = dock("TopDock", dpTop);
        top->setBoundLines(blTop);
        left = dock("LeftDock", dpLeft);
        left->setBoundLines(blTop);
        bottom = dock("BottomDock", dpBottom);
        right = dock("RightDock", dpRight);
        auto* centre = new QWidget(this);
        centre->setAutoFillBackground(true);
        QPalette pal = centre->palette();
        pal.setColor(QPalette::Window, Qt::white);
        centre->setPalette(pal);
        // The centre gets stretch factor 1, so it takes all spare width and the side docks keep
        // only what they need.
        auto* h = new QHBoxLayout;
        h->setSpacing(0);
        h->addWidget(left);
        h->addWidget(centre, 1);
        h->addWidget(right);
        v->addWidget(top);
        v->addLayout(h, 1);
        v->addWidget(bottom);
        red = window("RedWindow", "Red", QColor(255, 0, 0), 120, 24);
        green = window("GreenWindow", "Green", QColor(0, 255, 0), 80, 24);
        blue = window("BlueWindow", "Blue", QColor(0, 0, 255), 90, 140);
        red->setDockedTo(top);
        // Green's dock position of 200 is set before it is docked to the top dock, which red also
        // uses.
        green->setDockPos(200);
        green->setDockedTo(top);
        blue->setDockedTo(right);
    }

    // Each tool window gets a caption, stays visible when inactive and has a fixed client size. A
    // coloured label fills it and ignores the mouse, so presses pass through to the tool window.
    TToolWindow* window(const char* name, const char* caption, const QColor& colour, int w, int h)
    {
        auto* t = new TToolWindow(this, name);
        t->setCaption(caption);
        t->setHideWhenInactive(false);
        t->setClientAreaWidth(w);
        t->setClientAreaHeight(h);
        auto* fill = new QLabel(t);
        fill->setAutoFillBackground(true);
        fill->setAttribute(Qt::WA_TransparentForMouseEvents);
        QPalette pal = fill->palette();
        pal.setColor(QPalette::Window, colour);
        fill->setPalette(pal);
        auto* l = new QVBoxLayout(t);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(fill);
        return t;
    }

    TDockBar *top, *left, *bottom, *right;
    TToolWindow *red, *green, *blue;

protected:
    // The tool windows' places are written before the close is accepted.
    void closeEvent(QCloseEvent* e) override
    {
        RegSaveToolbarPositions(this, positionsKey);
        e->accept();
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    DemoForm form;
    form.setGeometry(40, 40, 640, 420);
    form.show();
    // The saved places are read only after the form is shown, and they override the docking set up
    // in the constructor.
    RegLoadToolbarPositions(&form, positionsKey);
    return app.exec();
}
