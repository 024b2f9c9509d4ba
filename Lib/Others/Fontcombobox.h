#pragma once
// A sorted drop-down list of the installed font families, each optionally
// drawn in its own face, with a mark before the outline fonts. It can be
// limited to outline fonts or to outline symbol fonts.
#include <QComboBox>
#include <QPixmap>

class TFontComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit TFontComboBox(QWidget* parent = nullptr);

    bool TTOnly() const { return m_ttOnly; }
    // Refills with every installed family and, with b, keeps only the
    // outline fonts (for SymbolOnly, only the outline symbol fonts).
    void SetTTOnly(bool b);
    bool SymbolOnly() const { return m_symbolOnly; }
    void SetSymbolOnly(bool b);
    bool UseItemFont() const { return m_useItemFont; }
    void SetUseItemFont(bool b);

    // Whether item i is an outline (scalable) font and, with SymbolOnly, a
    // symbol font.
    bool IsTrueType(int i) const;

    // Selects the family `name`; a family not installed here is shown as an
    // extra item (sorted in with the others) so it stays the choice. An
    // empty name selects nothing.
    void SelectFont(const QString& name);
    // The family that is not installed but shown for SelectFont, if any.
    QString ExtraFont() const { return m_extra; }

    // The mark drawn before outline fonts.
    static QPixmap TrueTypeMark(const QColor& background);

private:
    void refill();
    int insertSorted(const QString& name);

    bool m_ttOnly = false;
    bool m_symbolOnly = false;
    bool m_useItemFont = false;
    QString m_extra;
};
