#pragma once
// The Save As Graphic dialog: the picture file a design is exported to and,
// for JPEG files, the compression quality and progressive encoding. The
// dialog writes nothing itself; the writers below save the rendered design.
#include <QDialog>
#include <QImage>
#include <QString>
#include <stdexcept>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Raised when a picture file cannot be written.
class EGraphicFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
    explicit EGraphicFileError(const QString& message) : std::runtime_error(message.toLocal8Bit().toStdString()) {}
};

// The quality a JPEG is written with, from the text of the quality field:
// its integer value (75 when it is not an integer) kept within 0..100.
int JpegQualityFromText(const QString& text);
// Whether the file name asks for a JPEG file (".jpg" or ".jpeg", in any case).
bool IsJpegFileName(const QString& fileName);
// Whether the file name asks for a bitmap file (".bmp", in any case).
bool IsBitmapFileName(const QString& fileName);
// The picture file a chosen name becomes: a name ending in a picture
// extension the program writes is kept; any other name gets the extension
// of the chosen file type (".jpg" for JPEG, ".bmp" for bitmap) appended.
QString GraphicFileName(const QString& chosen, bool jpegChosen);

// Writes `image` as a 24-bit bitmap file. The file is replaced only when
// every byte was written. Raises EGraphicFileError.
void SaveBitmapFile(const QImage& image, const QString& fileName);
// Writes `image` as a 24-bit colour JPEG file at `quality` (kept within
// 0..100), progressive when `progressive` is set. The file is replaced only
// when every byte was written. Raises EGraphicFileError.
void SaveJpegFile(const QImage& image, const QString& fileName, int quality, bool progressive);

class TSaveAsGraphicForm : public QDialog {
    Q_OBJECT
public:
    explicit TSaveAsGraphicForm(QWidget* owner);

    // The texts of the file prompt's two entries: JPEG first, bitmap second.
    static const QString kJpegFilter;
    static const QString kBitmapFilter;

    QLineEdit* FileEdit = nullptr;
    QPushButton* ChooseFileBtn = nullptr;
    QGroupBox* OptionsGroup = nullptr;
    QSpinBox* QualityEdit = nullptr;
    QCheckBox* ProgressiveCheck = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;

    // Asks for the picture file; a cancelled prompt changes nothing.
    void ChooseFileBtnClick();
    // Follows the file name (chosen or typed): the JPEG options are shown for
    // a JPEG name, and OK is enabled once there is a name.
    void FileNameChanged();
};
