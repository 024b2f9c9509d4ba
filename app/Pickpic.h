#pragma once
// The "Pick Graphic" dialog: the user loads a picture from a file (with a
// preview of the highlighted file) or a scanner, looks at it, mirrors,
// rotates and crops it, saves a copy, and hands it back. The dialog edits
// only its own picture; after OK the caller takes Picture() (possibly
// empty). Bitmaps can be edited; metafiles can be loaded, saved and cleared
// only.
#include "Graphic.h"

#include <QDialog>
#include <QImage>
#include <QRect>
#include <QSize>
#include <QString>

class QPainter;
class QPushButton;
class QFrame;
class TImage;
class TPreviewDialog;
class TStretchHandle;

class TPickPicForm : public QDialog {
    Q_OBJECT
public:
    // The filter of the load dialog (entries as QFileDialog takes them; each
    // shows as the text before its pattern list).
    static const QString kGraphicFilter;
    // Where the picture's image starts inside its panel, and its size.
    static constexpr QPoint kImageOrigin{4, 4};
    static constexpr QSize kImageSize{158, 157};

    // showClear: the Clear button is offered (a new object, a background);
    // reduceColor: pictures are loaded reduced to 256 colours; folder: where
    // the load dialog starts.
    TPickPicForm(QWidget* owner, bool showClear, bool reduceColor, const QString& folder);
    ~TPickPicForm() override;

    const Graphic& Picture() const;
    // Shows `g` as the picture to edit (the buttons follow).
    void SetPicture(const Graphic& g);

    // The part of a bitmap of `bitmapSize`, shown stretched in an image of
    // `imageSize` at `imageOrigin`, that a crop frame `frame` (in the
    // panel's coordinates) covers, before it is cut to the bitmap.
    static QRect CropSource(const QRect& frame, QPoint imageOrigin, QSize imageSize, QSize bitmapSize);

    // Controls.
    QFrame* ImagePanel = nullptr;
    TImage* Image = nullptr;
    QWidget* CropRect = nullptr;
    TStretchHandle* Handles = nullptr;
    QPushButton* LoadBtn = nullptr;
    QPushButton* SaveBtn = nullptr;
    QPushButton* AcquireBtn = nullptr;
    QPushButton* ClearBtn = nullptr;
    QPushButton* MirrorHorizontalBtn = nullptr;
    QPushButton* MirrorVerticalBtn = nullptr;
    QPushButton* RotateBtn = nullptr;
    QPushButton* CropBtn = nullptr;
    QPushButton* OkBtn = nullptr;
    QPushButton* CancelBtn = nullptr;
    QPushButton* HelpBtn = nullptr;
    TPreviewDialog* GraphicOpenDialog = nullptr;

    // Button states: Save and Clear with a picture; Rotate, the mirrors,
    // Crop and the crop frame with a bitmap only.
    void UpdateButtons();

    void LoadBtnClick();
    void SaveBtnClick();
    void AcquireBtnClick();
    void ClearBtnClick();
    // Exchanges top and bottom.
    void MirrorHorizontalBtnClick();
    // Exchanges left and right.
    void MirrorVerticalBtnClick();
    void RotateBtnClick();
    void CropBtnClick();
    // The load dialog's preview: the highlighted file loaded as Load would,
    // drawn stretched over white from a copy scaled to the pane (kept while
    // the same file stays highlighted).
    void GraphicOpenDialogDrawPreview(TPreviewDialog* sender, const QString& fileName, QPainter& canvas,
                                      const QRect& rect, bool& valid);

private:
    void replaceBitmap(const QImage& image);

    bool m_reduceColor;
    QString m_folder;
    // The last preview: the file's identity and its scaled copy.
    QString m_previewKey;
    QImage m_previewImage;
};
