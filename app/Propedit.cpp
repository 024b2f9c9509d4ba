/*
 * Builds a property editor panel: an object combo above tabbed pages (General, Text, Text
 * Properties, Shape, Graphic, OLE) for the one object selected in the active design window, plus a
 * small pair of arrows that step an integer in a line edit. The design window fills the controls
 * through the callback installed on the frame, and every control change funnels into
 * ApplyBtnClick, which does nothing while filling() is true and otherwise checks the design's
 * password before the window applies the values. Typed values are tracked by an event filter: a
 * key marks its field as being typed in, and a field waiting to be applied is applied on Return or
 * when it loses the focus, so that a password prompt never takes keys meant for the value. The
 * members m_waitingField, m_waitingWindow and m_waitingObject, m_typingIn, m_askingPassword,
 * m_shownTexts and the m_shown* trio carry this state between the filter, the handlers and refill.
 */
#include "Propedit.h"

#include "Charmap.h"
#include "Choosesymbol.h"
#include "Codepage.h"
#include "Fnpcombocolor.h"
#include "Fontcombobox.h"
#include "Handles.h"
#include "Main.h"
#include "Mdichild.h"
#include "Objects.h"
#include "Picktext.h"
#include "Prompter.h"
#include "Textstyle.h"
#include "Unstorable.h"
#include "Vartext.h"

#include <QApplication>
#include <QButtonGroup>
#include <QEvent>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Sets a flag for the lifetime of the guard and puts back its old value,
// whatever way the scope is left.
class FlagGuard {
public:
    // Nested guards on one flag work: an inner guard saves true and puts true back, so the flag
    // drops to false only when the outermost guard ends.
    explicit FlagGuard(bool& flag) : m_flag(flag), m_old(flag) { m_flag = true; }
    ~FlagGuard() { m_flag = m_old; }
    FlagGuard(const FlagGuard&) = delete;
    FlagGuard& operator=(const FlagGuard&) = delete;

private:
    // A reference, so the guard must end before the object owning the flag goes away.
    bool& m_flag;
    bool m_old;
};

// Names the widget and returns the same pointer with its own type, so creation, naming and
// assignment fit in one expression.
template <class T> T* named(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// ---------------------------------------------------------------------------
// Up-down arrows

TUpDown::TUpDown(QLineEdit* associate, int min, int max, QWidget* parent)
    : QWidget(parent), m_associate(associate), m_min(min), m_max(max)
{
    // The two arrows are stacked with no margins or spacing, so the pair is as tall as two
    // 11-pixel buttons.
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    UpButton = new QToolButton(this);
    UpButton->setArrowType(Qt::UpArrow);
    DownButton = new QToolButton(this);
    DownButton->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {UpButton, DownButton}) {
        b->setFixedSize(16, 11);
        // Holding an arrow repeats its click, and each click steps the value once.
        b->setAutoRepeat(true);
        box->addWidget(b);
    }
    // Each button only steps the associated edit's text; the edit's own textChanged signal carries
    // the new value on from there.
    connect(UpButton, &QToolButton::clicked, this, [this] { Step(1); });
    connect(DownButton, &QToolButton::clicked, this, [this] { Step(-1); });
}

// Moves the associated edit's integer by delta and wraps at the ends. With min 0 and max 359:
// "359" up gives 360, which wraps to 0; "0" down gives -1, which wraps to 359; "abc", an empty
// text or "500" give 0 (min) with no step applied.
void TUpDown::Step(int delta)
{
    bool ok = false;
    int v = m_associate->text().trimmed().toInt(&ok);
    if (!ok || v < m_min || v > m_max)
        v = m_min;
    else
        v += delta;
    if (v > m_max)
        v = m_min;
    if (v < m_min)
        v = m_max;
    // Setting the text emits the edit's textChanged, so whatever is connected to the edit runs for
    // each step.
    m_associate->setText(QString::number(v));
}

// ---------------------------------------------------------------------------
// The editor

TPropertyEditor::TPropertyEditor(TMainForm* frame, QWidget* parent) : QWidget(parent), m_frame(frame)
{
    // The whole editor is one widget: the object combo on top, the tabbed pages under it.
    setObjectName(QStringLiteral("PropertyEditorClient"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(2, 2, 2, 2);

    // The top strip holds only the object combo.
    PropertyEditorPanel = named(new QWidget(this), "PropertyEditorPanel");
    auto* top = new QHBoxLayout(PropertyEditorPanel);
    top->setContentsMargins(0, 0, 0, 0);
    ObjectCombo = named(new QComboBox(PropertyEditorPanel), "ObjectCombo");
    top->addWidget(ObjectCombo);
    outer->addWidget(PropertyEditorPanel);

    PropertyPanel = named(new QWidget(this), "PropertyPanel");
    auto* panelBox = new QVBoxLayout(PropertyPanel);
    panelBox->setContentsMargins(0, 0, 0, 0);
    PropertyEditorPageControl = named(new QTabWidget(PropertyPanel), "PropertyEditorPageControl");
    panelBox->addWidget(PropertyEditorPageControl);
    // Stretch factor 1 gives the page area all the spare height; the zero stretch after it takes
    // none.
    outer->addWidget(PropertyPanel, 1);
    outer->addStretch(0);

    // setTabVisible, setCurrentIndex and isTabVisible take Page values as tab indexes, so the
    // order in which the tabs are added here, ending with OLE, must match the order of the Page
    // values.
    buildGeneral();
    buildText();
    buildTextProp();
    buildShape();
    buildGraphic();
    OleSheet = named(new QWidget, "OleSheet");
    auto* ole = new QVBoxLayout(OleSheet);
    OleObjectBtn = named(new QPushButton(QStringLiteral("&Edit Object..."), OleSheet), "OleObjectBtn");
    ole->addWidget(OleObjectBtn);
    ole->addStretch();
    connect(OleObjectBtn, &QPushButton::clicked, this, &TPropertyEditor::OleObjectBtnClick);
    PropertyEditorPageControl->addTab(OleSheet, QStringLiteral("OLE Object"));
    // The OLE page stays hidden until ShowPages lists it, and the whole panel starts hidden.
    PropertyEditorPageControl->setTabVisible(pgOle, false);
    PropertyPanel->setVisible(false);

    // The colour dialog offers the options' custom colours.
    for (TFnpComboColor* c : {TextColorFGCombo, TextColorBGCombo, ShapeColorFGCombo, ShapeColorBGCombo})
        c->CustomColors = &m_frame->Options.CustomColors;
    // activated is emitted only for a choice the user makes, not for setCurrentIndex, so filling
    // the combo does not call the frame's handler.
    connect(ObjectCombo, &QComboBox::activated, m_frame, &TMainForm::ObjectComboChange);
    // Fields whose keys and focus the event filter watches. The font size combo's inner line edit
    // is listed as well, because key and focus events go to it rather than to the combo.
    m_typingFields = {TextMemo,         TextFontCombo,     TextFontSizeCombo, TextRotationEdit,  TextStyleCombo,
                      TextParam1Combo,  TextParam2Combo,   TextParam3Combo,   TextShadowDXCombo, TextShadowDYCombo,
                      TextColorFGCombo, TextColorBGCombo,  ShapeColorFGCombo, ShapeColorBGCombo, ShapeLineSizeCombo,
                      DBFieldCombo,     TextFontSizeCombo->lineEdit()};
    // Position, size and counter fields do not apply on each change; enteredFieldEdited compares
    // their text with what was last shown and only then marks them as waiting.
    m_enteredFields = {GeneralLeftEdit, GeneralTopEdit, GeneralWidthEdit, GeneralHeightEdit, CounterLengthEdit,
                       CounterStartEdit};
    // Entered fields are also typing fields, so Return or leaving the field completes them.
    for (QLineEdit* field : m_enteredFields) {
        m_typingFields << field;
        connect(field, &QLineEdit::textChanged, this, [this, field] { enteredFieldEdited(field); });
    }
    // Every typing field, entered fields included, reports to eventFilter before it handles its
    // own events.
    for (QWidget* field : m_typingFields)
        field->installEventFilter(this);
    // The frame calls this whenever a design window fills the editor; the frame then holds a
    // lambda that uses this editor's pointer.
    m_frame->OnFillPropertyEditor = [this](TMDIChildForm* w, bool force) { refill(w, force); };
}

// Builds the General page: four position and size edits, two style checks and a hidden Apply
// button.
void TPropertyEditor::buildGeneral()
{
    GeneralSheet = named(new QWidget, "GeneralSheet");
    auto* box = new QVBoxLayout(GeneralSheet);
    auto* pos = new QGroupBox(QStringLiteral("&Size and Position"), GeneralSheet);
    auto* grid = new QGridLayout(pos);
    // Each row gives the member to fill, its object name and its caption; rows are laid out in
    // this order.
    const struct { QLineEdit** edit; const char* name; const char* caption; } edits[] = {
        {&GeneralLeftEdit, "GeneralLeftEdit", "&Left:"},
        {&GeneralTopEdit, "GeneralTopEdit", "&Top:"},
        {&GeneralWidthEdit, "GeneralWidthEdit", "&Width:"},
        {&GeneralHeightEdit, "GeneralHeightEdit", "&Height:"},
    };
    int row = 0;
    for (const auto& e : edits) {
        *e.edit = named(new QLineEdit(pos), e.name);
        auto* label = new QLabel(QString::fromLatin1(e.caption), pos);
        // The buddy lets the caption's & mnemonic move the focus to its edit.
        label->setBuddy(*e.edit);
        grid->addWidget(label, row, 0);
        grid->addWidget(*e.edit, row, 1);
        ++row;
    }
    box->addWidget(pos);
    auto* ext = new QGroupBox(QStringLiteral("Extended Style"), GeneralSheet);
    auto* extBox = new QVBoxLayout(ext);
    GeneralNonPrintingCheck = named(new QCheckBox(QStringLiteral("&Non-Printing"), ext), "GeneralNonPrintingCheck");
    GeneralLockedCheck = named(new QCheckBox(QStringLiteral("&Locked"), ext), "GeneralLockedCheck");
    extBox->addWidget(GeneralNonPrintingCheck);
    extBox->addWidget(GeneralLockedCheck);
    box->addWidget(ext);
    // Hidden, its click runs the same ApplyBtnClick that the checks and other controls call.
    ApplyBtn = named(new QPushButton(QStringLiteral("&Apply"), GeneralSheet), "ApplyBtn");
    ApplyBtn->setDefault(true);
    ApplyBtn->setVisible(false);
    box->addWidget(ApplyBtn);
    box->addStretch();
    PropertyEditorPageControl->addTab(GeneralSheet, QStringLiteral("General"));

    // The checks apply on each toggle; the bool argument of toggled is dropped because
    // ApplyBtnClick takes none.
    for (QCheckBox* c : {GeneralNonPrintingCheck, GeneralLockedCheck})
        connect(c, &QCheckBox::toggled, this, &TPropertyEditor::ApplyBtnClick);
    connect(ApplyBtn, &QPushButton::clicked, this, &TPropertyEditor::ApplyBtnClick);
}

// Builds the Text page: four radios choose where the element text comes from, each with its own
// controls.
void TPropertyEditor::buildText()
{
    TextSheet = named(new QWidget, "TextSheet");
    auto* box = new QVBoxLayout(TextSheet);
    auto* group = new QGroupBox(QStringLiteral("Choose how to display the text..."), TextSheet);
    auto* grid = new QGridLayout(group);
    SingleTextRadio = named(new QRadioButton(QStringLiteral("Specify the &same text for all elements"), group),
                            "SingleTextRadio");
    // Single text is the default choice; the disabled states set below match it.
    SingleTextRadio->setChecked(true);
    grid->addWidget(SingleTextRadio, 0, 0, 1, 4);
    TextMemo = named(new QPlainTextEdit(group), "TextMemo");
    TextMemo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    TextMemo->setFixedHeight(60);
    // The memo spans rows 1 and 2 over three columns, with Pick Text and Symbol stacked in column
    // 3.
    grid->addWidget(TextMemo, 1, 0, 2, 3);
    PickTextBtn = named(new QPushButton(QStringLiteral("&Pick Text"), group), "PickTextBtn");
    SymbolBtn = named(new QPushButton(QStringLiteral("&Symbol"), group), "SymbolBtn");
    grid->addWidget(PickTextBtn, 1, 3);
    grid->addWidget(SymbolBtn, 2, 3);
    VarTextRadio = named(new QRadioButton(QStringLiteral("Specify a &list of text"), group), "VarTextRadio");
    VarTextBtn = named(new QPushButton(QStringLiteral("&Edit..."), group), "VarTextBtn");
    grid->addWidget(VarTextRadio, 3, 0, 1, 3);
    grid->addWidget(VarTextBtn, 3, 3);
    CounterRadio = named(new QRadioButton(QStringLiteral("Use a &counter with a minimum of "), group), "CounterRadio");
    grid->addWidget(CounterRadio, 4, 0, 1, 4);
    CounterLengthEdit = named(new QLineEdit(group), "CounterLengthEdit");
    CounterStartEdit = named(new QLineEdit(group), "CounterStartEdit");
    // The counter's two numbers are short: their edits stay narrow so the
    // page fits beside the design window.
    for (QLineEdit* e : {CounterLengthEdit, CounterStartEdit})
        e->setMaximumWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("000000")) + 12);
    TextMemo->setMinimumWidth(60);
    grid->addWidget(CounterLengthEdit, 5, 0);
    grid->addWidget(new QLabel(QStringLiteral("digits, starting at"), group), 5, 1, 1, 2);
    grid->addWidget(CounterStartEdit, 5, 3);
    DBRadio = named(new QRadioButton(QStringLiteral("Use a field from a &database"), group), "DBRadio");
    grid->addWidget(DBRadio, 6, 0, 1, 4);
    DBFileBtn = named(new QPushButton(QStringLiteral("DB File..."), group), "DBFileBtn");
    DBFieldCombo = named(new QComboBox(group), "DBFieldCombo");
    grid->addWidget(DBFileBtn, 7, 0);
    grid->addWidget(DBFieldCombo, 7, 1, 1, 3);
    box->addWidget(group);
    box->addStretch();
    PropertyEditorPageControl->addTab(TextSheet, QStringLiteral("Text"));

    // Only the single-text controls start enabled; enableTextControls keeps this in step with the
    // radios afterwards.
    VarTextBtn->setEnabled(false);
    CounterLengthEdit->setEnabled(false);
    CounterStartEdit->setEnabled(false);

    // textChanged is also emitted by setPlainText, so code that sets the memo under a
    // PropertyEditorUpdating or Updating guard makes filling() true and applies nothing.
    connect(TextMemo, &QPlainTextEdit::textChanged, this, &TPropertyEditor::ApplyBtnClick);
    for (QRadioButton* r : {SingleTextRadio, VarTextRadio, CounterRadio, DBRadio})
        connect(r, &QRadioButton::clicked, this, &TPropertyEditor::TextRadiosClick);
    // Linking a DB file is handled by the frame, not by this editor.
    connect(DBFileBtn, &QPushButton::clicked, m_frame, &TMainForm::LinkedDBFileMIClick);
    connect(PickTextBtn, &QPushButton::clicked, this, &TPropertyEditor::PickTextBtnClick);
    connect(SymbolBtn, &QPushButton::clicked, this, &TPropertyEditor::SymbolBtnClick);
    connect(VarTextBtn, &QPushButton::clicked, this, &TPropertyEditor::VarTextBtnClick);
    // Clearing the choice to -1 also emits this signal, which is why those calls run under a
    // guard.
    connect(DBFieldCombo, &QComboBox::currentIndexChanged, this, &TPropertyEditor::ApplyBtnClick);
}

// Builds the Text Properties page: font, size, style checks, colours, text style and its
// parameters, shadow, rotation and justification.
void TPropertyEditor::buildTextProp()
{
    TextPropSheet = named(new QWidget, "TextPropSheet");
    auto* grid = new QGridLayout(TextPropSheet);
    int row = 0;
    TextFontCombo = named(new TFontComboBox(TextPropSheet), "TextFontCombo");
    FontBtn = named(new QPushButton(QStringLiteral("..."), TextPropSheet), "FontBtn");
    FontBtn->setFixedWidth(28);
    grid->addWidget(TextFontCombo, row, 0, 1, 3);
    grid->addWidget(FontBtn, row++, 3);
    TextFontSizeCombo = named(new QComboBox(TextPropSheet), "TextFontSizeCombo");
    TextFontSizeCombo->setEditable(true);
    // Sizes 6 to 48 in steps of 2, which makes 22 entries.
    for (int s = 6; s <= 48; s += 2)
        TextFontSizeCombo->addItem(QString::number(s));
    // One empty entry follows the sizes, at index 22.
    TextFontSizeCombo->addItem(QString());
    grid->addWidget(TextFontSizeCombo, row++, 0);
    BoldCheck = named(new QCheckBox(QStringLiteral("&Bold"), TextPropSheet), "BoldCheck");
    ItalicCheck = named(new QCheckBox(QStringLiteral("&Italic"), TextPropSheet), "ItalicCheck");
    UnderlineCheck = named(new QCheckBox(QStringLiteral("&Underline"), TextPropSheet), "UnderlineCheck");
    StrikeoutCheck = named(new QCheckBox(QStringLiteral("&Strikeout"), TextPropSheet), "StrikeoutCheck");
    grid->addWidget(BoldCheck, row, 0);
    grid->addWidget(ItalicCheck, row++, 1, 1, 2);
    grid->addWidget(UnderlineCheck, row, 0);
    grid->addWidget(StrikeoutCheck, row++, 1, 1, 2);
    TextColorFGCombo = named(new TFnpComboColor(TextPropSheet), "TextColorFGCombo");
    TextColorBGCombo = named(new TFnpComboColor(TextPropSheet), "TextColorBGCombo");
    auto* fgLabel = new QLabel(QStringLiteral("Text &Color:"), TextPropSheet);
    fgLabel->setBuddy(TextColorFGCombo);
    auto* bgLabel = new QLabel(QStringLiteral("&Shadow Color:"), TextPropSheet);
    bgLabel->setBuddy(TextColorBGCombo);
    grid->addWidget(fgLabel, row, 0);
    grid->addWidget(TextColorFGCombo, row++, 1, 1, 3);
    grid->addWidget(bgLabel, row, 0);
    grid->addWidget(TextColorBGCombo, row++, 1, 1, 3);
    TextStyleCombo = named(new QComboBox(TextPropSheet), "TextStyleCombo");
    grid->addWidget(new QLabel(QStringLiteral("Style"), TextPropSheet), row, 0);
    grid->addWidget(TextStyleCombo, row++, 1, 1, 3);
    // Three label and combo pairs for the text style's parameters; they start hidden and
    // TextStyleComboChange passes them to ShowTextStyleParams.
    const struct { QComboBox** combo; QLabel** label; const char* name; const char* labelName; } params[] = {
        {&TextParam1Combo, &TextParam1Label, "TextParam1Combo", "TextParam1Label"},
        {&TextParam2Combo, &TextParam2Label, "TextParam2Combo", "TextParam2Label"},
        {&TextParam3Combo, &TextParam3Label, "TextParam3Combo", "TextParam3Label"},
    };
    for (const auto& p : params) {
        *p.label = named(new QLabel(TextPropSheet), p.labelName);
        *p.combo = named(new QComboBox(TextPropSheet), p.name);
        (*p.label)->setVisible(false);
        (*p.combo)->setVisible(false);
        grid->addWidget(*p.label, row, 0);
        grid->addWidget(*p.combo, row++, 1, 1, 3);
    }
    auto* shadow = new QGroupBox(QStringLiteral("Shadow"), TextPropSheet);
    auto* shadowBox = new QHBoxLayout(shadow);
    TextShadowDXCombo = named(new QComboBox(shadow), "TextShadowDXCombo");
    TextShadowDYCombo = named(new QComboBox(shadow), "TextShadowDYCombo");
    // Offsets from -10 to 10, 21 entries, with "0" at index 10.
    for (QComboBox* c : {TextShadowDXCombo, TextShadowDYCombo})
        for (int v = -10; v <= 10; ++v)
            c->addItem(QString::number(v));
    shadowBox->addWidget(new QLabel(QStringLiteral("X:"), shadow));
    shadowBox->addWidget(TextShadowDXCombo);
    shadowBox->addWidget(new QLabel(QStringLiteral("Y:"), shadow));
    shadowBox->addWidget(TextShadowDYCombo);
    grid->addWidget(shadow, row++, 0, 1, 4);
    TextRotationEdit = named(new QLineEdit(QStringLiteral("0"), TextPropSheet), "TextRotationEdit");
    // The arrows step the rotation from 0 to 359 and wrap at both ends.
    UpDown1 = named(new TUpDown(TextRotationEdit, 0, 359, TextPropSheet), "UpDown1");
    grid->addWidget(new QLabel(QStringLiteral("Rotation:"), TextPropSheet), row, 0);
    grid->addWidget(TextRotationEdit, row, 1, 1, 2);
    grid->addWidget(UpDown1, row++, 3);
    TextJustifyRadioGroup = named(
        new TRadioGroup(QStringLiteral("&Justification"),
                        {QStringLiteral("&Left"), QStringLiteral("&Center"), QStringLiteral("&Right")}, 3,
                        TextPropSheet),
        "TextJustifyRadioGroup");
    // Left justification is the default.
    TextJustifyRadioGroup->SetItemIndex(0);
    grid->addWidget(TextJustifyRadioGroup, row++, 0, 1, 4);
    // The stretch on the row after the last control keeps the controls at the top of the page.
    grid->setRowStretch(row, 1);
    PropertyEditorPageControl->addTab(TextPropSheet, QStringLiteral("Text Properties"));

    // Wraps ApplyBtnClick so that signals and callbacks with or without arguments can share one
    // slot.
    const auto apply = [this] { ApplyBtnClick(); };
    for (QCheckBox* c : {BoldCheck, ItalicCheck, UnderlineCheck, StrikeoutCheck})
        connect(c, &QCheckBox::toggled, this, apply);
    // The cast gives the braced list a single element type, so the font combo can sit among the
    // plain combos.
    for (QComboBox* c : {static_cast<QComboBox*>(TextFontCombo), TextParam1Combo, TextParam2Combo, TextParam3Combo,
                         TextShadowDXCombo, TextShadowDYCombo})
        connect(c, &QComboBox::currentIndexChanged, this, apply);
    // currentTextChanged also fires for typed text, so a size applies on each keystroke and not
    // only when picked from the list.
    connect(TextFontSizeCombo, &QComboBox::currentTextChanged, this, apply);
    // The colour combos report through a callback rather than a signal.
    for (TFnpComboColor* c : {TextColorFGCombo, TextColorBGCombo})
        c->OnChange = [this](TFnpComboColor*) { ApplyBtnClick(); };
    TextJustifyRadioGroup->OnClick = apply;
    // A style change first shows the parameter controls for that style, then applies.
    connect(TextStyleCombo, &QComboBox::currentIndexChanged, this, &TPropertyEditor::TextStyleComboChange);
    connect(TextRotationEdit, &QLineEdit::textChanged, this, &TPropertyEditor::TextRotationEditChange);
    connect(FontBtn, &QPushButton::clicked, this, &TPropertyEditor::FontBtnClick);
}

// Builds the Shape page: colours, line size and two radio groups for line type and style.
void TPropertyEditor::buildShape()
{
    ShapeSheet = named(new QWidget, "ShapeSheet");
    auto* grid = new QGridLayout(ShapeSheet);
    ShapeColorFGCombo = named(new TFnpComboColor(ShapeSheet), "ShapeColorFGCombo");
    ShapeColorBGCombo = named(new TFnpComboColor(ShapeSheet), "ShapeColorBGCombo");
    auto* fgLabel = new QLabel(QStringLiteral("&Color:"), ShapeSheet);
    fgLabel->setBuddy(ShapeColorFGCombo);
    ShapeColorBGLabel = named(new QLabel(QStringLiteral("&Background:"), ShapeSheet), "ShapeColorBGLabel");
    ShapeColorBGLabel->setBuddy(ShapeColorBGCombo);
    grid->addWidget(fgLabel, 0, 0);
    grid->addWidget(ShapeColorFGCombo, 0, 1);
    grid->addWidget(ShapeColorBGLabel, 1, 0);
    grid->addWidget(ShapeColorBGCombo, 1, 1);
    ShapeLineSizeCombo = named(new QComboBox(ShapeSheet), "ShapeLineSizeCombo");
    for (int i = 1; i <= 6; ++i)
        ShapeLineSizeCombo->addItem(QString::number(i));
    auto* sizeLabel = new QLabel(QStringLiteral("&Line Size:"), ShapeSheet);
    sizeLabel->setBuddy(ShapeLineSizeCombo);
    grid->addWidget(sizeLabel, 2, 0);
    grid->addWidget(ShapeLineSizeCombo, 2, 1);
    // Four line directions in one column.
    ShapeLineTypeRadioGroup = named(
        new TRadioGroup(QStringLiteral("Line &Type"),
                        {QStringLiteral("Horizontal ( - )"), QStringLiteral("Vertical ( | )"),
                         QStringLiteral("Slanted Up ( / )"), QStringLiteral("Slanted Down ( \\ )")},
                        1, ShapeSheet),
        "ShapeLineTypeRadioGroup");
    ShapeStyleRadioGroup = named(
        new TRadioGroup(QStringLiteral("&Style"),
                        {QStringLiteral("&Normal"), QStringLiteral("&Filled"), QStringLiteral("&Shadow")}, 1,
                        ShapeSheet),
        "ShapeStyleRadioGroup");
    grid->addWidget(ShapeLineTypeRadioGroup, 3, 0, 1, 2);
    grid->addWidget(ShapeStyleRadioGroup, 4, 0, 1, 2);
    grid->setRowStretch(5, 1);
    PropertyEditorPageControl->addTab(ShapeSheet, QStringLiteral("&Shape"));

    // A colour change applies at once; the style group has its own handler because it also shows
    // or hides the background colour.
    for (TFnpComboColor* c : {ShapeColorFGCombo, ShapeColorBGCombo})
        c->OnChange = [this](TFnpComboColor*) { ApplyBtnClick(); };
    connect(ShapeLineSizeCombo, &QComboBox::currentIndexChanged, this, &TPropertyEditor::ApplyBtnClick);
    ShapeLineTypeRadioGroup->OnClick = [this] { ApplyBtnClick(); };
    ShapeStyleRadioGroup->OnClick = [this] { ShapeStyleRadioGroupClick(); };
}

// Builds the Graphic page: read-only labels about the picture and a button to change it.
void TPropertyEditor::buildGraphic()
{
    GraphicSheet = named(new QWidget, "GraphicSheet");
    auto* box = new QVBoxLayout(GraphicSheet);
    auto* props = new QGroupBox(QStringLiteral("Properties"), GraphicSheet);
    auto* grid = new QGridLayout(props);
    PicSizeLabel = named(new QLabel(props), "PicSizeLabel");
    PicTypeLabel = named(new QLabel(props), "PicTypeLabel");
    grid->addWidget(new QLabel(QStringLiteral("Actual Size (pixels):"), props), 0, 0);
    grid->addWidget(PicSizeLabel, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Graphic Type:"), props), 1, 0);
    grid->addWidget(PicTypeLabel, 1, 1);
    // Colour depth and stored size sit in their own panel inside the properties box.
    PicPropPanel = named(new QWidget(props), "PicPropPanel");
    auto* panel = new QGridLayout(PicPropPanel);
    panel->setContentsMargins(0, 0, 0, 0);
    PicColorDepthLabel = named(new QLabel(PicPropPanel), "PicColorDepthLabel");
    PicStoreSizeLabel = named(new QLabel(PicPropPanel), "PicStoreSizeLabel");
    panel->addWidget(new QLabel(QStringLiteral("Color Depth:"), PicPropPanel), 0, 0);
    panel->addWidget(PicColorDepthLabel, 0, 1);
    panel->addWidget(new QLabel(QStringLiteral("Size:"), PicPropPanel), 1, 0);
    panel->addWidget(PicStoreSizeLabel, 1, 1);
    grid->addWidget(PicPropPanel, 2, 0, 1, 2);
    box->addWidget(props);
    GraphicPictureBtn = named(new QPushButton(QStringLiteral("&Picture..."), GraphicSheet), "GraphicPictureBtn");
    box->addWidget(GraphicPictureBtn);
    box->addStretch();
    PropertyEditorPageControl->addTab(GraphicSheet, QStringLiteral("&Graphic"));
    connect(GraphicPictureBtn, &QPushButton::clicked, this, &TPropertyEditor::GraphicPictureBtnClick);
}

// ---------------------------------------------------------------------------
// Pages and filling

QWidget* TPropertyEditor::Sheet(Page page) const
{
    // Maps a page to its sheet widget.
    switch (page) {
    case pgGeneral: return GeneralSheet;
    case pgText: return TextSheet;
    case pgTextProp: return TextPropSheet;
    case pgShape: return ShapeSheet;
    case pgGraphic: return GraphicSheet;
    case pgOle: return OleSheet;
    }
    // Reached only for a value that matches no case.
    return nullptr;
}

// Shows exactly the listed pages from Text to OLE, always shows General and makes active the
// current tab. For example, ShowPages({pgText, pgTextProp}, pgText) leaves General, Text and Text
// Properties visible, hides Shape, Graphic and OLE, and opens the Text tab.
void TPropertyEditor::ShowPages(std::initializer_list<Page> pages, Page active)
{
    for (Page p : {pgText, pgTextProp, pgShape, pgGraphic, pgOle})
        PropertyEditorPageControl->setTabVisible(p, std::find(pages.begin(), pages.end(), p) != pages.end());
    PropertyEditorPageControl->setTabVisible(pgGeneral, true);
    PropertyEditorPageControl->setCurrentIndex(active);
}

bool TPropertyEditor::PageVisible(Page page) const { return PropertyEditorPageControl->isTabVisible(page); }

// The frame's active design window, which may be null.
TMDIChildForm* TPropertyEditor::designWindow() const { return m_frame->ActiveDesign(); }

// True while the frame fills the editor or the active design window is updating; ApplyBtnClick and
// enteredFieldEdited then do nothing, so controls set by code are not written back.
bool TPropertyEditor::filling() const
{
    TMDIChildForm* w = designWindow();
    return m_frame->PropertyEditorUpdating || (w && w->Updating);
}

void TPropertyEditor::refill(TMDIChildForm* window, bool force)
{
    if (!window)
        return;
    // What was typed gives way to what the design holds.
    m_waitingField = nullptr;
    // Each window remembers which pages it put on show last; another
    // window may have shown other pages since.
    window->FillEditorControls(this, force || window != m_shownWindow);
    // Taken after the fill, so entered fields are compared against the values just filled in.
    rememberShownTexts();
    // Records what is on show, so SelectionChanged can skip refilling when nothing has changed.
    const QList<ObjectControl*> sel = window->SelectedObjects();
    m_shownWindow = window;
    // "None" covers zero selected objects as well as several.
    m_shownNone = sel.size() != 1;
    m_shownObject = sel.size() == 1 ? sel.first() : nullptr;
}

// Called when a selection may have changed; the editor is refilled only if the window or the shown
// object differs from the last fill.
void TPropertyEditor::SelectionChanged(TMDIChildForm* window)
{
    // No design window: all shown and waiting state is dropped and the whole panel is hidden.
    if (!window) {
        m_waitingField = nullptr;
        m_shownWindow = nullptr;
        m_shownObject = nullptr;
        m_shownNone = true;
        PropertyPanel->setVisible(false);
        return;
    }
    const QList<ObjectControl*> sel = window->SelectedObjects();
    const bool none = sel.size() != 1;
    ObjectControl* object = none ? nullptr : sel.first();
    // For example, with the same window and the same single object still selected, nothing is
    // refilled; selecting a second object makes "none" true and the editor is filled again.
    if (window == m_shownWindow && none == m_shownNone && object == m_shownObject.data())
        return;
    // Asks the window to fill the editor again.
    window->FillPropertyEditor(false);
}

// Each text control is enabled only while its own radio is checked; the DB file button goes with
// the DB radio.
void TPropertyEditor::enableTextControls()
{
    TextMemo->setEnabled(SingleTextRadio->isChecked());
    PickTextBtn->setEnabled(SingleTextRadio->isChecked());
    VarTextBtn->setEnabled(VarTextRadio->isChecked());
    CounterLengthEdit->setEnabled(CounterRadio->isChecked());
    CounterStartEdit->setEnabled(CounterRadio->isChecked());
    DBFieldCombo->setEnabled(DBRadio->isChecked());
    DBFileBtn->setEnabled(DBRadio->isChecked());
}

// Builds the counter code from a digit count and a start value.
QString TPropertyEditor::CounterText(int length, long start)
{
    // Only lengths 0 to 100 reach the format.
    length = std::clamp(length, 0, 100);
    // The start is zero-padded to at least length digits and never cut: length 4 and start 7 give
    // "{-_0007_-}", length 2 and start 12345 give "{-_12345_-}".
    return QStringLiteral("{-_") + QString::asprintf("%0*ld", length, start) + QStringLiteral("_-}");
}

// Stored text uses CRLF line ends, the memo uses LF.
QString TPropertyEditor::LineToMemo(const QString& line)
{
    QString s = line;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return s;
}

// Normalises first, so that both CRLF and a lone LF end up as one CRLF.
QString TPropertyEditor::MemoToLine(const QString& memo)
{
    QString s = memo;
    s.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // Example: "a\r\nb\nc" becomes "a\nb\nc" and then "a\r\nb\r\nc", with no doubled CR.
    s.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return s;
}

// ---------------------------------------------------------------------------
// Handlers

bool TPropertyEditor::AppliesEachKeystroke(const QWidget* w) const
{
    // True for the memo, the font size combo and its line edit, and the rotation edit; false for
    // null or any other widget.
    return w && (w == TextMemo || w == TextFontSizeCombo || w == TextFontSizeCombo->lineEdit() || w == TextRotationEdit);
}

// The single path by which a control change reaches the design: it returns early with no window,
// while filling, or unless exactly one object is selected, then checks the password, builds the
// element text and lets the window apply.
void TPropertyEditor::ApplyBtnClick()
{
    TMDIChildForm* w = designWindow();
    if (!w || filling() || w->SelectedObjects().size() != 1)
        return;
    // One change asks for the password once. While its prompt is open, the
    // editor's own change events (a field giving up the focus to the prompt)
    // apply nothing: the change under way takes every field once unlocked.
    if (m_askingPassword)
        return;
    // A key typed for a locked object asks nothing yet: the password is
    // asked for once the value is complete, so that no key meant for the
    // value lands in the prompt.
    if (m_typingIn && m_frame->DesignNeedsPassword(true)) {
        // The value is applied later by finishTyping, on Return or when the field loses the focus.
        waitFor(m_typingIn);
        return;
    }
    // This apply takes every field's current value, so nothing waits any more.
    m_waitingField = nullptr;
    bool unlocked = false;
    {
        // The guard holds m_askingPassword for the prompt only and puts it back however
        // CheckDesignUnlocked returns.
        FlagGuard asking(m_askingPassword);
        unlocked = m_frame->CheckDesignUnlocked(true);
    }
    if (!unlocked) {
        // The refused change must not stay on show.
        w->FillPropertyEditor(true);
        return;
    }
    // The record of the one selected object; with no record only the window's apply runs.
    const ObjectRecord* r = w->SelectedObjects().first()->record();
    if (r && r->Kind == okText) {
        QString memo;
        bool setMemo = false;
        if (CounterRadio->isChecked()) {
            const QString lengthText = CounterLengthEdit->text().trimmed();
            const QString startText = CounterStartEdit->text().trimmed();
            // Still being typed: nothing to apply yet.
            if (lengthText.isEmpty() || startText.isEmpty())
                return;
            bool lengthOk = false, startOk = false;
            // Example: length "4x" fails, so the message names the length text; when both fail,
            // the length text is named.
            const int length = lengthText.toInt(&lengthOk);
            const long start = startText.toLong(&startOk);
            if (!lengthOk || !startOk) {
                Prompter::error(this, QStringLiteral("'%1' is not a valid integer value.")
                                          .arg(!lengthOk ? CounterLengthEdit->text() : CounterStartEdit->text()));
                return;
            }
            // The min is applied before CounterText, which also raises a negative length to 0.
            memo = CounterText(std::min(length, 100), start);
            setMemo = true;
        } else if (DBRadio->isChecked() && DBFieldCombo->currentIndex() >= 0) {
            // For example, a field named "Name" gives "{-Name-}".
            memo = QStringLiteral("{-") + DBFieldCombo->currentText() + QStringLiteral("-}");
            setMemo = true;
        }
        // Without a chosen field the text stays as it is and the other
        // properties still apply.
        if (setMemo && TextMemo->toPlainText() != memo) {
            // Keeps the memo's textChanged from running ApplyBtnClick again while the code is
            // being written into it.
            FlagGuard guard(m_frame->PropertyEditorUpdating);
            TextMemo->setPlainText(memo);
        }
        // The memo text, with CRLF line ends, becomes the first entry of the list; any further
        // entries are kept as they are.
        const QString line = MemoToLine(TextMemo->toPlainText());
        if (VarTextList.isEmpty())
            VarTextList << line;
        else
            VarTextList[0] = line;
    }
    w->ApplyProperties();
    // After the apply, the entered fields' texts count as shown, so typing them back to these
    // values marks nothing.
    rememberShownTexts();
    if (r && r->Kind == okText) {
        // Characters not yet told are passed in along with all the list's text, so a pending
        // report is not lost on the next change.
        m_unstorable = UnstorableCharacters({m_unstorable, VarTextList.join(QString())});
        // While the user types in the text box, the telling waits until the
        // box is left: a message must not break into the typing.
        if (!m_unstorable.isEmpty() && QApplication::focusWidget() != TextMemo)
            TellUnstorableCharacters();
    }
}

// Reports the pending characters once, when no mouse button is held, and then refills the editor.
void TPropertyEditor::TellUnstorableCharacters()
{
    if (m_unstorable.isEmpty())
        return;
    // A click that moved the focus is let finish first.
    if (QApplication::mouseButtons() != Qt::NoButton) {
        // Checks again every 50 ms until the button is released.
        QTimer::singleShot(50, this, &TPropertyEditor::TellUnstorableCharacters);
        return;
    }
    const QString characters = m_unstorable;
    // Cleared before the message opens, so a call that comes in while the message is up finds
    // nothing to tell.
    m_unstorable.clear();
    TellReplacedCharacters(this, characters, QStringLiteral("this design"));
    // Show the text as the design keeps it.
    if (TMDIChildForm* w = designWindow())
        w->FillPropertyEditor(false);
}

// Maps a watched object to the field that is tracked for it; the font size combo stands for its
// own line edit.
QWidget* TPropertyEditor::typingField(QObject* o) const
{
    // Checked before the list, which also holds the line edit, so the combo is what m_typingIn and
    // m_waitingField hold.
    if (o == TextFontSizeCombo->lineEdit())
        return TextFontSizeCombo;
    for (QWidget* field : m_typingFields)
        if (field == o)
            return field;
    return nullptr;
}

// Marks a field as holding a value to apply later, together with the window and object it was
// typed for.
void TPropertyEditor::waitFor(QWidget* field)
{
    TMDIChildForm* w = designWindow();
    const QList<ObjectControl*> sel = w ? w->SelectedObjects() : QList<ObjectControl*>();
    // Only a single selected object can have a value waiting.
    if (sel.size() != 1)
        return;
    m_waitingField = field;
    m_waitingWindow = w;
    m_waitingObject = sel.first();
}

// Called on each text change of a position, size or counter field.
void TPropertyEditor::enteredFieldEdited(QLineEdit* field)
{
    if (filling())
        return;
    // Left as it was shown, or typed back to it: nothing to apply, nothing
    // to ask.
    if (field->text() != m_shownTexts.value(field))
        waitFor(field);
    else if (m_waitingField == field)
        m_waitingField = nullptr;
}

// Stores the current text of every entered field as the text on show.
void TPropertyEditor::rememberShownTexts()
{
    for (const QLineEdit* field : m_enteredFields)
        m_shownTexts[field] = field->text();
}

// Applies a waiting value if the window and object it was typed for are still the ones shown.
void TPropertyEditor::finishTyping()
{
    // Cleared before ApplyBtnClick, which would otherwise put off the apply again for a locked
    // design.
    m_typingIn = nullptr;
    m_waitingField = nullptr;
    // Typed for an object no longer selected: it gives way to the object
    // now shown.
    TMDIChildForm* w = designWindow();
    // value(0) gives null when nothing is selected, which never matches the waiting object.
    if (!w || w != m_waitingWindow || w->SelectedObjects().value(0) != m_waitingObject)
        return;
    ApplyBtnClick();
}

// Finishes a value left waiting when the focus moved with a mouse click.
void TPropertyEditor::finishTypingAfterClick()
{
    // Nothing to do when no value waits or its field has the focus back.
    if (!m_waitingField || m_waitingField->hasFocus())
        return;
    // Checked again every 50 ms while a button is held or a modal window is open.
    if (QApplication::mouseButtons() != Qt::NoButton || QApplication::activeModalWidget()) {
        QTimer::singleShot(50, this, &TPropertyEditor::finishTypingAfterClick);
        return;
    }
    finishTyping();
}

// Tracks typing in the watched fields and reports unstorable characters when the memo loses the
// focus; it never consumes an event except a Return that completes a waiting value.
bool TPropertyEditor::eventFilter(QObject* watched, QEvent* event)
{
    // A typed value is complete on Return (in the text box Return is part
    // of the text) or when the focus leaves its field; not when the field's
    // own list drops down, nor when a dialog opens over it (the field gets
    // the focus back after it), nor when its window closes.
    if (QWidget* field = typingField(watched)) {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            // Return in a one-line field with a waiting value completes it and is consumed, so the
            // field and any default button never get it; with nothing waiting it passes on.
            if (field != TextMemo && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
                if (m_waitingField == field) {
                    finishTyping();
                    return true;
                }
            } else {
                // Any other key marks the field as being typed in, so an apply the key causes is
                // put off when the design needs a password.
                m_typingIn = field;
                // Whatever way the key's handling ends.
                QTimer::singleShot(0, this, [this] { m_typingIn = nullptr; });
            }
            break;
        }
        // Releasing the key ends the mark set on its press.
        case QEvent::KeyRelease: m_typingIn = nullptr; break;
        case QEvent::FocusOut:
            // Focus loss completes the value only for the waiting field, and not for a popup, a
            // hidden window or an open modal widget.
            if (m_waitingField != field || static_cast<QFocusEvent*>(event)->reason() == Qt::PopupFocusReason
                || !field->window()->isVisible() || QApplication::activeModalWidget())
                break;
            // A click on another control of the editor is let finish first
            // when the change is to ask for the password: the change the
            // click makes then asks, once, for both.
            if (QApplication::mouseButtons() != Qt::NoButton && isAncestorOf(QApplication::focusWidget())
                && m_frame->DesignNeedsPassword(true))
                QTimer::singleShot(50, this, &TPropertyEditor::finishTypingAfterClick);
            else
                finishTyping();
            break;
        default: break;
        }
    }
    if (watched == TextMemo && event->type() == QEvent::FocusOut && !m_unstorable.isEmpty())
        // After the click or key that moved the focus has done its work.
        QTimer::singleShot(0, this, &TPropertyEditor::TellUnstorableCharacters);
    // Every event goes on to its target.
    return QWidget::eventFilter(watched, event);
}

// Handles a click on any of the four text radios: it offers to link a DB file, guards the variable
// text list and updates the controls.
void TPropertyEditor::TextRadiosClick()
{
    TMDIChildForm* w = designWindow();
    if (!w)
        return;
    // While the guard holds, filling() is true, so the controls changed below apply nothing.
    FlagGuard guard(w->Updating);
    if (DBRadio->isChecked()) {
        // Loops while the DB field list is empty: the user is asked, a link is attempted and the
        // list is refilled from the frame with no field chosen. It stops when the user declines or
        // the link fails; a successful link that brings no fields asks again.
        while (DBFieldCombo->count() == 0) {
            if (Prompter::ask(this, QStringLiteral("There is currently no DB file linked to this design.\n\n"
                                                   "Would you like to link one now?"))
                != QMessageBox::Yes)
                break;
            const bool linked = w->LinkDBFile();
            {
                FlagGuard updating(m_frame->PropertyEditorUpdating);
                DBFieldCombo->clear();
                DBFieldCombo->addItems(m_frame->DataFieldNames);
                DBFieldCombo->setCurrentIndex(-1);
            }
            m_frame->UpdateMenus();
            if (!linked)
                break;
        }
        // Still no fields: back to single text. setChecked does not emit clicked, so this handler
        // does not run again.
        if (DBFieldCombo->count() == 0)
            SingleTextRadio->setChecked(true);
    } else if (VarTextList.size() > 1 && !VarTextRadio->isChecked()) {
        if (Prompter::ask(this, QStringLiteral("Unchecking the Variable Text option will erase all variable text "
                                               "items.\n\nAre your sure?"))
            == QMessageBox::Yes)
            VarTextList.clear();
        else
            VarTextRadio->setChecked(true);
    }
    enableTextControls();
    // The counter numbers are dropped when the counter is not the choice.
    if (!CounterRadio->isChecked()) {
        CounterLengthEdit->clear();
        CounterStartEdit->clear();
    }
    // Leaving the DB choice clears the chosen field under the frame's guard.
    if (!DBRadio->isChecked()) {
        FlagGuard updating(m_frame->PropertyEditorUpdating);
        DBFieldCombo->setCurrentIndex(-1);
    }
}

// Edits the variable text list in a dialog; on acceptance the memo shows the first line.
void TPropertyEditor::VarTextBtnClick()
{
    TMDIChildForm* w = designWindow();
    if (!w)
        return;
    // The dialog gets the options' custom texts.
    TVarTextForm form(m_frame, m_frame->Options.CustomTexts);
    form.SetLines(VarTextList);
    bool accepted = false;
    {
        FlagGuard guard(w->Updating);
        accepted = form.exec() == QDialog::Accepted;
        if (accepted) {
            VarTextList = form.Lines();
            TextMemo->setPlainText(LineToMemo(VarTextList.value(0)));
        }
    }
    // The dialog may have let another design window become active; the new text applies only to
    // the window it was edited for.
    if (accepted && designWindow() == w)
        ApplyBtnClick();
}

// Replaces the memo with a custom text picked by the user, then applies it to the same design
// window.
void TPropertyEditor::PickTextBtnClick()
{
    TMDIChildForm* w = designWindow();
    if (!w)
        return;
    QString text;
    bool picked = false;
    {
        FlagGuard guard(w->Updating);
        picked = PickCustomText(m_frame, m_frame->Options.CustomTexts, &text);
        if (picked)
            TextMemo->setPlainText(text);
    }
    // As with the list dialog, the text applies only if the same window is still active.
    if (picked && designWindow() == w)
        ApplyBtnClick();
}

// Puts one chosen character, decoded through the code page, into the memo with the font the
// character came from.
void TPropertyEditor::SymbolBtnClick()
{
    TChooseSymbolForm form(m_frame);
    // Without a character chosen the text stays as it is.
    if (form.exec() != QDialog::Accepted || form.ChosenCharacter() == 0)
        return;
    {
        // Selecting the font under the guard keeps its change from applying on its own.
        FlagGuard updating(m_frame->PropertyEditorUpdating);
        TextFontCombo->SelectFont(form.ChosenFont());
    }
    // The memo's change applies the font and the character together.
    TextMemo->setPlainText(codepage::decode(QByteArray(1, char(form.ChosenCharacter()))));
}

// Shows the parameter controls for the chosen style, then applies.
void TPropertyEditor::TextStyleComboChange()
{
    ShowTextStyleParams(TextStyleCombo, TextParam1Combo, TextParam1Label, TextParam2Combo, TextParam2Label,
                        TextParam3Combo, TextParam3Label, 0, -1);
    ApplyBtnClick();
}

// Justification is offered only while the rotation text is exactly "0": "90" hides it, and so does
// "00".
void TPropertyEditor::TextRotationEditChange()
{
    // The compare is on the text, not on its number value.
    TextJustifyRadioGroup->setVisible(TextRotationEdit->text() == QStringLiteral("0"));
    ApplyBtnClick();
}

// Any style other than Normal (index 0) shows the background colour and its label.
void TPropertyEditor::ShapeStyleRadioGroupClick()
{
    // Index 0 is the first button of the Style group, Normal.
    const bool fill = ShapeStyleRadioGroup->ItemIndex() != 0;
    ShapeColorBGCombo->setVisible(fill);
    ShapeColorBGLabel->setVisible(fill);
    ApplyBtnClick();
}

// The design window runs the font choice for its text.
void TPropertyEditor::FontBtnClick()
{
    if (TMDIChildForm* w = designWindow())
        w->ChooseTextFont();
}

// Menus are updated only when the window reports that the picture changed.
void TPropertyEditor::GraphicPictureBtnClick()
{
    if (TMDIChildForm* w = designWindow())
        if (w->ChangeGraphicPicture())
            m_frame->UpdateMenus();
}
