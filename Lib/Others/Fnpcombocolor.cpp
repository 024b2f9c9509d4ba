/*
 * A combo box of colours in which every item is drawn as a swatch of its colour followed by its
 * name, with the colour kept as an unsigned number under kColorRole. Construction installs the
 * swatch delegate, sends user activations to Choose and, with autoFill, adds sixteen named colours
 * plus an optional "Other..." entry. Choose lets the "Other..." entry take a new colour from
 * ColorDialog, which by default is Qt's colour dialog sharing CustomColors, and then calls
 * OnChange. AddColor inserts in the current sort order, and SetSortBy re-sorts the existing items
 * while keeping the selected entry.
 */
#include "Fnpcombocolor.h"

#include <QAbstractItemView>
#include <QColorDialog>
#include <QPainter>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

// The custom entry is recognised by this text alone, both in SetSelectedColor and in Choose.
const QString TFnpComboColor::kOtherText = QStringLiteral("Other...");

namespace {

// Item colours are stored here as uint; ItemColor reads them back.
constexpr int kColorRole = Qt::UserRole;

// Draws an item as a swatch of its colour followed by its name.
void drawItem(QPainter& p, const QRect& r, gdi::COLORREF color, const QString& text, int colorWidth,
              const QPalette& pal, bool selected)
{
    p.save();
    p.fillRect(r, selected ? pal.highlight() : pal.base());
    p.setPen(selected ? pal.highlightedText().color() : pal.text().color());
    p.setBrush(gdi::toQColor(color));
    // The swatch fills the first colorWidth pixels, inset by one pixel on the top, bottom and
    // left. For example, with r.left() 0 and colorWidth 20 it spans x 1 to 18, and the text starts
    // at x 24.
    p.drawRect(QRect(QPoint(r.left() + 1, r.top() + 1), QPoint(r.left() + colorWidth - 2, r.bottom() - 1)));
    const QRect textRect(r.left() + colorWidth + 4, r.top(), r.right() - (r.left() + colorWidth + 4), r.height());
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text);
    p.restore();
}

// Reads ColorWidth at each paint, so SetColorWidth takes effect in the open list too.
class ColorItemDelegate : public QStyledItemDelegate {
public:
    explicit ColorItemDelegate(TFnpComboColor* combo) : QStyledItemDelegate(combo), m_combo(combo) {}
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        drawItem(*p, option.rect, index.data(kColorRole).toUInt(), index.data(Qt::DisplayRole).toString(),
                 m_combo->ColorWidth(), option.palette, option.state & QStyle::State_Selected);
    }

private:
    TFnpComboColor* m_combo;
};

// Loads the 16 custom colours into the dialog before it opens and copies them back afterwards,
// even when it is cancelled. A cancel gives nullopt.
std::optional<gdi::COLORREF> defaultColorDialog(QWidget* parent, gdi::COLORREF start,
                                                std::array<gdi::COLORREF, 16>* customColors)
{
    if (customColors)
        for (int i = 0; i < 16; ++i)
            QColorDialog::setCustomColor(i, gdi::toQColor((*customColors)[size_t(i)]));
    const QColor c = QColorDialog::getColor(gdi::toQColor(start), parent);
    if (customColors)
        for (int i = 0; i < 16; ++i)
            (*customColors)[size_t(i)] = gdi::fromQColor(QColorDialog::customColor(i));
    if (!c.isValid())
        return std::nullopt;
    return gdi::fromQColor(c);
}

// True only when the top byte is zero; other values are never stored as the custom entry's colour.
bool plainColor(gdi::COLORREF c) { return (c & 0xFF000000u) == 0; }

} // namespace

TFnpComboColor::TFnpComboColor(QWidget* parent, bool autoFill, bool customColor)
    : QComboBox(parent), m_autoFill(autoFill), m_customColor(customColor)
{
    setItemDelegate(new ColorItemDelegate(this));
    ColorDialog = defaultColorDialog;
    // activated is emitted for user choices only, so setting the selection from code neither opens
    // the dialog nor calls OnChange.
    connect(this, &QComboBox::activated, this, &TFnpComboColor::Choose);
    if (m_autoFill)
        fill();
}

void TFnpComboColor::fill()
{
    // Values hold red in the low byte, as Red = 0x0000FF shows.
    static const struct { const char* name; gdi::COLORREF color; } named[] = {
        {"Black", 0x000000},  {"Maroon", 0x000080}, {"Green", 0x008000}, {"Olive", 0x008080},
        {"Navy", 0x800000},   {"Purple", 0x800080}, {"Teal", 0x808000},  {"Gray", 0x808080},
        {"Silver", 0xC0C0C0}, {"Red", 0x0000FF},    {"Lime", 0x00FF00},  {"Yellow", 0x00FFFF},
        {"Blue", 0xFF0000},   {"Fuchsia", 0xFF00FF}, {"Aqua", 0xFFFF00}, {"White", 0xFFFFFF},
    };
    for (const auto& n : named)
        AddColor(QString::fromLatin1(n.name), n.color);
    if (m_customColor)
        AddColor(kOtherText, gdi::clWhite);
}

void TFnpComboColor::SetColorWidth(int width)
{
    // Widths of 4 or less are ignored and the old width is kept.
    if (width <= 4)
        return;
    m_colorWidth = width;
    update();
}

int64_t TFnpComboColor::ItemColor(int index) const
{
    // -1 for no item keeps "none" apart from black (0); int64_t holds every uint colour as well as
    // -1.
    if (index < 0 || index >= count())
        return -1;
    return itemData(index, kColorRole).toUInt();
}

void TFnpComboColor::AddColor(const QString& name, gdi::COLORREF color)
{
    int at = count();
    // An item goes before the first item that is strictly greater, so equal keys keep their
    // insertion order. For example, adding 0x008000 to [0x000000, 0x000080, 0x800000] gives at =
    // 2. Text is compared without case, and unsorted mode appends.
    if (m_sortBy == TSortBy::ccsColor) {
        for (int i = 0; i < count(); ++i)
            if (ItemColor(i) > int64_t(color)) {
                at = i;
                break;
            }
    } else if (m_sortBy == TSortBy::ccsText) {
        const QString key = name.toUpper();
        for (int i = 0; i < count(); ++i)
            if (itemText(i).toUpper() > key) {
                at = i;
                break;
            }
    }
    insertItem(at, name, QVariant::fromValue(uint(color)));
}

void TFnpComboColor::SetSortBy(TSortBy sortBy)
{
    m_sortBy = sortBy;
    // Switching to unsorted keeps the present order.
    if (sortBy == TSortBy::ccsUnsorted)
        return;
    const int selected = currentIndex();
    const QString text = selected >= 0 ? itemText(selected) : QString();
    // With nothing selected this is -1 and the restore step is skipped.
    const int64_t color = ItemColor(selected);
    sort();
    if (selected >= 0) {
        // The same entry again (names are unique; colours may repeat).
        for (int i = 0; i < count(); ++i)
            if (itemText(i) == text && ItemColor(i) == color) {
                setCurrentIndex(i);
                break;
            }
    }
}

void TFnpComboColor::sort()
{
    // Removing and reinserting items moves the current index, which would otherwise emit selection
    // signals midway.
    const QSignalBlocker block(this);
    const auto greater = [this](int a, int b) {
        if (m_sortBy == TSortBy::ccsColor)
            return ItemColor(a) > ItemColor(b);
        return itemText(a).toUpper() > itemText(b).toUpper();
    };
    // Neighbours exchanged until none is out of order.
    bool swapped = true;
    while (swapped) {
        swapped = false;
        // Exchanges neighbours only when strictly greater, so equal items keep their relative
        // order. Removing item i and inserting it at i + 1 swaps the pair.
        for (int i = 0; i + 1 < count(); ++i) {
            if (greater(i, i + 1)) {
                const QString t = itemText(i);
                const QVariant d = itemData(i, kColorRole);
                removeItem(i);
                insertItem(i + 1, t, d);
                swapped = true;
            }
        }
    }
}

int64_t TFnpComboColor::GetSelectedColor() const { return ItemColor(currentIndex()); }

QString TFnpComboColor::GetSelectedColorText() const { return currentIndex() >= 0 ? currentText() : QString(); }

void TFnpComboColor::SetSelectedColor(gdi::COLORREF c)
{
    for (int i = 0; i < count(); ++i) {
        // The custom entry is skipped here, so a colour it happens to hold never selects it over
        // the search.
        if (ItemColor(i) == int64_t(c) && itemText(i) != kOtherText) {
            setCurrentIndex(i);
            return;
        }
    }
    // A colour with no matching item leaves the selection unchanged unless the custom entry exists
    // and can take it.
    if (!m_customColor || !plainColor(c))
        return;
    // Only the custom entry is ever recoloured.
    const int other = findText(kOtherText, Qt::MatchExactly);
    if (other < 0)
        return;
    setItemData(other, QVariant::fromValue(uint(c)), kColorRole);
    setCurrentIndex(other);
    update();
}

void TFnpComboColor::SetSelectedColorText(const QString& s)
{
    const int i = findText(s, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (i >= 0)
        setCurrentIndex(i);
}

void TFnpComboColor::Choose(int index)
{
    if (index < 0 || index >= count())
        return;
    // The chosen item becomes current before the dialog opens. OnChange follows even when the
    // dialog is cancelled.
    if (currentIndex() != index)
        setCurrentIndex(index);
    if (itemText(index) == kOtherText && ColorDialog) {
        // The dialog starts from the entry's present colour.
        const auto picked = ColorDialog(this, gdi::COLORREF(ItemColor(index)), CustomColors);
        // A cancelled dialog or a colour that is not a plain colour keeps
        // the entry's colour.
        if (picked && plainColor(*picked)) {
            setItemData(index, QVariant::fromValue(uint(*picked)), kColorRole);
            update();
        }
    }
    if (OnChange)
        OnChange(this);
}

void TFnpComboColor::paintEvent(QPaintEvent*)
{
    QStylePainter p(this);
    QStyleOptionComboBox opt;
    initStyleOption(&opt);
    // With the text and icon cleared, the style draws only the frame and arrow; the item itself is
    // drawn into the edit field by drawItem.
    opt.currentText.clear();
    opt.currentIcon = QIcon();
    p.drawComplexControl(QStyle::CC_ComboBox, opt);
    const QRect edit = style()->subControlRect(QStyle::CC_ComboBox, &opt, QStyle::SC_ComboBoxEditField, this);
    if (currentIndex() >= 0)
        drawItem(p, edit, gdi::COLORREF(GetSelectedColor()), currentText(), m_colorWidth, palette(), false);
}
