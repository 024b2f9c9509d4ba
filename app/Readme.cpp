/*
 * Shows one file in a resizable, read-only rich-text dialog with Print and Close buttons.
 * ShowReadme builds the dialog on the stack, loads the file and runs it modally, so the dialog is
 * gone once the user closes it. One title string names the window, the view and the print job.
 */
#include "Readme.h"

#include "ExRichEd.h"
#include "Prompter.h"

#include <QHBoxLayout>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
const QString kTitle = QStringLiteral("Important Information");
}

TReadmeForm::TReadmeForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("ReadmeForm"));
    setWindowTitle(kTitle);
    // The title bar offers maximize and close, and the size grip lets the user drag the dialog
    // larger.
    setWindowFlags(Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowMaximizeButtonHint
                   | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(true);
    auto* layout = new QVBoxLayout(this);
    ViewRichEdit = new TExRichEdit(this);
    ViewRichEdit->setObjectName(QStringLiteral("ViewRichEdit"));
    ViewRichEdit->setReadOnly(true);
    ViewRichEdit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ViewRichEdit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ViewRichEdit->Title = kTitle;
    // Stretch factor 1 gives the view all extra height on resize; the stretch added before the
    // buttons keeps them at the right.
    layout->addWidget(ViewRichEdit, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    PrintBtn = new QPushButton(QStringLiteral("&Print"), this);
    PrintBtn->setObjectName(QStringLiteral("PrintBtn"));
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    buttons->addWidget(PrintBtn);
    buttons->addWidget(CloseBtn);
    layout->addLayout(buttons);
    connect(PrintBtn, &QPushButton::clicked, this, &TReadmeForm::PrintBtnClick);
    // Close is the Cancel button: Escape closes too.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::reject);
    // 292 x 347 dialog units' worth at the usual font: room for the text.
    resize(440, 520);
}

bool TReadmeForm::LoadFile(const QString& path)
{
    if (ViewRichEdit->LoadFromFile(path))
        return true;
    ViewRichEdit->setPlainText(QStringLiteral("Error Reading File."));
    return false;
}

void TReadmeForm::PrintBtnClick()
{
    QPrinter printer;
    printer.setDocName(kTitle);
    // Any false answer from the printer set-up leaves the printer unused and prints nothing.
    if (!Prompter::instance().printerSetup(this, &printer, QString()))
        return;
    ViewRichEdit->Print(&printer);
}

void ShowReadme(QWidget* owner, const QString& path)
{
    TReadmeForm form(owner);
    // The load result is not checked: on failure the dialog still opens, showing the error line.
    form.LoadFile(path);
    form.exec();
}
