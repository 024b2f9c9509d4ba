/*
 * Fills a combo box with the installed font families, sorted case-insensitively, and draws each
 * row through a delegate that can use the family's own face and puts a two-T mark before scalable
 * families. refill rebuilds the list from the font database and stores each row's scalability
 * under a private role. SetTTOnly, SetSymbolOnly and SetUseItemFont all go through refill, then
 * drop the rows IsTrueType rejects when filtering. SelectFont keeps at most one uninstalled name
 * in the list, sorted in, and removes it when another name is chosen. Rebuilds and selections run
 * with signals blocked, so they raise no index-change signal.
 */
#include "Fontcombobox.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStyledItemDelegate>

namespace {

// Item role holding whether the family is smoothly scalable. refill sets it and the delegate reads
// it to draw the mark; items added by insertSorted carry false.
constexpr int kTrueTypeRole = Qt::UserRole + 1;

class FontItemDelegate : public QStyledItemDelegate {
public:
    explicit FontItemDelegate(TFontComboBox* combo) : QStyledItemDelegate(combo), m_combo(combo) {}

    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        p->save();
        const bool selected = option.state & QStyle::State_Selected;
        const QRect r = option.rect;
        p->fillRect(r, selected ? option.palette.highlight() : option.palette.base());
        p->setPen(selected ? option.palette.highlightedText().color() : option.palette.text().color());
        const QString name = index.data(Qt::DisplayRole).toString();
        if (m_combo->UseItemFont()) {
            QFont f(name);
            const QFont own = m_combo->font();
            // A font set in points reports a pixel size of -1, so the size QFontInfo actually
            // resolves is used instead.
            f.setPixelSize(own.pixelSize() > 0 ? own.pixelSize() : QFontInfo(own).pixelSize());
            f.setBold(own.bold());
            f.setItalic(own.italic());
            f.setUnderline(own.underline());
            f.setStrikeOut(own.strikeOut());
            p->setFont(f);
        }
        // The 12-pixel mark is centred vertically: in a 16-pixel row it starts 2 pixels below the
        // top.
        if (index.data(kTrueTypeRole).toBool())
            p->drawPixmap(r.left() + 2, r.top() + (r.height() - 12) / 2,
                          TFontComboBox::TrueTypeMark(selected ? option.palette.highlight().color()
                                                               : option.palette.base().color()));
        // Text starts 16 pixels in, past the mark drawn from x + 2 to x + 14.
        p->drawText(r.adjusted(16, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize s = QStyledItemDelegate::sizeHint(option, index);
        // Rows are at least 16 pixels high so the 12-pixel mark fits.
        s.setHeight(std::max(s.height(), 16));
        return s;
    }

private:
    TFontComboBox* m_combo;
};

bool outline(const QString& family) { return QFontDatabase::isSmoothlyScalable(family); }
bool symbol(const QString& family)
{
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}

} // namespace

TFontComboBox::TFontComboBox(QWidget* parent) : QComboBox(parent)
{
    setItemDelegate(new FontItemDelegate(this));
    refill();
}

QPixmap TFontComboBox::TrueTypeMark(const QColor& background)
{
    QPixmap pm(12, 12);
    pm.fill(background);
    QPainter p(&pm);
    // Two "T" shapes: grey behind, black in front, each a top bar with
    // short serifs, a two-pixel stem and a foot.
    const auto drawT = [&p](int x, int y, const QColor& c) {
        p.fillRect(x, y, 8, 1, c);          // top bar
        p.fillRect(x, y + 1, 1, 1, c);      // serifs
        p.fillRect(x + 7, y + 1, 1, 1, c);
        p.fillRect(x + 3, y + 1, 2, 7, c);  // stem: 8 pixels with the bar
        p.fillRect(x + 1, y + 8, 6, 1, c);  // foot
    };
    drawT(0, 0, QColor(0x80, 0x80, 0x80));
    // The black T is offset by (4, 3), so its foot lies on row 11 and its right serif on column
    // 11, the last ones of the 12 x 12 pixmap.
    drawT(4, 3, Qt::black);
    return pm;
}

void TFontComboBox::refill()
{
    const QSignalBlocker block(this);
    clear();
    m_extra.clear();
    QStringList families = QFontDatabase::families();
    families.removeAll(QStringLiteral("Default"));
    families.removeDuplicates();
    std::sort(families.begin(), families.end(),
              [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
    for (const QString& f : families)
        addItem(f);
    for (int i = 0; i < count(); ++i)
        setItemData(i, outline(itemText(i)), kTrueTypeRole);
    // An empty font database leaves nothing selected.
    setCurrentIndex(count() > 0 ? 0 : -1);
}

void TFontComboBox::SetTTOnly(bool b)
{
    m_ttOnly = b;
    refill();
    if (b) {
        const QSignalBlocker block(this);
        // Runs backwards so removing a row does not shift rows still to be checked.
        for (int i = count() - 1; i >= 0; --i)
            if (!IsTrueType(i))
                removeItem(i);
        setCurrentIndex(count() > 0 ? 0 : -1);
    }
}

void TFontComboBox::SetSymbolOnly(bool b)
{
    m_symbolOnly = b;
    // Symbol-only also switches the outline filter on or off; IsTrueType then narrows that filter
    // to symbol fonts.
    SetTTOnly(b);
}

void TFontComboBox::SetUseItemFont(bool b)
{
    m_useItemFont = b;
    // Refills with the current filter, which also drops any extra item and selects the first row
    // again.
    SetTTOnly(m_ttOnly);
}

bool TFontComboBox::IsTrueType(int i) const
{
    if (i < 0 || i >= count())
        return false;
    const QString family = itemText(i);
    if (!outline(family))
        return false;
    return !m_symbolOnly || symbol(family);
}

int TFontComboBox::insertSorted(const QString& name)
{
    int at = 0;
    // Linear search for the first row not less than name: with rows Arial and Times, Courier goes
    // in at 1.
    while (at < count() && QString::compare(itemText(at), name, Qt::CaseInsensitive) < 0)
        ++at;
    insertItem(at, name);
    setItemData(at, false, kTrueTypeRole);
    return at;
}

void TFontComboBox::SelectFont(const QString& name)
{
    const QSignalBlocker block(this);
    // A different previous extra name is removed first; selecting the same uninstalled name again
    // reuses its row.
    if (!m_extra.isEmpty() && m_extra != name) {
        const int old = findText(m_extra, Qt::MatchExactly);
        if (old >= 0)
            removeItem(old);
        m_extra.clear();
    }
    if (name.isEmpty()) {
        setCurrentIndex(-1);
        return;
    }
    int i = findText(name, Qt::MatchFixedString);  // case-insensitive, as font names are matched
    if (i < 0) {
        i = insertSorted(name);
        m_extra = name;
    }
    setCurrentIndex(i);
}
