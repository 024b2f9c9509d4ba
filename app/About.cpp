/*
 * TAboutForm builds all its widgets in the constructor: an icon at the top, a white panel with the
 * title, the notice and the home-page link, and a row of buttons. ProductInfo is held by value in
 * m_info, so the file paths and the web host are still there when the buttons or the icon are
 * clicked. Clicks on the icon reach eventFilter, which opens the web host. The License and Readme
 * buttons pass paths built from ProgramFolder to ShowReadme. ShowAbout runs the box modally on the
 * stack.
 */
#include "About.h"

#include "Desktop.h"
#include "Readme.h"
#include "Urllabel.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>

TAboutForm::TAboutForm(QWidget* parent, const ProductInfo& info) : QDialog(parent), m_info(info)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About ") + info.ProductName);
    auto* layout = new QVBoxLayout(this);
    // Zero margins and spacing let the icon and the white panel reach the window's edges; the
    // button row sets its own margins.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The top picture: the program's icon, a link to the maker's site.
    AboutImage = new QLabel(this);
    AboutImage->setObjectName(QStringLiteral("AboutImage"));
    AboutImage->setAlignment(Qt::AlignCenter);
    const QIcon icon = desktop::ThemeIcon(QCoreApplication::applicationDirPath() + QStringLiteral("/icons/hicolor"),
                                          QStringLiteral("apps"), QLatin1String(desktop::kProgramIcon));
    // When no icon is found, the label stays empty, with no tooltip, cursor or event filter, so
    // clicking it does nothing.
    if (!icon.isNull()) {
        AboutImage->setPixmap(icon.pixmap(64, 64));
        AboutImage->setToolTip(QStringLiteral("http://") + info.WebHost);
        AboutImage->setCursor(Qt::PointingHandCursor);
        AboutImage->installEventFilter(this);
    }
    AboutImage->setContentsMargins(0, 5, 0, 5);
    layout->addWidget(AboutImage);

    auto* titlePanel = new QWidget(this);
    titlePanel->setObjectName(QStringLiteral("TitlePanel"));
    // A plain QWidget paints its palette's Window colour only with autoFillBackground set; without
    // it the panel would not turn white.
    titlePanel->setAutoFillBackground(true);
    QPalette white = titlePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    titlePanel->setPalette(white);
    auto* panel = new QVBoxLayout(titlePanel);
    TitleLabel = new QLabel(TitleText(info), titlePanel);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont bold = TitleLabel->font();
    bold.setBold(true);
    TitleLabel->setFont(bold);
    TitleLabel->setAlignment(Qt::AlignCenter);
    CopyrightLabel = new QLabel(info.NoticeText, titlePanel);
    CopyrightLabel->setObjectName(QStringLiteral("CopyrightLabel"));
    CopyrightLabel->setAlignment(Qt::AlignCenter);
    CopyrightLabel->setWordWrap(true);
    ProductURLLabel = new TURLLabel(titlePanel);
    ProductURLLabel->setObjectName(QStringLiteral("ProductURLLabel"));
    ProductURLLabel->setText(info.ProductHomePage);
    ProductURLLabel->URL = QStringLiteral("http://") + info.ProductHomePage;
    // Only the hover colour changes; ColorNormal stays blue and ColorClick red.
    ProductURLLabel->ColorMoveOver = TURLLabel::clRed;
    ProductURLLabel->setAlignment(Qt::AlignCenter);
    panel->addWidget(TitleLabel);
    panel->addWidget(CopyrightLabel);
    // AlignHCenter keeps the link only as wide as its text, so the hover and click area, which
    // TURLLabel tests against its rect(), covers just the text.
    panel->addWidget(ProductURLLabel, 0, Qt::AlignHCenter);
    layout->addWidget(titlePanel, 1);

    auto* bottom = new QHBoxLayout;
    bottom->setContentsMargins(8, 8, 8, 8);
    bottom->setSpacing(6); // the window's own layout packs its rows without gaps
    LicenseBtn = new QPushButton(QStringLiteral("&License"), this);
    LicenseBtn->setObjectName(QStringLiteral("LicenseBtn"));
    ReadmeBtn = new QPushButton(QStringLiteral("&Readme"), this);
    ReadmeBtn->setObjectName(QStringLiteral("ReadmeBtn"));
    CloseBtn = new QPushButton(QStringLiteral("&Close"), this);
    CloseBtn->setObjectName(QStringLiteral("CloseBtn"));
    // As the default button, Close is pressed by Enter.
    CloseBtn->setDefault(true);
    bottom->addWidget(LicenseBtn);
    bottom->addWidget(ReadmeBtn);
    bottom->addStretch();
    bottom->addWidget(CloseBtn);
    layout->addLayout(bottom);
    // LicenseFile and ReadmeFile are called at click time and read m_info.
    connect(LicenseBtn, &QPushButton::clicked, this, [this] { ShowReadme(this, LicenseFile()); });
    connect(ReadmeBtn, &QPushButton::clicked, this, [this] { ShowReadme(this, ReadmeFile()); });
    // Close (also Escape) closes the box with OK.
    connect(CloseBtn, &QPushButton::clicked, this, &QDialog::accept);
    // Only the width is fixed; the height comes from the layout, and the word-wrapped notice grows
    // taller to fit 392 pixels.
    setFixedWidth(392);
}

QString TAboutForm::TitleText(const ProductInfo& info)
{
    return info.ProductName + QStringLiteral(" Version ") + ProgramVersionText();
}

QString TAboutForm::LicenseFile() const
{
    return m_info.ProgramFolder + QStringLiteral("/License.RTF");
}

QString TAboutForm::ReadmeFile() const
{
    return m_info.ProgramFolder + QStringLiteral("/Readme.RTF");
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* e)
{
    if (watched == AboutImage && e->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(e)->button() == Qt::LeftButton) {
        // The maker's site; a bare host name is a web address.
        const QUrl url = TURLLabel::OpenableUrl(m_info.WebHost);
        if (!url.isEmpty())
            QDesktopServices::openUrl(url);
        // The left release is used up even when OpenableUrl refuses the host, and unlike
        // OpenAddress no error is shown.
        return true;
    }
    return QDialog::eventFilter(watched, e);
}

void ShowAbout(QWidget* parent, const ProductInfo& info)
{
    // exec blocks until the box closes; the form is destroyed when ShowAbout returns.
    TAboutForm form(parent, info);
    form.exec();
}
