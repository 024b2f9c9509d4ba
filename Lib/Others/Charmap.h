#pragma once
// A one-character edit with a drop-down grid of a font's characters 32 to
// 255 to pick from. Characters are Windows-1252 codes.
#include <QLineEdit>
#include <QWidget>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QButtonGroup;
class QFrame;
class QToolButton;

// The grid window: 14 rows of 16 flat buttons showing the codes 32 to 255,
// one of them pressed (the current character).
class TPopupListbox : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRows = 14;
    static constexpr int kColumns = 16;

    explicit TPopupListbox(QWidget* parent = nullptr);

    uint8_t Character() const { return m_character; }
    // Presses the button of code c (codes below 32 press none).
    void SetCharacter(uint8_t c);
    // The button showing code c (32..255), or null.
    QToolButton* Button(uint8_t c) const;

    // A button was clicked; gets its code.
    std::function<void(uint8_t)> OnPick;

    // Moves the current character by the arrow keys; true when the key was used.
    bool HandleKey(int key);

    // The button's text for code c ("&" doubled so it is not a mnemonic).
    static QString Caption(uint8_t c);
    // The button's hint for code c.
    static QString Hint(uint8_t c);

private:
    QFrame* m_panel;
    QButtonGroup* m_group;
    uint8_t m_character = 0;
};

class TCharMapCombo : public QLineEdit {
    Q_OBJECT
public:
    explicit TCharMapCombo(QWidget* parent = nullptr);
    ~TCharMapCombo() override;

    // The current character's code (0: none yet).
    uint8_t Character() const;
    void SetCharacter(uint8_t c);

    // The font of the characters, also used by the grid when it opens.
    void SetCharFont(const QFont& f);

    bool DroppedDown() const;
    void DropDown();
    void CloseUp();

    TPopupListbox* Grid() const { return m_grid; }
    QToolButton* ArrowButton() const { return m_button; }

    // Where the grid opens for an edit at `edit` (global coordinates) on a
    // screen whose usable area is `screen`: below the edit, or above it when
    // it would pass the bottom of the screen.
    static QPoint DropDownPosition(const QRect& edit, const QSize& grid, const QRect& screen);

    std::function<void(TCharMapCombo*)> OnChange;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void textEdited(const QString& text);
    void placeButton();

    QWidget* m_buttonPanel;
    QToolButton* m_button;
    TPopupListbox* m_grid;
    bool m_setting = false;
};
