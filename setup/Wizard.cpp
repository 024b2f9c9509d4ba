/*
 * Builds Setup's readme dialog and its page wizard. Every page is a Page: the picture on the left,
 * and callbacks that tie its controls to the Installer. onShow fills the controls from the
 * Installer each time the page is entered going forward, and onLeave writes them back when the
 * user goes Back or presses Next or Finish. onFinish then decides whether the wizard may move on;
 * on the Destination page it calls PrepareDirectories. The Icons and Options pages are added only
 * when the Installer asks for them, and QWizard skips missing ids, so Welcome can lead straight to
 * Destination.
 */
#include "Wizard.h"

#include "Desktop.h"
#include "Engine.h"
#include "Filecopy.h"
#include "Prompter.h"
#include "Progressdlg.h"
#include "Rtf.h"
#include "Strings.h"

#include <QCheckBox>
#include <QFile>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <functional>

namespace setup {

namespace {

// PagePicture draws at this size, and Page fixes the picture's label to the same size, so the
// picture is never scaled.
constexpr int kPictureWidth = 128;
constexpr int kPictureHeight = 220;
// A readme is a few pages; a larger file is not shown.
constexpr qint64 kMaxReadmeBytes = 4 * 1024 * 1024;

// Word wrap lets a long message from the script break across lines instead of widening the page.
QLabel* wrapped(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    return l;
}

// A page: the picture at the left, the page's own controls at the right.
class Page : public QWizardPage {
public:
    // The body layout gets stretch 1, so the page's controls take all the width the fixed picture
    // leaves.
    Page(const QString& title, const QPixmap& picture)
    {
        setTitle(title);
        auto* row = new QHBoxLayout(this);
        auto* pic = new QLabel(this);
        pic->setPixmap(picture);
        pic->setFixedSize(kPictureWidth, kPictureHeight);
        pic->setContentsMargins(0, 0, 0, 0);
        row->addWidget(pic, 0, Qt::AlignTop);
        body = new QVBoxLayout;
        row->addLayout(body, 1);
    }
    // Any of these may be empty. A page without onFinish always lets the wizard go on.
    std::function<void()> onShow, onLeave;
    std::function<bool()> onFinish;
    QVBoxLayout* body = nullptr;

    void initializePage() override
    {
        if (onShow)
            onShow();
    }
    // Going Back runs onLeave too, so the choices made on this page stay in the Installer, and
    // onShow restores them when the page is entered again.
    void cleanupPage() override
    {
        if (onLeave)
            onLeave();
    }
    // The controls are saved first, so onFinish sees the values just entered. When onFinish
    // returns false, the wizard stays on the page.
    bool validatePage() override
    {
        if (onLeave)
            onLeave();
        return onFinish ? onFinish() : true;
    }
};

} // namespace

ReadmeDialog::ReadmeDialog(const QString& file, QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Important Information"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(
        wrapped(QStringLiteral("Before installing this software please read this information carefully."), this));
    layout->addWidget(
        wrapped(QStringLiteral("By clicking the 'I Agree' button below you agree to the following terms."), this));
    m_view = new QTextEdit(this);
    m_view->setReadOnly(true);
    m_view->setMinimumSize(480, 300);
    layout->addWidget(m_view, 1);
    // A readme in RTF is shown formatted, any other as plain text; a pipe or
    // a device is never waited on.
    const std::optional<QByteArray> bytes = ReadRegularFile(file, kMaxReadmeBytes);
    // RTF is tested only on bytes that were read. A failed read, or RTF that rtf::Read rejects,
    // shows the error text instead. Any other file is decoded as UTF-8.
    const bool rich = bytes && rtf::IsRtf(*bytes);
    if (!bytes || (rich && !rtf::Read(*bytes, m_view->document())))
        m_view->setPlainText(QStringLiteral("Error reading readme file."));
    else if (!rich)
        m_view->setPlainText(QString::fromUtf8(*bytes));
    // The text was put in before the view's cursor: it opens at the start.
    m_view->moveCursor(QTextCursor::Start);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* agree = new QPushButton(QStringLiteral("I &Agree"), this);
    auto* exit = new QPushButton(QStringLiteral("&Exit"), this);
    agree->setDefault(true);
    buttons->addWidget(agree);
    buttons->addWidget(exit);
    layout->addLayout(buttons);
    connect(agree, &QPushButton::clicked, this, &QDialog::accept);
    connect(exit, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog takes its final size before it is centred, so the centring uses that size.
    adjustSize();
    CenterOverParent(this, parent);
}

QString ReadmeDialog::text() const
{
    return m_view->toPlainText();
}

// Paints a vertical gradient from blue to near black. When the theme has the program's icon, it is
// painted at 96 x 96, centred across: (128 - 96) / 2 = 16 from the left and 24 from the top.
// Without the icon, only the gradient shows.
QPixmap PagePicture(const QString& setupFolder)
{
    QPixmap pm(kPictureWidth, kPictureHeight);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, kPictureHeight);
    g.setColorAt(0, QColor(0, 0, 173));
    g.setColorAt(1, QColor(0, 0, 15));
    p.fillRect(pm.rect(), g);
    const QIcon icon = desktop::ThemeIcon(setupFolder + QStringLiteral("/icons/hicolor"), QStringLiteral("apps"),
                                          QLatin1String(desktop::kProgramIcon));
    if (!icon.isNull())
        icon.paint(&p, QRect((kPictureWidth - 96) / 2, 24, 96, 96));
    return pm;
}

// For example, "/opt/" with "Prod" gives "/opt/Prod", and "/opt" gives the same. "/" gives
// "/Prod".
QString FolderWithProduct(const QString& chosen, const QString& productName)
{
    return chosen.endsWith(QLatin1Char('/')) ? chosen + productName : chosen + QLatin1Char('/') + productName;
}

SetupWizard::SetupWizard(Installer& inst, QWidget* parent) : QWizard(parent), m_inst(inst)
{
    setWindowTitle(inst.caption());
    setWizardStyle(QWizard::ClassicStyle);
    // Keeps the Cancel button shown; it goes through reject(), which asks first.
    setOption(QWizard::NoCancelButton, false);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    const QPixmap picture = PagePicture(inst.setupFolder());
    // The lambdas stored in the pages hold the Installer by reference, so the Installer must
    // outlive the wizard.
    auto message = [&inst](const char* k) {
        return inst.scriptText(QStringLiteral("Messages"), QLatin1String(k), 255);
    };

    auto* welcome = new Page(QStringLiteral("Welcome to VEK Setup"), picture);
    welcome->body->addWidget(new QLabel(QStringLiteral("Welcome to the installation for"), welcome));
    auto* name = new QLabel(welcome);
    QFont bold = name->font();
    bold.setBold(true);
    bold.setPointSize(bold.pointSize() + 4);
    name->setFont(bold);
    auto* welcomeText = wrapped(QString(), welcome);
    welcome->body->addWidget(name);
    welcome->body->addWidget(welcomeText);
    welcome->body->addStretch();
    // The name and text are filled when the page is shown, not when it is built, so they show the
    // Installer's values at that moment.
    welcome->onShow = [&inst, name, welcomeText, message] {
        name->setText(inst.productName());
        welcomeText->setText(message("WelcomeMsg"));
    };
    setPage(WelcomePage, welcome);

    if (inst.showIconsPage()) {
        auto* icons = new Page(QStringLiteral("Icons"), picture);
        startMenuBox =
            new QCheckBox(QStringLiteral("Create shortcuts to the application in the applications menu"), icons);
        desktopBox = new QCheckBox(QStringLiteral("Create a shortcut to the application on the Desktop"), icons);
        auto* text = wrapped(QString(), icons);
        icons->body->addWidget(startMenuBox);
        icons->body->addWidget(desktopBox);
        icons->body->addWidget(text);
        icons->body->addStretch();
        icons->onShow = [this, &inst, text, message] {
            startMenuBox->setChecked(inst.startMenu);
            desktopBox->setChecked(inst.desktopIcon);
            text->setText(message("StartMenuMsg"));
        };
        icons->onLeave = [this, &inst] {
            inst.startMenu = startMenuBox->isChecked();
            inst.desktopIcon = desktopBox->isChecked();
        };
        setPage(IconsPage, icons);
    }

    if (inst.showOptionsPage()) {
        auto* options = new Page(QStringLiteral("Options"), picture);
        // The lambda below captures this array by copy, so the label pointers stay usable after
        // the constructor returns.
        QLabel* texts[2];
        for (int i = 0; i < 2; ++i) {
            auto* frame = new QGroupBox(options);
            auto* v = new QVBoxLayout(frame);
            optionBox[i] = new QCheckBox(frame);
            texts[i] = wrapped(QString(), frame);
            v->addWidget(optionBox[i]);
            v->addWidget(texts[i]);
            options->body->addWidget(frame);
        }
        auto* text = wrapped(QString(), options);
        options->body->addWidget(text);
        options->body->addStretch();
        options->onShow = [this, &inst, texts, text, message] {
            for (int i = 0; i < 2; ++i) {
                optionBox[i]->setText(inst.optionText[i]);
                optionBox[i]->setChecked(inst.option[i]);
                texts[i]->setText(inst.optionMsg[i]);
            }
            text->setText(message("OptionsMsg"));
        };
        options->onLeave = [this, &inst] {
            for (int i = 0; i < 2; ++i)
                inst.option[i] = optionBox[i]->isChecked();
        };
        setPage(OptionsPage, options);
    }

    auto* dest = new Page(QStringLiteral("Destination Directory"), picture);
    dest->body->addWidget(new QLabel(QStringLiteral("Destination Directory:"), dest));
    auto* row = new QHBoxLayout;
    folderEdit = new QLineEdit(dest);
    // QLineEdit counts this limit in characters.
    folderEdit->setMaxLength(kMaxPathBytes);
    auto* browse = new QPushButton(QStringLiteral("..."), dest);
    browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
    row->addWidget(folderEdit, 1);
    row->addWidget(browse);
    dest->body->addLayout(row);
    auto* destText = wrapped(QString(), dest);
    dest->body->addWidget(destText);
    dest->body->addStretch();
    dest->onShow = [this, &inst, destText, message] {
        folderEdit->setText(inst.installFolder());
        destText->setText(message("DestDirMsg"));
    };
    // validatePage runs onLeave before onFinish, so PrepareDirectories works on the folder just
    // typed.
    dest->onLeave = [this, &inst] { inst.setInstallFolder(folderEdit->text()); };
    dest->onFinish = [&inst] { return inst.PrepareDirectories(); };
    // The folder dialog opens at the current text. An empty result means the dialog was cancelled,
    // and the field is left as it was.
    connect(browse, &QPushButton::clicked, this, [this, &inst, dest] {
        const QString chosen =
            Prompter::instance().existingDirectory(dest, QStringLiteral("Select a Folder"), folderEdit->text());
        if (!chosen.isEmpty())
            folderEdit->setText(FolderWithProduct(chosen, inst.productName()));
    });
    setPage(DestinationPage, dest);
    setStartId(WelcomePage);
}

// Cancel, Escape and closing the window all arrive here. The wizard closes only on Yes, and No is
// the default, so pressing Enter keeps Setup running.
void SetupWizard::reject()
{
    if (Prompter::instance().message(this, m_inst.caption(), SetupString(IDS_CANCEL), Prompter::Icon::Question,
                                     QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes)
        QWizard::reject();
}

} // namespace setup
