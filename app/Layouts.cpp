/*
 * Manages layout files. Each group is a .LYT file in a folder (the program folder by default) that
 * holds fixed-size layout records; ReadLayoutFile and WriteLayoutFile read and write a group
 * whole. TLayoutsForm lists the groups in a combo and one group's records in a drag-and-drop list.
 * Each list item keeps its record's raw bytes, so editing, deleting and reordering change only the
 * list until SaveGroup writes it back. m_changed tracks unsaved edits: OK and switching groups
 * save them first, and Cancel asks before dropping them. The preview box is painted from
 * ComputeLayoutPreview, and OK hands the chosen layout (transposed when Opposite Orientation is
 * checked) to the caller's record.
 */
#include "Layouts.h"

#include "Help.h"
#include "Codepage.h"
#include "Bytes.h"
#include "DDList.h"
#include "Docfile.h"
#include "Editlayout.h"
#include "Openfile.h"
#include "Prompter.h"
#include "Savefile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QPushButton>
#include <QSaveFile>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <utility>

QString ProgramFolder()
{
    // The trailing slash lets callers append a file name directly.
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QStringList LayoutGroups(const QString& folder)
{
    // Layout files carry the extension in capitals; other spellings are
    // accepted too, as on the file systems the files come from.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.LYT")}, QDir::Files | QDir::Readable, QDir::NoSort);
    QStringList groups;
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        // Strips the four-character extension; a file named only ".LYT" is skipped because its
        // group name would be empty.
        if (name.size() > 4 && name.right(4).compare(QLatin1String(".LYT"), Qt::CaseInsensitive) == 0)
            groups << name.left(name.size() - 4);
    }
    // Sorts case-insensitively, and breaks ties between names that differ only in case by an exact
    // comparison, so the combo order is the same on every run.
    std::sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return groups;
}

QString LayoutGroupPath(const QString& folder, const QString& group)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // A file found with another spelling of the extension keeps its own name.
    const QString exact = path + group + QStringLiteral(".LYT");
    // Only a group whose own name matches exactly is accepted. For example, group "Cards" with
    // "Cards.lyt" on disk returns that name, but "cards.LYT" is not taken for "Cards". When
    // nothing matches, the exact path is returned even though it is missing, so the later read
    // reports the error.
    if (!QFileInfo::exists(exact)) {
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        for (const QString& name : dir.entryList({group + QStringLiteral(".LYT")}, QDir::Files)) {
            if (name.left(name.size() - 4) == group)
                return path + name;
        }
    }
    return exact;
}

QList<QByteArray> ReadLayoutFile(const QString& path)
{
    QFile f;
    QString why;
    if (!openRegularFile(f, path, QIODevice::ReadOnly, &why))
        throw ELayoutFileError(
            QStringLiteral("Cannot open file \"%1\". %2").arg(QDir::toNativeSeparators(path), why).toStdString());
    QList<QByteArray> records;
    for (;;) {
        // Records are fixed-size blocks read one after another; a trailing partial block is
        // dropped, so a file of two and a half records yields two.
        QByteArray block = f.read(LayoutRecord::kSize);
        if (block.size() < LayoutRecord::kSize)
            break;
        records << block;
    }
    return records;
}

void WriteLayoutFile(const QString& path, const QList<QByteArray>& records)
{
    QByteArray data;
    data.reserve(records.size() * LayoutRecord::kSize);
    for (const QByteArray& r : records) {
        // Each record is cut or padded with zeros to exactly kSize, which keeps every record at
        // its place in the file.
        const QByteArray block = r.left(LayoutRecord::kSize);
        data += block;
        if (block.size() < LayoutRecord::kSize)
            data.append(LayoutRecord::kSize - block.size(), '\0');
    }
    // QSaveFile replaces the file only when it commits; when the write fails, the uncommitted data
    // is discarded and an ELayoutFileError carries the save file's error string.
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok)
        ok = f.write(data) == data.size() && commitWhole(f);
    if (!ok)
        throw ELayoutFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                   .arg(QDir::toNativeSeparators(path), f.errorString())
                                   .toStdString());
}

bool ConvertDesignLayout(const QString& fileName, const LayoutRecord& layout)
{
    QFile in;
    if (!openRegularFile(in, fileName, QIODevice::ReadOnly))
        return false;
    QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return false;
    in.close();
    // The file is changed only when it is large enough to hold a record at kDesignLayoutOffset and
    // its first two little-endian 32-bit words equal kDesignFileVersion and kDesignFileMagic; any
    // other file returns false untouched.
    if (bytes.size() < kDesignLayoutOffset + LayoutRecord::kSize || le::u32(bytes.constData()) != kDesignFileVersion ||
        le::u32(bytes.constData() + 4) != kDesignFileMagic)
        return false;
    // Overwrites the layout record in place and writes the rest of the file back byte for byte.
    layout.encode(bytes.data() + kDesignLayoutOffset);
    QSaveFile out(fileName);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    if (out.write(bytes) != bytes.size()) {
        out.cancelWriting();
        return false;
    }
    return commitWhole(out);
}

void TransposeLayout(LayoutRecord& l)
{
    // Turns the layout a quarter turn. Each swap is its own inverse, and the region and stock
    // mappings below swap in pairs, so transposing twice restores the record.
    std::swap(l.Rows, l.Columns);
    std::swap(l.Width, l.Height);
    std::swap(l.TopMargin, l.LeftMargin);
    std::swap(l.ColumnSpace, l.RowSpace);
    switch (l.RegionType) {
    case rtSideFoldTallCard: l.RegionType = rtTopFoldWideCard; break;
    case rtTopFoldWideCard: l.RegionType = rtSideFoldTallCard; break;
    case rtSideFoldWideCard: l.RegionType = rtTopFoldTallCard; break;
    case rtTopFoldTallCard: l.RegionType = rtSideFoldWideCard; break;
    default: break;
    }
    if (l.StockType == 1)
        l.StockType = 2;
    else if (l.StockType == 2)
        l.StockType = 1;
}

QString LayoutListText(const LayoutRecord& layout)
{
    // Names beginning with five dots show as empty rows, which IsLayoutText then treats as
    // non-layouts.
    if (layout.Name.startsWith("....."))
        return QString();
    // The part before "<>" is the list text and the part after it is the notes: "Card
    // 2x3<>Perforated" lists as "Card 2x3" and shows "Perforated" under the list.
    const qsizetype at = layout.Name.indexOf("<>");
    return codepage::fromAnsi(at < 0 ? layout.Name : layout.Name.left(at));
}

QString LayoutNotes(const LayoutRecord& layout)
{
    const qsizetype at = layout.Name.indexOf("<>");
    return at < 0 ? QString() : codepage::fromAnsi(layout.Name.mid(at + 2));
}

bool IsLayoutText(const QString& listText)
{
    // Empty rows and rows starting with "=====" or "-----" are headings or separators, not layouts
    // to choose or edit.
    return !listText.isEmpty() && !listText.startsWith(QLatin1String("=====")) &&
           !listText.startsWith(QLatin1String("-----"));
}

namespace {
// A layout length in 1/100 inch, truncated toward zero as MmToInternal
// does, without overflow for any 64-bit length (the remainder is scaled
// apart from the quotient).
double hundredthsInch(int unit, int64_t length)
{
    if (unit != 1)
        return static_cast<double>(length);
    // Unit 1 stores hundredths of a millimetre, and 127 of them equal 5 hundredths of an inch. For
    // example, 2540 becomes 2540/127*5 = 100 (one inch), and 300 becomes 2*5 + 46*5/127 = 11.
    return static_cast<double>(length / 127 * 5 + length % 127 * 5 / 127);
}

// a + b, saturated at the ends of the 64-bit range.
int64_t saturatedSum(int64_t a, int64_t b)
{
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return a > 0 ? INT64_MAX : INT64_MIN; // only operands of one sign overflow
    return sum;
}

// The width a row of elements takes with its left margin, in the layout's
// own unit. Each product fits in 64 bits; their sum saturates, which
// compares the same with any paper.
int64_t usedRowWidth(const LayoutRecord& l)
{
    // For example, 3 columns of width 250 with column space 25 and left margin 50 give 750 + 50 +
    // 50 = 850.
    const int64_t elements = int64_t(l.Columns) * l.Width;
    const int64_t spaces = (int64_t(l.Columns) - 1) * l.ColumnSpace;
    return saturatedSum(saturatedSum(elements, spaces), l.LeftMargin);
}

int clampPixels(double v)
{
    // NaN also fails this test, so it maps to the low bound instead of reaching lround.
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int>(std::lround(v));
}
} // namespace

LayoutPreview ComputeLayoutPreview(const LayoutRecord& stored, bool opposite, QSize boxSize)
{
    LayoutPreview p;
    LayoutRecord l = stored;
    int paperWidth = 0;
    int paperHeight = 0;
    // PaperSizeLookup fills the paper width and height used below.
    PaperSizeLookup(l.PaperType, nullptr, &paperWidth, &paperHeight);

    // When a row of elements is wider than the paper, the paper is shown turned sideways and the
    // preview is marked landscape.
    if (hundredthsInch(l.Units, usedRowWidth(l)) > paperWidth) {
        std::swap(paperWidth, paperHeight);
        p.Landscape = true;
    }
    // Opposite orientation transposes the layout and turns the paper once more, flipping the
    // landscape flag that the width test set.
    if (opposite) {
        TransposeLayout(l);
        std::swap(paperWidth, paperHeight);
        p.Landscape = !p.Landscape;
    }
    // The preview is drawn at one pixel per 6 hundredths of an inch; a paper of 850 x 1100 becomes
    // 141 x 183 pixels.
    paperWidth /= 6;
    paperHeight /= 6;

    p.Notes = LayoutNotes(l);
    p.SizeText = QStringLiteral("%1 x %2%3")
                     .arg(l.Width * 0.01, 0, 'f', 2)
                     .arg(l.Height * 0.01, 0, 'f', 2)
                     .arg(l.Units == 1 ? QStringLiteral(" mm") : QStringLiteral(" in"));

    // Sizes and margins are clamped to whole pixels, and the steps between elements add the scaled
    // spacing to them. The steps stay fractional so that rounding errors do not accumulate across
    // a row.
    const double w = clampPixels(hundredthsInch(l.Units, l.Width) / 6.0);
    const double h = clampPixels(hundredthsInch(l.Units, l.Height) / 6.0);
    const double top = clampPixels(hundredthsInch(l.Units, l.TopMargin) / 6.0);
    const double left = clampPixels(hundredthsInch(l.Units, l.LeftMargin) / 6.0);
    const double columnStep = hundredthsInch(l.Units, l.ColumnSpace) / 6.0 + w;
    const double rowStep = hundredthsInch(l.Units, l.RowSpace) / 6.0 + h;

    // Centres the sheet in the box: a 141 x 183 sheet in the 201 x 233 box starts at (30, 25).
    const int x0 = (boxSize.width() - paperWidth) / 2;
    const int y0 = (boxSize.height() - paperHeight) / 2;
    // One pixel wider and taller, so the sheet's right and bottom border lines fall inside the
    // rectangle.
    p.Sheet = QRect(x0, y0, paperWidth + 1, paperHeight + 1);

    // Only elements that can show in the box are laid out, so a damaged
    // record with a huge count of rows or columns cannot stall the dialog.
    const QRect box(QPoint(0, 0), boxSize);
    // With the 201 x 233 box, at most 235 rows and 235 columns are tried; elements beyond that
    // cannot start inside the box once each step is at least one pixel.
    const int64_t maxCount = int64_t(std::max(boxSize.width(), boxSize.height())) + 2;
    const int64_t rows = std::min<int64_t>(l.Rows, maxCount);
    const int64_t columns = std::min<int64_t>(l.Columns, maxCount);
    for (int64_t r = 0; r < rows; ++r) {
        // The +1 places elements inside the sheet's one-pixel border.
        const int y = clampPixels(rowStep * double(r) + y0 + top + 1);
        for (int64_t c = 0; c < columns; ++c) {
            const int x = clampPixels(columnStep * double(c) + x0 + left + 1);
            const QRect e(x, y, int(w), int(h));
            // Elements wholly outside the box are left out of the list.
            if (e.intersects(box))
                p.Elements << e;
        }
    }
    return p;
}

// ---------------------------------------------------------------------------
// The layouts dialog

TLayoutsForm::TLayoutsForm(QWidget* owner, bool metric, LayoutRecord* result, const QString& folder)
    : QDialog(owner), m_folder(folder.isEmpty() ? ProgramFolder() : folder), m_result(result), m_metric(metric)
{
    setObjectName(QStringLiteral("LayoutsForm"));
    setWindowTitle(QStringLiteral("Layouts"));
    // EditLayout is the editor hook used by New and Edit; by default it runs the layout editor
    // modally and reports whether it was accepted.
    EditLayout = [](QWidget* parent, bool metricUnits, LayoutRecord* layout) {
        TEditLayoutForm editor(parent, metricUnits, layout);
        return editor.exec() == QDialog::Accepted;
    };

    auto* root = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;
    LayoutCombo = new QComboBox(this);
    LayoutCombo->setObjectName(QStringLiteral("LayoutCombo"));
    left->addWidget(LayoutCombo);
    LayoutList = new TDragDropListBox(this);
    LayoutList->setObjectName(QStringLiteral("LayoutList"));
    LayoutList->DragDropEnabled = true;
    LayoutList->DragDropInsert = true;
    LayoutList->DragDropDelete = true;
    // A fixed-pitch font keeps the columns of the layout names lined up.
    QFont listFont(QStringLiteral("Courier New"));
    listFont.setPointSize(8);
    LayoutList->setFont(listFont);
    LayoutList->setMinimumSize(320, 260);
    left->addWidget(LayoutList, 1);
    NotesLabel = new QLabel(this);
    NotesLabel->setObjectName(QStringLiteral("NotesLabel"));
    QFont bold = NotesLabel->font();
    bold.setBold(true);
    NotesLabel->setFont(bold);
    NotesLabel->setWordWrap(true);
    left->addWidget(NotesLabel);
    auto* hint = new QLabel(QStringLiteral("If you don't see a layout listed for the stock you have, first select a "
                                           "similar layout, then click the New button to add a layout for the stock "
                                           "you have."),
                            this);
    hint->setWordWrap(true);
    QPalette red = hint->palette();
    red.setColor(QPalette::WindowText, Qt::red);
    hint->setPalette(red);
    left->addWidget(hint);
    auto* editRow = new QHBoxLayout;
    NewBtn = new QPushButton(QStringLiteral("&New"), this);
    EditBtn = new QPushButton(QStringLiteral("&Edit"), this);
    DeleteBtn = new QPushButton(QStringLiteral("&Delete"), this);
    for (QPushButton* b : {NewBtn, EditBtn, DeleteBtn}) {
        b->setAutoDefault(false);
        editRow->addWidget(b);
    }
    editRow->addStretch(1);
    left->addLayout(editRow);
    root->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    PreviewPaintBox = new QWidget(this);
    PreviewPaintBox->setObjectName(QStringLiteral("PreviewPaintBox"));
    PreviewPaintBox->setFixedSize(201, 233);
    // The preview widget has no paint code of its own; eventFilter draws it.
    PreviewPaintBox->installEventFilter(this);
    right->addWidget(PreviewPaintBox);
    SizeLabel = new QLabel(this);
    SizeLabel->setObjectName(QStringLiteral("SizeLabel"));
    SizeLabel->setAlignment(Qt::AlignHCenter);
    right->addWidget(SizeLabel);
    OppositeCheck = new QCheckBox(QStringLiteral("&Opposite Orientation"), this);
    right->addWidget(OppositeCheck);
    right->addStretch(1);
    OkBtn = new QPushButton(QStringLiteral("OK"), this);
    OkBtn->setDefault(true);
    CancelBtn = new QPushButton(QStringLiteral("Cancel"), this);
    CancelBtn->setAutoDefault(false);
    HelpBtn = new QPushButton(QStringLiteral("&Help"), this);
    HelpBtn->setObjectName(QStringLiteral("HelpBtn"));
    HelpBtn->setAutoDefault(false);
    help::SetHelpContext(this, help::Layouts, HelpBtn);
    right->addWidget(OkBtn);
    right->addWidget(CancelBtn);
    right->addWidget(HelpBtn);
    root->addLayout(right);

    ConversionGroup = new QGroupBox(QStringLiteral("Conversion"), this);
    auto* conversion = new QVBoxLayout(ConversionGroup);
    ConvertBtn = new QPushButton(QStringLiteral("Convert"), ConversionGroup);
    ConvertBtn->setAutoDefault(false);
    conversion->addWidget(ConvertBtn);
    ConversionGroup->hide();
    right->addWidget(ConversionGroup);
    connect(ConvertBtn, &QPushButton::clicked, this, [this] { ConvertBtnClick(); });

    connect(LayoutCombo, &QComboBox::currentIndexChanged, this, [this] { LayoutComboChange(); });
    // Both signals lead to SelectionChanged, so a change of selection and a move of the current
    // row each refresh the buttons and the preview.
    connect(LayoutList, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(LayoutList, &QListWidget::currentRowChanged, this, [this] { SelectionChanged(); });
    // A drag can reorder, insert or delete rows, so it marks the group as changed.
    LayoutList->OnEndDrag = [this](TDragDropListBox*, QObject*, int, int) { LayoutListEndDrag(); };
    connect(NewBtn, &QPushButton::clicked, this, [this] { NewBtnClick(); });
    connect(EditBtn, &QPushButton::clicked, this, [this] { EditBtnClick(); });
    connect(DeleteBtn, &QPushButton::clicked, this, [this] { DeleteBtnClick(); });
    connect(OppositeCheck, &QCheckBox::clicked, this, [this] { OppositeCheckClick(); });
    connect(OkBtn, &QPushButton::clicked, this, [this] { OkBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &TLayoutsForm::reject);

    // The groups, and the first of them.
    {
        // Signals are blocked while the combo is filled, so LayoutComboChange does not run before
        // the first group is loaded below.
        const QSignalBlocker block(LayoutCombo);
        LayoutCombo->addItems(LayoutGroups(m_folder));
        LayoutCombo->setCurrentIndex(LayoutCombo->count() > 0 ? 0 : -1);
    }
    // When the first group cannot be read, the combo shows no group and m_currentFile stays empty,
    // so SaveGroup has nothing to write.
    if (LayoutCombo->count() > 0 && !loadGroup(LayoutCombo->currentText())) {
        const QSignalBlocker block(LayoutCombo);
        LayoutCombo->setCurrentIndex(-1);
    }
    m_changed = false;
    updateButtons();
}

QByteArray TLayoutsForm::RowRecord(int row) const
{
    if (row < 0 || row >= LayoutList->count())
        return QByteArray();
    const QByteArray r = LayoutList->item(row)->data(Qt::UserRole).toByteArray();
    // Rows whose data is not exactly one record return empty, which every caller treats as "no
    // record".
    return r.size() == LayoutRecord::kSize ? r : QByteArray();
}

int TLayoutsForm::selectedRow() const
{
    const QList<QListWidgetItem*> sel = LayoutList->selectedItems();
    // Returns the row of the first selected item, or -1 when nothing is selected.
    return sel.isEmpty() ? -1 : LayoutList->row(sel.first());
}

void TLayoutsForm::selectRow(int row)
{
    if (row >= 0 && row < LayoutList->count())
        LayoutList->setCurrentRow(row, QItemSelectionModel::ClearAndSelect);
    else
        LayoutList->setCurrentRow(-1, QItemSelectionModel::Clear);
    // Called directly so the buttons, labels and preview follow the selection even while the
    // list's signals are blocked or the row did not change.
    SelectionChanged();
}

void TLayoutsForm::addRow(const QByteArray& record)
{
    auto* item = new QListWidgetItem(LayoutListText(LayoutRecord::decode(record.constData())), LayoutList);
    // The raw bytes stay on the item and are written back unchanged by SaveGroup, so fields the
    // list does not show survive a save.
    item->setData(Qt::UserRole, record);
}

bool TLayoutsForm::loadGroup(const QString& group)
{
    const QString path = LayoutGroupPath(m_folder, group);
    QList<QByteArray> records;
    try {
        records = ReadLayoutFile(path);
    } catch (const ELayoutFileError& e) {
        Prompter::error(this, QString::fromStdString(e.what()));
        return false;
    }
    {
        // The old rows are replaced with list signals blocked; selectRow at the end then refreshes
        // the view once.
        const QSignalBlocker block(LayoutList);
        LayoutList->clear();
        for (const QByteArray& r : records)
            addRow(r);
    }
    m_currentFile = path;
    m_currentGroup = group;
    // A group opens on its first layout, past the separator headings that
    // usually begin it, so OK can be pressed at once.
    int first = LayoutList->count() > 0 ? 0 : -1;
    for (int row = 0; row < LayoutList->count(); ++row)
        if (IsLayoutText(LayoutList->item(row)->text())) {
            first = row;
            break;
        }
    selectRow(first);
    return true;
}

bool TLayoutsForm::SaveGroup()
{
    // With no group loaded there is nothing to write, so saving counts as done.
    if (m_currentFile.isEmpty())
        return true;
    QList<QByteArray> records;
    // Records are written in list order, so a drag that moved rows also changes their order in the
    // file.
    for (int i = 0; i < LayoutList->count(); ++i)
        records << LayoutList->item(i)->data(Qt::UserRole).toByteArray();
    try {
        WriteLayoutFile(m_currentFile, records);
    } catch (const ELayoutFileError& e) {
        Prompter::error(this, QString::fromStdString(e.what()));
        return false;
    }
    // On failure m_changed stays set, so the edits are offered for saving again.
    m_changed = false;
    return true;
}

void TLayoutsForm::LayoutComboChange()
{
    const QString group = LayoutCombo->currentText();
    // Re-selecting the group already on show does nothing, so it is not reloaded over unsaved
    // edits.
    if (group == m_currentGroup && !m_currentFile.isEmpty())
        return;
    // Unsaved changes are written first; the new group is shown only once
    // they are safe, otherwise the combo goes back to the group on show.
    const auto back = [this] {
        const QSignalBlocker block(LayoutCombo);
        LayoutCombo->setCurrentIndex(LayoutCombo->findText(m_currentGroup, Qt::MatchExactly));
    };
    if (m_changed && !SaveGroup()) {
        back();
        return;
    }
    // If the save succeeded but the new group cannot be read, the old group stays on show with its
    // edits already on disk.
    if (!loadGroup(group))
        back();
}

void TLayoutsForm::updateButtons()
{
    const int row = selectedRow();
    const bool record = !RowRecord(row).isEmpty();
    // Separators, spacers and empty rows have no sizes to edit and cannot be
    // chosen; they can still be deleted and dragged.
    const bool layout = record && IsLayoutText(LayoutList->item(row)->text());
    EditBtn->setEnabled(layout);
    DeleteBtn->setEnabled(record);
    // Without a result record the dialog only manages layouts, so OK is always enabled; with one,
    // a layout row must be selected.
    OkBtn->setEnabled(!m_result || layout);
}

LayoutPreview TLayoutsForm::Preview() const
{
    const int row = selectedRow();
    const QByteArray r = RowRecord(row);
    // Non-layout rows give an empty preview, whose empty Sheet makes eventFilter skip drawing and
    // clears the size and notes labels.
    if (r.isEmpty() || !IsLayoutText(LayoutList->item(row)->text()))
        return LayoutPreview();
    return ComputeLayoutPreview(LayoutRecord::decode(r.constData()), OppositeCheck->isChecked(),
                                PreviewPaintBox->size());
}

void TLayoutsForm::SelectionChanged()
{
    updateButtons();
    const LayoutPreview p = Preview();
    SizeLabel->setText(p.SizeText);
    NotesLabel->setText(p.Notes);
    PreviewPaintBox->update();
}

void TLayoutsForm::OppositeCheckClick() { SelectionChanged(); }

void TLayoutsForm::LayoutListEndDrag()
{
    m_changed = true;
    SelectionChanged();
}

bool TLayoutsForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == PreviewPaintBox && event->type() == QEvent::Paint) {
        const LayoutPreview p = Preview();
        // Returning true also when nothing is drawn leaves the box blank instead of passing the
        // paint event on.
        if (p.Sheet.isEmpty())
            return true;
        QPainter painter(PreviewPaintBox);
        // Rectangles cover their left and top edges and stop one pixel short
        // of their right and bottom ones.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(p.Sheet.adjusted(0, 0, -1, -1));
        painter.setPen(Qt::red);
        for (const QRect& e : p.Elements) {
            // Elements that scale to zero pixels are skipped rather than drawn as lines.
            if (e.width() > 0 && e.height() > 0)
                painter.drawRect(e.adjusted(0, 0, -1, -1));
        }
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TLayoutsForm::NewBtnClick()
{
    LayoutRecord layout;
    const QByteArray selected = RowRecord(selectedRow());
    // A new layout starts as a copy of the selected one with its name cleared, or as a default
    // record when no row holds one.
    if (!selected.isEmpty()) {
        layout = LayoutRecord::decode(selected.constData());
        layout.Name.clear();
    }
    if (!EditLayout || !EditLayout(this, m_metric, &layout))
        return;
    // The new layout is appended at the end of the group and selected; a cancelled editor leaves
    // the list unchanged.
    addRow(layout.encoded());
    selectRow(LayoutList->count() - 1);
    LayoutList->scrollToItem(LayoutList->item(LayoutList->count() - 1));
    m_changed = true;
}

void TLayoutsForm::EditBtnClick()
{
    const int row = selectedRow();
    const QByteArray selected = RowRecord(row);
    // Only layout rows are edited; headings and separators have no sizes.
    if (selected.isEmpty() || !IsLayoutText(LayoutList->item(row)->text()))
        return;
    LayoutRecord layout = LayoutRecord::decode(selected.constData());
    if (!EditLayout || !EditLayout(this, m_metric, &layout))
        return;
    QListWidgetItem* item = LayoutList->item(row);
    item->setData(Qt::UserRole, layout.encoded());
    item->setText(LayoutListText(layout));
    SelectionChanged();
    m_changed = true;
}

void TLayoutsForm::DeleteBtnClick()
{
    // The question comes before the selection check; answering No, or having no selection, changes
    // nothing.
    if (Prompter::ask(this, QStringLiteral("Delete the selected layout.\n\nAre your sure?")) != QMessageBox::Yes)
        return;
    const int row = selectedRow();
    if (row < 0)
        return;
    {
        const QSignalBlocker block(LayoutList);
        // Removed with signals blocked; selectRow below then refreshes the view once for the new
        // selection.
        delete LayoutList->takeItem(row);
    }
    // Selects the row above the deleted one, or the new first row after deleting row 0; an emptied
    // list selects nothing.
    selectRow(LayoutList->count() == 0 ? -1 : std::max(row - 1, 0));
    m_changed = true;
}

void TLayoutsForm::OkBtnClick()
{
    // A failed save keeps the dialog open with its edits.
    if (m_changed && !SaveGroup())
        return;
    if (m_result) {
        const int row = selectedRow();
        const QByteArray r = RowRecord(row);
        if (r.isEmpty() || !IsLayoutText(LayoutList->item(row)->text()))
            return;
        LayoutRecord chosen = LayoutRecord::decode(r.constData());
        // The stored record is left as it is; only the copy handed to the caller is turned.
        if (OppositeCheck->isChecked())
            TransposeLayout(chosen);
        *m_result = chosen;
    }
    accept();
}

void TLayoutsForm::reject()
{
    // Escape also closes through reject, so it asks the same question when changes are unsaved.
    if (m_changed &&
        Prompter::ask(this, QStringLiteral("Cancelling will not save the layout changes you made.\n\n"
                                           "Are you sure you want to cancel?")) != QMessageBox::Yes)
        return;
    QDialog::reject();
}

void TLayoutsForm::ConvertBtnClick()
{
    // The selected record is used as it is, turned when Opposite Orientation is checked, and
    // written into each chosen template file.
    const QByteArray r = RowRecord(selectedRow());
    if (r.isEmpty())
        return;
    LayoutRecord layout = LayoutRecord::decode(r.constData());
    if (OppositeCheck->isChecked())
        TransposeLayout(layout);
    const QStringList files = Prompter::instance().openFileNames(this, QString(), m_folder,
                                                                 QStringLiteral("Templates (*.cct)"));
    if (files.isEmpty())
        return;
    for (const QString& file : files) {
        if (!ConvertDesignLayout(file, layout))
            Prompter::error(this, QStringLiteral("Error converting ") + QDir::toNativeSeparators(file));
    }
    // Shown after every file has been tried, also when some of them failed and were reported
    // above.
    Prompter::info(this, QStringLiteral("Conversion Complete!"));
}
