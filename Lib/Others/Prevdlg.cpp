/*
 * Extends the non-native Qt open-file dialog with a fixed-size preview pane, which is added to the
 * dialog's grid layout to the right of its controls. When the highlighted item changes or a folder
 * is entered, the path is stored in m_previewFile and the paint box is repainted. The paint box's
 * paint event calls back into PaintPreview, which hands drawing to the OnDrawPreview callback and
 * otherwise shows "(None)". Execute copies Title, Filter, InitialDir and FileName into the dialog
 * before each showing, and writes the chosen file back to FileName.
 */
#include "Prevdlg.h"

#include "Prompter.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFrame>
#include <QGridLayout>
#include <QLineEdit>
#include <QPainter>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A widget that does no drawing of its own: each paint event passes its painter and its whole rect
// to the dialog, which is an ancestor of the box and so outlives it.
class TPreviewPaintBox : public QWidget {
public:
    TPreviewPaintBox(TPreviewDialog* dialog, QWidget* parent) : QWidget(parent), m_dialog(dialog) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        m_dialog->PaintPreview(p, rect());
    }

private:
    TPreviewDialog* m_dialog;
};

} // namespace

TPreviewDialog::TPreviewDialog(QWidget* owner) : QFileDialog(owner)
{
    // The grid layout and the named child widgets ("fileNameEdit", "listView") used in this class
    // exist only in the Qt-built dialog, not in a native one.
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptOpen);
    setFileMode(QFileDialog::ExistingFile);

    PreviewPanel = new QWidget(this);
    PreviewPanel->setObjectName(QStringLiteral("PreviewPanel"));
    // The pane does not grow with the dialog. The bevel gets what is left below the check box: 200
    // − 12 margin − 23 = 165 pixels tall.
    PreviewPanel->setFixedSize(169, 200);
    auto* column = new QVBoxLayout(PreviewPanel);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(0);
    ShowPreviewCheck = new QCheckBox(QStringLiteral("&Show Preview"), PreviewPanel);
    ShowPreviewCheck->setObjectName(QStringLiteral("ShowPreviewCheck"));
    ShowPreviewCheck->setChecked(true);
    ShowPreviewCheck->setFixedHeight(23);
    column->addWidget(ShowPreviewCheck);
    PreviewBevel = new QFrame(PreviewPanel);
    PreviewBevel->setObjectName(QStringLiteral("PreviewBevel"));
    PreviewBevel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto* inner = new QVBoxLayout(PreviewBevel);
    inner->setContentsMargins(1, 1, 1, 1);
    PaintBox = new TPreviewPaintBox(this, PreviewBevel);
    PaintBox->setObjectName(QStringLiteral("PaintBox"));
    inner->addWidget(PaintBox);
    // Stretch factor 1 gives the bevel all the height left under the check box.
    column->addWidget(PreviewBevel, 1);

    // The pane stands to the right of the dialog's own controls, beside its
    // file list.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(PreviewPanel, 0, grid->columnCount(), grid->rowCount(), 1, Qt::AlignTop);

    // currentChanged also reports folders; PaintPreview filters them out through isFile.
    connect(this, &QFileDialog::currentChanged, this, &TPreviewDialog::setPreviewFile);
    // Entering a folder clears the path, so a file from the previous folder is not previewed.
    connect(this, &QFileDialog::directoryEntered, this, [this] { setPreviewFile(QString()); });
    // Toggling the box only repaints, because PaintPreview reads the check state at paint time.
    connect(ShowPreviewCheck, &QCheckBox::clicked, PaintBox, qOverload<>(&QWidget::update));
}

TPreviewDialog::~TPreviewDialog() = default;

void TPreviewDialog::setPreviewFile(const QString& path)
{
    m_previewFile = path;
    PaintBox->update();
}

void TPreviewDialog::PaintPreview(QPainter& canvas, const QRect& rect)
{
    canvas.fillRect(rect, PaintBox->palette().color(QPalette::Window));
    const QFileInfo info(m_previewFile);
    bool valid = false;
    if (ShowPreviewCheck->isChecked() && !m_previewFile.isEmpty() && info.isFile()) {
        // With no callback installed, only the background fill is left and "(None)" is not drawn.
        if (!OnDrawPreview)
            return;
        // The clip keeps the callback inside the box, and save/restore undoes any pen, font or
        // transform changes it makes.
        canvas.save();
        canvas.setClipRect(rect);
        // valid starts false here, so the callback's drawing is kept only if it sets valid to
        // true; otherwise it is painted over below.
        OnDrawPreview(this, m_previewFile, canvas, rect, valid);
        canvas.restore();
    }
    // Reached for an empty path, a folder, a cleared check box, or a preview the callback did not
    // mark valid.
    if (!valid) {
        canvas.fillRect(rect, PaintBox->palette().color(QPalette::Window));
        canvas.setPen(PaintBox->palette().color(QPalette::WindowText));
        canvas.setFont(PaintBox->font());
        canvas.drawText(rect, Qt::AlignCenter, QStringLiteral("(None)"));
    }
}

bool TPreviewDialog::Execute()
{
    setWindowTitle(Title.isEmpty() ? QStringLiteral("Open") : Title);
    // For example, "Text (*.txt);;All (*)" becomes two filters; an empty part left by a trailing
    // ";;" is dropped.
    setNameFilters(Filter.split(QStringLiteral(";;"), Qt::SkipEmptyParts));
    if (!InitialDir.isEmpty())
        setDirectory(InitialDir);
    if (!FileName.isEmpty()) {
        selectFile(FileName);
    } else if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))) {
        // The dialog is shown again and again: the name chosen the last time
        // does not stay in its name field.
        name->clear();
    }
    // Clears the preview from the previous showing before the dialog opens again.
    setPreviewFile(QString());
    // Wide enough for the file list beside the pane.
    resize(std::max(width(), 780), std::max(height(), 440));
    // An empty result counts as cancel, and FileName is left unchanged.
    const QString chosen = Prompter::instance().openFileDialog(*this);
    if (chosen.isEmpty())
        return false;
    FileName = chosen;
    return true;
}

void TPreviewDialog::accept()
{
    // The dialog takes the highlighted items before the typed name, and
    // enters a highlighted folder. A folder highlighted while a file's path
    // was typed through it is no choice: the file is.
    auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* files = findChild<QAbstractItemView*>(QStringLiteral("listView"));
    // If the list view is not found, no folders are dropped and the base accept runs as usual.
    QItemSelectionModel* selection = files ? files->selectionModel() : nullptr;
    if (selection) {
        const QModelIndexList rows = selection->selectedRows();
        QModelIndexList folders;
        bool file = false;
        for (const QModelIndex& row : rows) {
            if (QFileInfo(row.data(QFileSystemModel::FilePathRole).toString()).isDir())
                folders << row;
            else
                file = true;
        }
        const QString typed = name ? name->text().trimmed() : QString();
        // The typed name is resolved against the current folder. For example, "sub/a.txt" typed in
        // folder D names D/sub/a.txt; if that is a file, it counts as a file choice.
        if (!typed.isEmpty() && QFileInfo(directory().filePath(typed)).isFile())
            file = true;
        // Folders are deselected only when a file is among the choices. A folder chosen on its own
        // stays selected, so the base dialog enters it.
        if (file)
            for (const QModelIndex& folder : folders)
                selection->select(folder, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    QFileDialog::accept();
}

void TPreviewDialog::done(int result)
{
    // Hides any tooltip on show so that it does not stay on screen after the dialog closes.
    QToolTip::hideText();
    QFileDialog::done(result);
}
