#pragma once
// The property editor: the frame's tool window that shows and edits the
// properties of the one selected object of the active design window. The
// design window fills it and reads it back; the editor's own handlers react
// to the user's changes.
#include "Radiogroup.h"

#include <QGroupBox>
#include <QHash>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TFnpComboColor;
class TFontComboBox;
class TMainForm;
class TMDIChildForm;
class ObjectControl;

// A numeric edit's up and down arrows: steps the edit's number within
// [Min, Max], wrapping around.
class TUpDown : public QWidget {
    Q_OBJECT
public:
    TUpDown(QLineEdit* associate, int min, int max, QWidget* parent = nullptr);
    void Step(int delta);
    QToolButton* UpButton = nullptr;
    QToolButton* DownButton = nullptr;

private:
    QLineEdit* m_associate;
    int m_min;
    int m_max;
};

class TPropertyEditor : public QWidget {
    Q_OBJECT
public:
    TPropertyEditor(TMainForm* frame, QWidget* parent);

    // Whether `w` is a field that applies each keystroke typed in it (the
    // text, the font size, the rotation), rather than on Enter.
    bool AppliesEachKeystroke(const QWidget* w) const;

    // Page indexes of PropertyEditorPageControl.
    enum Page { pgGeneral, pgText, pgTextProp, pgShape, pgGraphic, pgOle };
    // Shows exactly the given pages (General is always shown) and activates `active`.
    void ShowPages(std::initializer_list<Page> pages, Page active);
    bool PageVisible(Page page) const;
    QWidget* Sheet(Page page) const;

    // Refills from the window when its selection is not the one on show.
    void SelectionChanged(TMDIChildForm* window);
    // The window and object the editor shows (null when none).
    TMDIChildForm* ShownWindow() const { return m_shownWindow; }

    // Handlers of the user's changes.
    void ApplyBtnClick();
    void TextRadiosClick();
    void TextStyleComboChange();
    void TextRotationEditChange();
    void ShapeStyleRadioGroupClick();
    void FontBtnClick();
    void GraphicPictureBtnClick();
    void OleObjectBtnClick() {}
    // The variable-text, custom-text and symbol dialogs; what they give is
    // applied to the selected text object.
    void VarTextBtnClick();
    void PickTextBtnClick();
    void SymbolBtnClick();

    // Tells the user which characters of the text applied since the last
    // telling this design could not store (they are kept as "?"), and shows
    // the text as kept. Typing in the text box tells when it loses focus.
    void TellUnstorableCharacters();

    // The counter marker for `length` digits (at most 100) starting at `start`.
    static QString CounterText(int length, long start);
    // Line 0 of VarTextList as the memo shows it, and the memo's text as
    // stored (CR LF line ends).
    static QString LineToMemo(const QString& line);
    static QString MemoToLine(const QString& memo);

    // Top strip.
    QWidget* PropertyEditorPanel;
    QComboBox* ObjectCombo;
    // Pages.
    QWidget* PropertyPanel;
    QTabWidget* PropertyEditorPageControl;
    QWidget* GeneralSheet;
    QWidget* TextSheet;
    QWidget* TextPropSheet;
    QWidget* ShapeSheet;
    QWidget* GraphicSheet;
    QWidget* OleSheet;
    // General.
    QLineEdit* GeneralLeftEdit;
    QLineEdit* GeneralTopEdit;
    QLineEdit* GeneralWidthEdit;
    QLineEdit* GeneralHeightEdit;
    QCheckBox* GeneralNonPrintingCheck;
    QCheckBox* GeneralLockedCheck;
    QPushButton* ApplyBtn;
    // Text.
    QRadioButton* SingleTextRadio;
    QPlainTextEdit* TextMemo;
    QPushButton* PickTextBtn;
    QPushButton* SymbolBtn;
    QRadioButton* VarTextRadio;
    QPushButton* VarTextBtn;
    QRadioButton* CounterRadio;
    QLineEdit* CounterLengthEdit;
    QLineEdit* CounterStartEdit;
    QRadioButton* DBRadio;
    QPushButton* DBFileBtn;
    QComboBox* DBFieldCombo;
    QStringList VarTextList;
    // Text properties.
    TFontComboBox* TextFontCombo;
    QPushButton* FontBtn;
    QComboBox* TextFontSizeCombo;
    QCheckBox* BoldCheck;
    QCheckBox* ItalicCheck;
    QCheckBox* UnderlineCheck;
    QCheckBox* StrikeoutCheck;
    TFnpComboColor* TextColorFGCombo;
    TFnpComboColor* TextColorBGCombo;
    QComboBox* TextStyleCombo;
    QComboBox* TextParam1Combo;
    QLabel* TextParam1Label;
    QComboBox* TextParam2Combo;
    QLabel* TextParam2Label;
    QComboBox* TextParam3Combo;
    QLabel* TextParam3Label;
    QComboBox* TextShadowDXCombo;
    QComboBox* TextShadowDYCombo;
    QLineEdit* TextRotationEdit;
    TUpDown* UpDown1;
    TRadioGroup* TextJustifyRadioGroup;
    // Shape.
    TFnpComboColor* ShapeColorFGCombo;
    TFnpComboColor* ShapeColorBGCombo;
    QLabel* ShapeColorBGLabel;
    QComboBox* ShapeLineSizeCombo;
    TRadioGroup* ShapeLineTypeRadioGroup;
    TRadioGroup* ShapeStyleRadioGroup;
    // Graphic.
    QLabel* PicSizeLabel;
    QLabel* PicTypeLabel;
    QWidget* PicPropPanel;
    QLabel* PicColorDepthLabel;
    QLabel* PicStoreSizeLabel;
    QPushButton* GraphicPictureBtn;
    // OLE.
    QPushButton* OleObjectBtn;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildGeneral();
    void buildText();
    void buildTextProp();
    void buildShape();
    void buildGraphic();
    void refill(TMDIChildForm* window, bool force);
    void enableTextControls();
    TMDIChildForm* designWindow() const;
    bool filling() const;
    // The field a widget belongs to when its value is typed (or stepped
    // with keys); null for other widgets.
    QWidget* typingField(QObject* o) const;
    // The value typed in `field` waits, until it is complete, for the object
    // now selected.
    void waitFor(QWidget* field);
    // A field that applies once its value is complete was edited: its value
    // waits when it differs from what the field showed.
    void enteredFieldEdited(QLineEdit* field);
    // Takes what those fields show as the values they stand for.
    void rememberShownTexts();
    // The typed value of the waiting field is complete: apply it; after a
    // click, once the click is done and no dialog is open (unless the field
    // has the focus again, or a change since took the value).
    void finishTyping();
    void finishTypingAfterClick();

    TMainForm* m_frame;
    QPointer<TMDIChildForm> m_shownWindow;
    QPointer<ObjectControl> m_shownObject;
    bool m_shownNone = true;
    // Characters of applied text that the design could not store, not yet
    // told to the user.
    QString m_unstorable;
    // A change waits for the design's password.
    bool m_askingPassword = false;
    // Fields whose value is typed: applied key by key (with the size box's
    // line), or once complete (the entered fields: position, size and the
    // counter's numbers), with what each entered field showed when filled
    // or last applied.
    QList<QWidget*> m_typingFields;
    QList<QLineEdit*> m_enteredFields;
    QHash<const QLineEdit*, QString> m_shownTexts;
    // The field a key is being handled in; and the field whose typed value
    // waits until it is complete (an entered field's changed value, or a
    // value typed for a locked object, which waits for the password), with
    // the window and object it was typed for.
    QPointer<QWidget> m_typingIn;
    QPointer<QWidget> m_waitingField;
    QPointer<TMDIChildForm> m_waitingWindow;
    QPointer<ObjectControl> m_waitingObject;
};
