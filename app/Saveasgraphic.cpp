/*
 * Writes a rendered picture as a 24-bit bitmap or, through libjpeg, as a JPEG, and supplies the
 * dialog where the user names the file and sets the JPEG options. Both writers bring the picture
 * to 32-bit rows, write through a QSaveFile so the target changes only after a complete write, and
 * turn each failure into an EGraphicFileError whose text starts "Cannot create file". The dialog
 * and the writers do not call each other: the caller reads the dialog's fields and picks a writer
 * by the name's extension.
 */
#include "Saveasgraphic.h"

#include "Help.h"
#include "Prompter.h"
#include "Savedialog.h"
#include "Savefile.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QVBoxLayout>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>

namespace {

// Serves both as the quality box's starting value and as the fallback for quality text that is not
// an integer.
constexpr int kDefaultQuality = 75;

QString cannotCreate(const QString& fileName, const QString& reason)
{
    return QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, reason);
}

// The picture in a form whose rows can be read as 32-bit pixels.
QImage rowsOf(const QImage& image)
{
    // Both kept formats hold each pixel as one 32-bit QRgb, which the writers read with qRed,
    // qGreen and qBlue, ignoring alpha; any other format, such as an 8-bit indexed one, is
    // converted to RGB32 first.
    switch (image.format()) {
    case QImage::Format_RGB32:
    case QImage::Format_ARGB32:
        return image;
    default:
        return image.convertToFormat(QImage::Format_RGB32);
    }
}

void writeAll(QSaveFile& file, const char* data, qint64 size)
{
    if (file.write(data, size) != size)
        throw EGraphicFileError(cannotCreate(file.fileName(), file.errorString()));
}

void commit(QSaveFile& file)
{
    if (!commitWhole(file))
        throw EGraphicFileError(cannotCreate(file.fileName(), file.errorString()));
}

void openForWriting(QSaveFile& file)
{
    if (!file.open(QIODevice::WriteOnly))
        throw EGraphicFileError(cannotCreate(file.fileName(), file.errorString()));
}

// Little-endian, low byte first: 0x1234 gives 0x34 then 0x12; bits above 16 are dropped.
void putU16(unsigned char* p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

void putU32(unsigned char* p, uint32_t v)
{
    // The low half goes first, so 0x00012345 is stored as 45 23 01 00.
    putU16(p, v & 0xFFFF);
    putU16(p + 2, v >> 16);
}

// libjpeg reports fatal errors through error_exit, which must not return.
struct JpegError {
    // The libjpeg manager must come first: libjpeg hands back only a pointer to it, which
    // jpegErrorExit casts to the whole struct to reach the jump buffer and message.
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void jpegErrorExit(j_common_ptr cinfo)
{
    // Recovers the whole JpegError from libjpeg's pointer, formats the error text into its buffer
    // and jumps back to encodeJpeg's setjmp, so this function never returns.
    auto* err = reinterpret_cast<JpegError*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void jpegNoOutput(j_common_ptr) {}

struct JpegOutput {
    // Set by libjpeg's memory destination to the buffer it allocated and its size; the caller
    // frees data with free.
    unsigned char* data = nullptr;
    unsigned long size = 0;
};

// Compresses the 32-bit rows of `src` into out->data (malloc'ed by libjpeg).
// No object with a destructor is made between setjmp and the end of the
// compression, so a jump back skips nothing.
bool encodeJpeg(const QImage& src, int quality, bool progressive, unsigned char* row, JpegOutput* out,
                char* message)
{
    jpeg_compress_struct cinfo;
    JpegError err;
    // Zeroing lets the error branch call jpeg_destroy_compress even when a failure jumps there
    // before jpeg_create_compress has filled the struct.
    std::memset(&cinfo, 0, sizeof cinfo);
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegErrorExit;
    err.mgr.output_message = jpegNoOutput;
    err.message[0] = 0;
    // setjmp returns 0 on the first pass; a later fatal libjpeg error comes back here with 1, and
    // the message is copied out and false returned, while any partial buffer in out stays for the
    // caller to free.
    if (setjmp(err.jump)) {
        std::memcpy(message, err.message, JMSG_LENGTH_MAX);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &out->data, &out->size);
    cinfo.image_width = static_cast<JDIMENSION>(src.width());
    cinfo.image_height = static_cast<JDIMENSION>(src.height());
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    cinfo.dct_method = JDCT_ISLOW; // the most exact transform
    if (progressive)
        jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        const auto* px = reinterpret_cast<const QRgb*>(src.constScanLine(static_cast<int>(cinfo.next_scanline)));
        // Each pixel becomes three bytes in the caller's row buffer, e.g. 0xFF102030 gives 0x10,
        // 0x20, 0x30; alpha is dropped.
        for (int x = 0; x < src.width(); ++x) {
            row[3 * x] = static_cast<unsigned char>(qRed(px[x]));
            row[3 * x + 1] = static_cast<unsigned char>(qGreen(px[x]));
            row[3 * x + 2] = static_cast<unsigned char>(qBlue(px[x]));
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    // Finishing writes the last data into out's buffer; destroying frees libjpeg's working memory
    // but not that buffer.
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

} // namespace

int JpegQualityFromText(const QString& text)
{
    bool ok = false;
    // Base 10 after trimming: "  85 " gives 85, "150" gives 100, "-5" gives 0, and "7.5", "" or a
    // number too large for a long long give 75.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return kDefaultQuality;
    return static_cast<int>(std::clamp<qlonglong>(v, 0, 100));
}

bool IsJpegFileName(const QString& fileName)
{
    // The suffix is the text after the last dot, so "card.JPeG" counts as JPEG and "card.jpg.txt"
    // does not.
    const QString ext = QFileInfo(fileName).suffix().toUpper();
    return ext == QLatin1String("JPG") || ext == QLatin1String("JPEG");
}

bool IsBitmapFileName(const QString& fileName) { return QFileInfo(fileName).suffix().toUpper() == QLatin1String("BMP"); }

QString GraphicFileName(const QString& chosen, bool jpegChosen)
{
    // E.g. "card.bmp" stays as is even with JPEG chosen, "card." becomes "card.jpg" and "card.png"
    // becomes "card.png.jpg"; an empty name comes back empty.
    if (chosen.isEmpty() || IsJpegFileName(chosen) || IsBitmapFileName(chosen))
        return chosen;
    QString name = chosen;
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    return name + (jpegChosen ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
}

void SaveBitmapFile(const QImage& image, const QString& fileName)
{
    const QImage src = rowsOf(image);
    if (src.isNull())
        throw EGraphicFileError(cannotCreate(fileName, QStringLiteral("The picture is empty.")));
    // Each 24-bit row is padded to a multiple of 4 bytes: width 5 needs 15 bytes, and (15 + 3) &
    // ~3 gives 16.
    const uint64_t stride = (uint64_t(src.width()) * 3 + 3) & ~uint64_t(3);
    const uint64_t bits = stride * uint64_t(src.height());
    constexpr uint32_t kHeaders = 14 + 40;
    // The file size field holds 32 bits, so the headers plus the pixel data must fit in it.
    if (bits + kHeaders > 0xFFFFFFFFu)
        throw EGraphicFileError(cannotCreate(fileName, QStringLiteral("The picture is too large for a bitmap file.")));

    // The 14-byte file header is followed by the 40-byte info header; fields left zero are the
    // compression (none) and the resolution and palette counts.
    unsigned char header[kHeaders] = {};
    header[0] = 'B';
    header[1] = 'M';
    putU32(header + 2, static_cast<uint32_t>(bits + kHeaders));
    putU32(header + 10, kHeaders);
    putU32(header + 14, 40);
    putU32(header + 18, static_cast<uint32_t>(src.width()));
    putU32(header + 22, static_cast<uint32_t>(src.height())); // bottom-up rows
    putU16(header + 26, 1);
    putU16(header + 28, 24);
    putU32(header + 34, static_cast<uint32_t>(bits));

    QSaveFile file(fileName);
    openForWriting(file);
    writeAll(file, reinterpret_cast<const char*>(header), kHeaders);
    // Only 3 × width bytes of the row are rewritten each pass, so the zeroed padding bytes stay
    // zero in every row.
    std::vector<unsigned char> row(stride, 0);
    for (int y = src.height() - 1; y >= 0; --y) {
        const auto* px = reinterpret_cast<const QRgb*>(src.constScanLine(y));
        for (int x = 0; x < src.width(); ++x) {
            row[size_t(3 * x)] = static_cast<unsigned char>(qBlue(px[x]));
            row[size_t(3 * x + 1)] = static_cast<unsigned char>(qGreen(px[x]));
            row[size_t(3 * x + 2)] = static_cast<unsigned char>(qRed(px[x]));
        }
        writeAll(file, reinterpret_cast<const char*>(row.data()), qint64(stride));
    }
    commit(file);
}

void SaveJpegFile(const QImage& image, const QString& fileName, int quality, bool progressive)
{
    const QImage src = rowsOf(image);
    if (src.isNull())
        throw EGraphicFileError(cannotCreate(fileName, QStringLiteral("The picture is empty.")));
    // Checked here so an oversized picture gets this message rather than a libjpeg error.
    if (src.width() > JPEG_MAX_DIMENSION || src.height() > JPEG_MAX_DIMENSION)
        throw EGraphicFileError(cannotCreate(fileName, QStringLiteral("The picture is too large for a JPEG file.")));

    // Open the target first, so a file that cannot be made is reported
    // before the work of compressing.
    QSaveFile file(fileName);
    openForWriting(file);
    // The width × 3 byte row buffer is made here, so encodeJpeg allocates nothing of its own.
    std::vector<unsigned char> row(size_t(src.width()) * 3);
    JpegOutput out;
    char message[JMSG_LENGTH_MAX] = {};
    const bool ok = encodeJpeg(src, std::clamp(quality, 0, 100), progressive, row.data(), &out, message);
    // Frees libjpeg's buffer on every way out, including a failed encode and a throw from writeAll
    // or commit; freeing a null pointer does nothing.
    struct Free {
        unsigned char* p;
        ~Free() { std::free(p); }
    } freeOutput{out.data};
    if (!ok)
        throw EGraphicFileError(cannotCreate(fileName, QString::fromLocal8Bit(message)));
    writeAll(file, reinterpret_cast<const char*>(out.data), qint64(out.size));
    commit(file);
}

// ---------------------------------------------------------------------------
// The dialog

const QString TSaveAsGraphicForm::kJpegFilter = QStringLiteral("JPEG Files (*.jpg)");
const QString TSaveAsGraphicForm::kBitmapFilter = QStringLiteral("Bitmap Files (*.bmp)");

TSaveAsGraphicForm::TSaveAsGraphicForm(QWidget* owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("SaveAsGraphicForm"));
    setWindowTitle(QStringLiteral("Save As Graphic"));
    auto* root = new QVBoxLayout(this);
    // The dialog takes the size its contents need, with the wrapped notes at
    // their full height, and follows the JPEG options as they come and go,
    // so nothing is ever squeezed.
    root->setSizeConstraint(QLayout::SetFixedSize);

    for (const char* note :
         {"The size and resolution of the graphics produced depends on the zoom factor chosen in the main window.  "
          "The larger the zoom factor the greater the detail saved and the larger the file.",
          "If you having your card printed from the graphic, a zoom factor of at least 400% is recommended.  If you "
          "intend to email your card you can use a much lower zoom factor."}) {
        auto* label = new QLabel(QString::fromLatin1(note), this);
        label->setWordWrap(true);
        root->addWidget(label);
    }

    AddFileChooser(this, root, FileEdit, ChooseFileBtn);
    // The name can be typed as well as chosen.
    FileEdit->setReadOnly(false);
    FileEdit->setFocusPolicy(Qt::StrongFocus);

    OptionsGroup = new QGroupBox(QStringLiteral("JPEG Options"), this);
    OptionsGroup->setObjectName(QStringLiteral("OptionsGroup"));
    auto* optionsRow = new QHBoxLayout(OptionsGroup);
    auto* qualityLabel = new QLabel(QStringLiteral("Quality:"), OptionsGroup);
    QualityEdit = new QSpinBox(OptionsGroup);
    QualityEdit->setObjectName(QStringLiteral("QualityEdit"));
    QualityEdit->setRange(0, 100);
    QualityEdit->setValue(kDefaultQuality);
    qualityLabel->setBuddy(QualityEdit);
    ProgressiveCheck = new QCheckBox(QStringLiteral("&Progressive"), OptionsGroup);
    ProgressiveCheck->setObjectName(QStringLiteral("ProgressiveCheck"));
    optionsRow->addWidget(qualityLabel);
    optionsRow->addWidget(QualityEdit);
    optionsRow->addStretch(1);
    optionsRow->addWidget(ProgressiveCheck);
    root->addWidget(OptionsGroup);
    OptionsGroup->setVisible(false);

    AddSaveButtons(this, root, OkBtn, CancelBtn, HelpBtn);
    help::SetHelpContext(this, help::SaveAsGraphic, HelpBtn);

    connect(ChooseFileBtn, &QPushButton::clicked, this, &TSaveAsGraphicForm::ChooseFileBtnClick);
    // textEdited fires only on typing, not on setText, which is why ChooseFileBtnClick calls
    // FileNameChanged itself.
    connect(FileEdit, &QLineEdit::textEdited, this, [this] { FileNameChanged(); });
}

void TSaveAsGraphicForm::FileNameChanged()
{
    // Trimmed first: " card.jpeg " shows the options, and a name of spaces only leaves OK
    // disabled.
    const QString name = FileEdit->text().trimmed();
    OptionsGroup->setVisible(IsJpegFileName(name));
    OkBtn->setEnabled(!name.isEmpty());
}

void TSaveAsGraphicForm::ChooseFileBtnClick()
{
    // Starts on the JPEG entry; the prompt gets its address so it can report the entry the user
    // picked.
    QString selected = kJpegFilter;
    const QString chosen = Prompter::instance().saveFileName(this, QStringLiteral("Save As Graphic"), QString(),
                                                             kJpegFilter + QStringLiteral(";;") + kBitmapFilter,
                                                             &selected);
    if (chosen.isEmpty())
        return;
    // Any entry other than the bitmap one counts as JPEG, so "card" becomes "card.bmp" with Bitmap
    // chosen and "card.jpg" otherwise.
    FileEdit->setText(GraphicFileName(chosen, selected != kBitmapFilter));
    FileNameChanged();
}
