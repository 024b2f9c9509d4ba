#pragma once
// The open dialog with a preview pane: the program's own (non-native) file
// dialog with a pane on its right that holds the check box "&Show Preview"
// and, below it, a framed paint box. The dialog draws no preview itself: it
// asks its owner through OnDrawPreview whenever the pane is painted for a
// highlighted file, and shows "(None)" when there is no file, the
// highlighted item is a folder, the check box is cleared or the owner
// reports the file cannot be previewed.
#include <QFileDialog>
#include <QRect>
#include <QString>
#include <functional>

class QCheckBox;
class QFrame;
class QPainter;

class TPreviewDialog : public QFileDialog {
    Q_OBJECT
public:
    // Draws the preview of `fileName` into `rect` of `canvas`; sets `valid`
    // to false when the file cannot be previewed.
    using TDrawPreviewProc = std::function<void(TPreviewDialog* sender, const QString& fileName, QPainter& canvas,
                                                const QRect& rect, bool& valid)>;

    explicit TPreviewDialog(QWidget* owner = nullptr);
    ~TPreviewDialog() override;

    // What Execute shows: the title ("Open" when empty), the filter list
    // (entries separated by ";;" as QFileDialog takes them), the folder it
    // starts in and the file name it starts with (none when empty, whatever
    // was chosen the last time). FileName holds the chosen file after Execute.
    QString Title;
    QString Filter;
    QString InitialDir;
    QString FileName;
    TDrawPreviewProc OnDrawPreview;

    // Shows the dialog modally (through the prompter); true when a file was
    // chosen.
    bool Execute();

    // The highlighted file or folder the pane previews (empty for none).
    QString PreviewFileName() const { return m_previewFile; }

    // The pane: 169 x 200 with a 6-pixel border.
    QWidget* PreviewPanel = nullptr;
    QCheckBox* ShowPreviewCheck = nullptr;
    QFrame* PreviewBevel = nullptr;
    QWidget* PaintBox = nullptr;

    // Paints the pane's paint box (its colour, then the preview or "(None)").
    void PaintPreview(QPainter& canvas, const QRect& rect);

    // A file named in full in the name field is the one opened, also when
    // typing its path highlighted a folder of the list on the way.
    void accept() override;
    void done(int result) override;

private:
    void setPreviewFile(const QString& path);

    QString m_previewFile;
};
