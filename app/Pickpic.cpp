/*
 * Runs a picture picker: a fixed-size panel shows the current Graphic stretched over a fixed image
 * area, with a movable crop frame on top, beside buttons that load, save, scan, clear, mirror,
 * rotate and crop it. Every change builds a new Graphic and passes it to SetPicture, which stores
 * it in the image control and calls UpdateButtons. UpdateButtons enables the editing tools and
 * shows the crop frame only for bitmaps. Cropping maps the frame's panel position to bitmap pixels
 * through CropSource. Loading goes through a preview dialog whose drawings are cached per file and
 * preview size.
 */
#include "Pickpic.h"

#include "Help.h"
#include "Handles.h"
#include "Layouts.h"
#include "Metafile.h"
#include "Objects.h"
#include "Picture.h"
#include "Prevdlg.h"
#include "Prompter.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QVBoxLayout>

// Qt reads the last parenthesised part of each entry as its patterns. With HideNameFilterDetails
// set below, only the text before it is shown, e.g. "Bitmaps (*.bmp)".
const QString TPickPicForm::kGraphicFilter = QStringLiteral(
    "All Supported Formats (*.BMP *.WMF *.EMF *.PCX *.JPG *.TIF *.PNG);;"
    "Bitmaps (*.bmp) (*.BMP);;"
    "Metafiles (*.wmf, *.emf) (*.WMF *.EMF);;"
    "JPEG (*.jpeg, *.jpg) (*.JPG);;"
    "PC Paint (*.pcx) (*.PCX);;"
    "TIFF (*.tif) (*.TIF);;"
    "Portable Network Graphics (*.png) (*.PNG)");

namespace {

// The crop frame: a grey two-pixel rectangle, see-through inside. A press
// anywhere on it hands it to the selection handle.
class TCropShape : public QWidget {
public:
    TCropShape(QWidget* parent, TStretchHandle* handles) : QWidget(parent), m_handles(handles) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // A 2-pixel pen centred on a rectangle inset by 1 keeps the whole stroke inside the
        // widget. For the 57 × 57 frame the line spans 0 to 57 on each axis, exactly the widget's
        // extent.
        p.setPen(QPen(QColor(128, 128, 128), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
        p.setBrush(Qt::NoBrush);
        p.drawRect(QRectF(1, 1, width() - 2, height() - 2));
    }
    void mousePressEvent(QMouseEvent* e) override
    {
        // The press is accepted so it does not travel on to the panel; the handles then take over
        // moving and resizing the frame.
        e->accept();
        m_handles->Attach(this);
    }

private:
    TStretchHandle* m_handles;
};

QPushButton* button(QWidget* parent, const QString& text, const char* name)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    // No button becomes default on focus, so Enter goes to OK, the one default button.
    b->setAutoDefault(false);
    return b;
}

} // namespace

TPickPicForm::TPickPicForm(QWidget* owner, bool showClear, bool reduceColor, const QString& folder)
    : QDialog(owner), m_reduceColor(reduceColor), m_folder(folder)
{
    setWindowTitle(QStringLiteral("Pick Graphic"));
    setObjectName(QStringLiteral("PickPicForm"));

    ImagePanel = new QFrame(this);
    ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
    ImagePanel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    ImagePanel->setAutoFillBackground(true);
    QPalette white = ImagePanel->palette();
    white.setColor(QPalette::Window, Qt::white);
    ImagePanel->setPalette(white);
    // The panel is the image area plus the image origin's margin on each side.
    ImagePanel->setFixedSize(kImageSize.width() + 2 * kImageOrigin.x(), kImageSize.height() + 2 * kImageOrigin.y());

    Image = new TImage(ImagePanel);
    Image->setObjectName(QStringLiteral("Image"));
    Image->setGeometry(QRect(kImageOrigin, kImageSize));
    // Stretch scales any picture to the fixed image area; CropSource relies on this scaling.
    Image->Stretch = true;
    Handles = new TStretchHandle(ImagePanel);
    Handles->setObjectName(QStringLiteral("Handles"));
    // A grid of 1 lets the handles move and size the frame by single pixels.
    Handles->SetGridX(1);
    Handles->SetGridY(1);
    auto* crop = new TCropShape(ImagePanel, Handles);
    CropRect = crop;
    CropRect->setObjectName(QStringLiteral("CropRect"));
    // The starting frame is in panel coordinates, the same coordinates as the image's geometry.
    CropRect->setGeometry(8, 8, 57, 57);
    // A press on the picture (or beside the crop frame) lets go of the frame.
    Image->OnMouseDown = [this](ObjectControl*, QMouseEvent*) { Handles->Detach(); };

    LoadBtn = button(this, QStringLiteral("&Load..."), "LoadBtn");
    SaveBtn = button(this, QStringLiteral("&Save..."), "SaveBtn");
    AcquireBtn = button(this, QStringLiteral("&Acquire..."), "AcquireBtn");
    ClearBtn = button(this, QStringLiteral("C&lear"), "ClearBtn");
    MirrorHorizontalBtn = button(this, QStringLiteral("Mirror &Horizontal"), "MirrorHorizontalBtn");
    MirrorVerticalBtn = button(this, QStringLiteral("Mirror &Vertical"), "MirrorVerticalBtn");
    RotateBtn = button(this, QStringLiteral("&Rotate"), "RotateBtn");
    CropBtn = button(this, QStringLiteral("&Crop"), "CropBtn");
    OkBtn = button(this, QStringLiteral("&OK"), "OkBtn");
    OkBtn->setDefault(true);
    CancelBtn = button(this, QStringLiteral("&Cancel"), "CancelBtn");
    HelpBtn = button(this, QStringLiteral("Help"), "HelpBtn");
    help::SetHelpContext(this, help::PickGraphic, HelpBtn);
    ClearBtn->setVisible(showClear);
    // Acquire is enabled only when a TWAIN source is available; AcquireBtnClick checks again.
    AcquireBtn->setEnabled(IsTwainAvailable());

    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    top->addWidget(ImagePanel, 0, Qt::AlignTop);
    auto* side = new QVBoxLayout;
    for (QPushButton* b : {LoadBtn, SaveBtn, AcquireBtn, ClearBtn, MirrorHorizontalBtn, MirrorVerticalBtn, RotateBtn,
                           CropBtn})
        side->addWidget(b);
    side->addStretch();
    top->addLayout(side);
    root->addLayout(top);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    for (QPushButton* b : {OkBtn, CancelBtn, HelpBtn})
        bottom->addWidget(b);
    root->addLayout(bottom);
    // The dialog takes its layout's size and cannot be resized.
    root->setSizeConstraint(QLayout::SetFixedSize);

    GraphicOpenDialog = new TPreviewDialog(this);
    GraphicOpenDialog->setObjectName(QStringLiteral("GraphicOpenDialog"));
    GraphicOpenDialog->Filter = kGraphicFilter;
    GraphicOpenDialog->setOption(QFileDialog::HideNameFilterDetails);
    GraphicOpenDialog->setOption(QFileDialog::ReadOnly);
    GraphicOpenDialog->OnDrawPreview = [this](TPreviewDialog* sender, const QString& fileName, QPainter& canvas,
                                              const QRect& rect, bool& valid) {
        GraphicOpenDialogDrawPreview(sender, fileName, canvas, rect, valid);
    };

    connect(LoadBtn, &QPushButton::clicked, this, &TPickPicForm::LoadBtnClick);
    connect(SaveBtn, &QPushButton::clicked, this, &TPickPicForm::SaveBtnClick);
    connect(AcquireBtn, &QPushButton::clicked, this, &TPickPicForm::AcquireBtnClick);
    connect(ClearBtn, &QPushButton::clicked, this, &TPickPicForm::ClearBtnClick);
    connect(MirrorHorizontalBtn, &QPushButton::clicked, this, &TPickPicForm::MirrorHorizontalBtnClick);
    connect(MirrorVerticalBtn, &QPushButton::clicked, this, &TPickPicForm::MirrorVerticalBtnClick);
    connect(RotateBtn, &QPushButton::clicked, this, &TPickPicForm::RotateBtnClick);
    connect(CropBtn, &QPushButton::clicked, this, &TPickPicForm::CropBtnClick);
    connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);

    // Sets the buttons for the image control's starting picture.
    UpdateButtons();
}

TPickPicForm::~TPickPicForm() = default;

// Returns the image control's picture by reference, without a copy.
const Graphic& TPickPicForm::Picture() const { return Image->picture(); }

void TPickPicForm::SetPicture(const Graphic& g)
{
    Image->setPicture(g);
    UpdateButtons();
}

void TPickPicForm::UpdateButtons()
{
    const Graphic& g = Picture();
    const bool any = !g.isEmpty();
    const bool bitmap = any && g.kind() == Graphic::Kind::Bitmap;
    SaveBtn->setEnabled(any);
    ClearBtn->setEnabled(any);
    for (QPushButton* b : {RotateBtn, MirrorHorizontalBtn, MirrorVerticalBtn, CropBtn})
        b->setEnabled(bitmap);
    // A hidden crop frame must not stay attached to the handles, so they let go of it for
    // metafiles and empty pictures.
    if (!bitmap)
        Handles->Detach();
    CropRect->setVisible(bitmap);
}

void TPickPicForm::LoadBtnClick()
{
    // Each Load starts in the folder given to the constructor, with no file preselected.
    GraphicOpenDialog->InitialDir = m_folder;
    GraphicOpenDialog->FileName.clear();
    if (!GraphicOpenDialog->Execute())
        return;
    const QString file = GraphicOpenDialog->FileName;
    QString why;
    const Graphic g = GraphicLoader(file, m_reduceColor, &why);
    // An empty Graphic means loading failed. A generic reason fills in when the loader gave none.
    if (g.isEmpty()) {
        if (why.isEmpty())
            why = QStringLiteral("It is missing, damaged or of a kind the program does not read.");
        Prompter::error(this, QStringLiteral("The picture file \"%1\" could not be read.\n\n%2")
                                  .arg(QDir::toNativeSeparators(file), why));
        return;
    }
    SetPicture(g);
}

void TPickPicForm::SaveBtnClick()
{
    const Graphic g = Picture();
    if (g.isEmpty())
        return;
    // The file's extension follows the picture's bytes: bitmaps as ".bmp";
    // metafiles as ".emf" when they are enhanced (as designs keep them),
    // else ".wmf".
    QString ext, filter;
    if (g.kind() == Graphic::Kind::Bitmap) {
        ext = QStringLiteral("bmp");
        filter = QStringLiteral("Bitmaps (*.BMP)");
    } else if (Metafile::typeOf(g.bytes()) == Metafile::Type::Emf) {
        ext = QStringLiteral("emf");
        filter = QStringLiteral("Enhanced Metafiles (*.EMF)");
    } else {
        ext = QStringLiteral("wmf");
        filter = QStringLiteral("Metafiles (*.WMF)");
    }
    QString name = Prompter::instance().saveFileName(this, QStringLiteral("Save As"),
                                                     ProgramFolder() + QStringLiteral("Background"), filter);
    if (name.isEmpty())
        return;
    // The extension is added unless the name already ends with it in any case: "pic.BMP" stays,
    // while "pic.png" becomes "pic.png.bmp".
    if (QFileInfo(name).suffix().compare(ext, Qt::CaseInsensitive) != 0)
        name += QLatin1Char('.') + ext;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // save leaves an existing file as it was.
    QSaveFile file(name);
    // A failed open, a short write or a failed commit all report the file's error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(g.bytes()) != g.bytes().size() || !file.commit()) {
        Prompter::error(this, QStringLiteral("The picture could not be saved to \"%1\".\n\n%2")
                                  .arg(QDir::toNativeSeparators(name), file.errorString()));
    }
}

void TPickPicForm::AcquireBtnClick()
{
    if (!IsTwainAvailable())
        return;
    // An empty result leaves the picture unchanged.
    const Graphic g = AcquireTwainImage(this);
    if (!g.isEmpty())
        SetPicture(g);
}

void TPickPicForm::ClearBtnClick() { SetPicture(Graphic()); }

void TPickPicForm::replaceBitmap(const QImage& image)
{
    // mirrored and copy give a null image when they cannot allocate. That case and a failed
    // conversion are both reported as a memory shortage, and the picture stays.
    const Graphic g = image.isNull() ? Graphic() : Graphic::fromImage(image);
    if (g.isEmpty()) {
        Prompter::error(this, QStringLiteral("There is not enough memory to change the picture."));
        return;
    }
    SetPicture(g);
}

void TPickPicForm::MirrorHorizontalBtnClick()
{
    // Reverses the rows, turning the picture upside down; metafiles are left alone.
    if (Picture().kind() == Graphic::Kind::Bitmap)
        replaceBitmap(Picture().toImage().mirrored(false, true));
}

void TPickPicForm::MirrorVerticalBtnClick()
{
    // Reverses the columns, swapping left and right.
    if (Picture().kind() == Graphic::Kind::Bitmap)
        replaceBitmap(Picture().toImage().mirrored(true, false));
}

void TPickPicForm::RotateBtnClick()
{
    if (Picture().kind() != Graphic::Kind::Bitmap)
        return;
    // RotateBitmap signals failure with an empty Graphic, which leaves the picture unchanged.
    const Graphic g = RotateBitmap(Picture());
    if (g.isEmpty()) {
        Prompter::error(this, QStringLiteral("The picture could not be rotated."));
        return;
    }
    SetPicture(g);
}

QRect TPickPicForm::CropSource(const QRect& frame, QPoint imageOrigin, QSize imageSize, QSize bitmapSize)
{
    // An empty image area would divide by zero, so a null rectangle is returned instead.
    if (imageSize.isEmpty())
        return QRect();
    // The scale is bitmap pixels per displayed pixel. With the image at (8, 8) sized 200 × 150
    // showing a 400 × 300 bitmap, the scale is 2, and a frame at (58, 33) sized 50 × 40 maps to
    // (100, 50) sized 100 × 80.
    const double sx = double(bitmapSize.width()) / imageSize.width();
    const double sy = double(bitmapSize.height()) / imageSize.height();
    // The conversions truncate toward zero. A frame partly off the picture gives coordinates
    // outside the bitmap, which the caller clips.
    return QRect(int((frame.left() - imageOrigin.x()) * sx), int((frame.top() - imageOrigin.y()) * sy),
                 int(frame.width() * sx), int(frame.height() * sy));
}

void TPickPicForm::CropBtnClick()
{
    if (Picture().kind() != Graphic::Kind::Bitmap)
        return;
    const QImage img = Picture().toImage();
    // Only the part of the frame that lies over the picture is kept.
    const QRect source = CropSource(CropRect->geometry(), Image->pos(), Image->size(), img.size()).intersected(img.rect());
    // A frame lying wholly off the picture crops nothing.
    if (source.isEmpty())
        return;
    replaceBitmap(img.copy(source));
}

void TPickPicForm::GraphicOpenDialogDrawPreview(TPreviewDialog*, const QString& fileName, QPainter& canvas,
                                                const QRect& rect, bool& valid)
{
    const QFileInfo info(fileName);
    // The key holds path, modification time, size and preview size, so the cached preview is
    // redrawn only when the file changes or the preview area is resized.
    const QString key = QStringLiteral("%1|%2|%3|%4x%5")
                            .arg(info.absoluteFilePath())
                            .arg(info.lastModified().toMSecsSinceEpoch())
                            .arg(info.size())
                            .arg(rect.width())
                            .arg(rect.height());
    if (key != m_previewKey) {
        // The key is stored before loading, so a file that fails to load is not retried on every
        // repaint.
        m_previewKey = key;
        m_previewImage = QImage();
        const Graphic g = GraphicLoader(fileName, m_reduceColor);
        if (!g.isEmpty() && !rect.isEmpty()) {
            // The preview is rendered once, on white, into an image the size of the preview area.
            QImage copy(rect.size(), QImage::Format_RGB32);
            if (!copy.isNull()) {
                copy.fill(Qt::white);
                QPainter p(&copy);
                if (g.kind() == Graphic::Kind::Bitmap) {
                    const QImage full = g.toImage();
                    // A bitmap is stretched to fill the whole area, ignoring its aspect ratio; a
                    // metafile is drawn into the same rectangle.
                    if (!full.isNull())
                        p.drawImage(0, 0, full.scaled(rect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
                } else {
                    g.draw(p, QRectF(QPointF(0, 0), QSizeF(rect.size())));
                }
                p.end();
                m_previewImage = copy;
            }
        }
    }
    // With no cached image, valid is false and the canvas is left untouched.
    valid = !m_previewImage.isNull();
    if (valid) {
        canvas.fillRect(rect, Qt::white);
        canvas.drawImage(rect.topLeft(), m_previewImage);
    }
}
