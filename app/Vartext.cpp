/*
 * Edits the list of texts a text object prints, one per element. The caller loads the list with
 * SetLines and reads it back with Lines. Each line passes through TPropertyEditor's LineToMemo and
 * MemoToLine on the way in and out, so the list holds memo form, which is also what Add copies
 * from the memo. Button states come from UpdateButtons, which runs on memo changes, after each add
 * or remove, and every 500 ms by Timer; the timer also catches selection and drag changes that no
 * signal is connected for. Pick Text fills the memo from the custom texts given to the
 * constructor.
 */
#include "Vartext.h"

#include "Help.h"
#include "DDList.h"
#include "Mdichild.h"
#include "Picktext.h"
#include "Propedit.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TVarTextForm::TVarTextForm(QWidget* owner, const QStringList& customTexts)
    : QDialog(owner), m_customTexts(customTexts)
{
    setObjectName(QStringLiteral("VarTextForm"));
    setWindowTitle(QStringLiteral("Variable Text"));
    auto* layout = new QVBoxLayout(this);
    auto* note = new QLabel(QStringLiteral("Variable text allows you to specify diffferent text for each element "
                                           "printed.  When you specify variable text be sure to add text for every "
                                           "element you want to print."),
                            this);
    note->setWordWrap(true);
    layout->addWidget(note);

    auto* textGroup = new QGroupBox(QStringLiteral("Text"), this);
    auto* tg = new QGridLayout(textGroup);
    TextMemo = new QPlainTextEdit(textGroup);
    TextMemo->setObjectName(QStringLiteral("TextMemo"));
    TextMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
    TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMemo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMemo->setFixedHeight(80);
    // The memo spans three rows so Add, Remove and Pick Text stack beside it.
    tg->addWidget(TextMemo, 0, 0, 3, 1);
    AddBtn = new QPushButton(QStringLiteral("&Add"), textGroup);
    AddBtn->setObjectName(QStringLiteral("AddBtn"));
    RemoveBtn = new QPushButton(QStringLiteral("&Remove"), textGroup);
    RemoveBtn->setObjectName(QStringLiteral("RemoveBtn"));
    PickTextBtn = new QPushButton(QStringLiteral("&Pick Text"), textGroup);
    PickTextBtn->setObjectName(QStringLiteral("PickTextBtn"));
    tg->addWidget(AddBtn, 0, 1);
    tg->addWidget(RemoveBtn, 1, 1);
    tg->addWidget(PickTextBtn, 2, 1);
    layout->addWidget(textGroup);

    auto* listGroup = new QGroupBox(QStringLiteral("Variable Text List"), this);
    auto* lg = new QVBoxLayout(listGroup);
    VarTextList = new TDragDropListBox(listGroup);
    VarTextList->setObjectName(QStringLiteral("VarTextList"));
    VarTextList->DragDropEnabled = true;
    VarTextList->DragDropInsert = true;
    VarTextList->DragDropDelete = true;
    lg->addWidget(VarTextList);
    // Stretch 1 gives the list all spare height when the dialog grows.
    layout->addWidget(listGroup, 1);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKBtn"));
    ok->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("CancelBtn"));
    QPushButton* helpBtn = buttons->addButton(QStringLiteral("&Help"), QDialogButtonBox::HelpRole);
    helpBtn->setObjectName(QStringLiteral("HelpBtn"));
    help::SetHelpContext(this, help::VariableText, helpBtn);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);

    connect(TextMemo, &QPlainTextEdit::textChanged, this, &TVarTextForm::UpdateButtons);
    connect(AddBtn, &QPushButton::clicked, this, &TVarTextForm::AddBtnClick);
    connect(RemoveBtn, &QPushButton::clicked, this, &TVarTextForm::RemoveBtnClick);
    connect(PickTextBtn, &QPushButton::clicked, this, &TVarTextForm::PickTextBtnClick);
    Timer.setInterval(500);
    connect(&Timer, &QTimer::timeout, this, &TVarTextForm::UpdateButtons);
    // The timer runs for the dialog's whole life. The direct call below sets the first state, with
    // Add and Remove both disabled while memo and list are empty.
    Timer.start();
    UpdateButtons();
    resize(420, 440);
}

void TVarTextForm::SetLines(const QStringList& lines)
{
    // The list is rebuilt from scratch, so earlier items do not survive a second call.
    VarTextList->clear();
    for (const QString& line : lines)
        VarTextList->addItem(TPropertyEditor::LineToMemo(line));
    UpdateButtons();
}

QStringList TVarTextForm::Lines() const
{
    QStringList lines;
    for (int i = 0; i < VarTextList->count(); ++i)
        lines << TPropertyEditor::MemoToLine(VarTextList->item(i)->text());
    return lines;
}

void TVarTextForm::UpdateButtons()
{
    // No trimming is done: a memo holding only blanks or line breaks still enables Add.
    AddBtn->setEnabled(!TextMemo->toPlainText().isEmpty());
    const QListWidgetItem* current = VarTextList->currentItem();
    // A list can have a current item that is not selected, so both conditions are required.
    RemoveBtn->setEnabled(VarTextList->count() > 0 && current && current->isSelected());
}

void TVarTextForm::AddBtnClick()
{
    if (TextMemo->toPlainText().isEmpty())
        return;
    // The text is appended at the end as typed, already in memo form, and the memo keeps its text.
    VarTextList->addItem(TextMemo->toPlainText());
    UpdateButtons();
}

void TVarTextForm::RemoveBtnClick()
{
    const int row = VarTextList->currentRow();
    // row < 0 means there is no current item; otherwise currentItem is that row's item.
    if (row < 0 || !VarTextList->currentItem()->isSelected())
        return;
    // takeItem hands back ownership of the item, so it is deleted here.
    delete VarTextList->takeItem(row);
    UpdateButtons();
}

void TVarTextForm::PickTextBtnClick()
{
    QString text;
    // The memo changes only when the pick returns true. setPlainText then fires textChanged, which
    // updates the buttons.
    if (PickCustomText(this, m_customTexts, &text))
        TextMemo->setPlainText(text);
}
