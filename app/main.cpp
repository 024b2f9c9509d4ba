// The program's start.
#include <QApplication>
#include <QMainWindow>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quillane"));
    QMainWindow frame;
    frame.setWindowTitle(QStringLiteral("Quillane"));
    frame.resize(900, 650);
    frame.show();
    return app.exec();
}
