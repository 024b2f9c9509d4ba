// A window with an editable rich-text editor, for trying it by hand and on a
// private X server: a check box turns the address detection on and off, and
// a click on a link shows its address below the text and prints it on
// standard output.
#include "ExRichEd.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QVBoxLayout>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    exrichedit::Startup();
    QWidget form;
    form.setObjectName(QStringLiteral("RichEditDemo"));
    form.setWindowTitle(QStringLiteral("Rich edit demo"));
    auto* v = new QVBoxLayout(&form);
    auto* edit = new TExRichEdit(&form);
    auto* detect = new QCheckBox(QStringLiteral("Detect addresses"), &form);
    detect->setChecked(edit->AutoURLDetect());
    auto* clicked = new QLabel(&form);
    v->addWidget(edit, 1);
    v->addWidget(detect);
    v->addWidget(clicked);
    QObject::connect(detect, &QCheckBox::toggled, edit, [edit](bool on) { edit->SetAutoURLDetect(on); });
    edit->OnURLClick = [clicked](TExRichEdit*, const QString& url) {
        clicked->setText(QStringLiteral("Clicked: ") + url);
        std::printf("clicked %s\n", qPrintable(url));
        std::fflush(stdout);
    };
    if (argc > 1)
        edit->LoadFromFile(QString::fromLocal8Bit(argv[1]));
    form.resize(420, 260);
    form.show();
    edit->setFocus();
    const int result = app.exec();
    exrichedit::Shutdown();
    return result;
}
