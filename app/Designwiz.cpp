/*
 * Runs the design wizard, a stack of pages walked with Next and Back: the choice of what to do, a
 * template, a background, one entry page chosen by the template's kind, and the finish page. The
 * wizard writes the choice, the template path, the entered texts and the background into the
 * DesignWizardData it is given. Categories and templates come from "Template/Standard" or
 * "Template/A4" below the given or program folder, and backgrounds come from "Background/". List
 * changes, picks and Update go through UpdateBtnClick, which rebuilds the texts and calls
 * rebuildPreview. rebuildPreview fills the template into a Card on PreviewCardPanel and reads the
 * template kind that routes Next. Without data, Next and Update do nothing.
 */
#include "Designwiz.h"

#include "Help.h"
#include "Card.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Main.h"
#include "Objects.h"
#include "Objpaint.h"
#include "Pdb.h"
#include "Picture.h"
#include "Pickpic.h"

#include <QButtonGroup>
#include <QCollator>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QHash>
#include <QItemSelectionModel>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <exception>

namespace {

// The form's fixed geometry: the pages on the left, the preview area right
// of them, the buttons under both. These suit a small desktop font; a larger
// one grows the pages and the buttons to what their contents need.
constexpr int kFormWidth = 740;
constexpr int kFormHeight = 450;
const QRect kPagesRect(10, 10, 380, 380);
constexpr int kTitleHeight = 24;
constexpr int kPagesTop = 28; // below the pages' rectangle's top, under the title
constexpr QSize kButtonSize(84, 28);

// Sorted as a list box sorts: case-insensitive, numbers by value.
void sortNames(QStringList& names)
{
    // Numeric mode orders "Card2" before "Card10", and case-insensitivity puts "apple" next to
    // "Apple".
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    // std::sort is not stable, so names the collator treats as equal may come out in either order.
    std::sort(names.begin(), names.end(), [&collator](const QString& a, const QString& b) {
        return collator.compare(a, b) < 0;
    });
}

// Memo texts keep their line breaks as CR LF.
QString memoText(const QPlainTextEdit* memo)
{
    // QPlainTextEdit separates lines with '\n'; each becomes CR LF, so "a\nb" is returned as
    // "a\r\nb".
    QString text = memo->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    return text;
}

void setMemoText(QPlainTextEdit* memo, QString text)
{
    // Only CR LF pairs are turned back into '\n'; a lone CR stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    memo->setPlainText(text);
}

QLabel* note(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setWordWrap(true);
    return label;
}

// autoDefault is off so that a focused button does not take Enter; Enter goes to Next, the one
// default button.
QPushButton* button(const QString& caption, const QString& name, QWidget* parent)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// Pages join the stack in creation order; navigation goes by widget, not by index.
QWidget* page(const QString& name, QStackedWidget* pages)
{
    auto* w = new QWidget(pages);
    w->setObjectName(name);
    pages->addWidget(w);
    return w;
}

} // namespace

// An empty folder falls back to ProgramFolder(); a trailing slash is added so "Template/" and
// "Background/" can be appended directly.
TDesignWizardForm::TDesignWizardForm(QWidget* owner, DesignWizardData* data, bool metric, const QString& folder,
                                     bool reduceColor)
    : QDialog(owner), m_data(data), m_folder(folder.isEmpty() ? ProgramFolder() : folder), m_reduceColor(reduceColor)
{
    if (!m_folder.endsWith(QLatin1Char('/')))
        m_folder += QLatin1Char('/');
    setObjectName(QStringLiteral("DesignWizardForm"));
    setWindowTitle(QStringLiteral("Design Wizard"));
    // Pads the caller's texts to TextCount so every index exists before the first update; a longer
    // list is left as it is.
    if (m_data && m_data->Texts.size() < DesignWizardData::TextCount)
        m_data->Texts.resize(DesignWizardData::TextCount);
    buildControls();
    // Metric units preselect the A4 layout (id 1); otherwise Standard (id 0) is checked.
    LayoutButtons->button(metric ? 1 : 0)->setChecked(true);
    // Must follow buildControls: filling the backgrounds needs BackgroundList and the normalised
    // folder.
    FormCreate();
}

// The preview card's object controls are destroyed here, before QDialog deletes its children,
// PreviewCardPanel among them.
TDesignWizardForm::~TDesignWizardForm() { freePreview(); }

// Sizes the form to the designed geometry, grown by whatever the current font makes the pages and
// buttons need, then places the title, the pages and the four buttons.
void TDesignWizardForm::placeControls()
{
    // What the pages and the buttons need in the current font, at least the
    // designed sizes.
    const QSize designedPages = kPagesRect.size() - QSize(0, kPagesTop);
    QSize pages = designedPages;
    for (int i = 0; i < Pages->count(); ++i)
        pages = pages.expandedTo(Pages->widget(i)->minimumSizeHint());
    QSize button = kButtonSize;
    const QList<QPushButton*> buttons{HelpBtn, CancelBtn, NextBtn, BackBtn};
    for (QPushButton* b : buttons) {
        // Next reads "Finish" on the last page.
        button = button.expandedTo(b->sizeHint());
        // The width also fits "Finish" plus 12 pixels, so relabelling Next on the last page needs
        // no new layout.
        button.setWidth(std::max(button.width(),
                                 b->fontMetrics().horizontalAdvance(QStringLiteral("Finish")) + 12));
    }
    const int grownWidth = pages.width() - designedPages.width();
    // Growth over the designed sizes. For example, pages needing 420x360 against the designed
    // 380x352 grow the form by 40 in width and by 8 in height, plus any growth of the button
    // height.
    const int grownHeight = pages.height() - designedPages.height() + button.height() - kButtonSize.height();
    // The form is also never narrower than the four buttons with 6-pixel gaps and a 20-pixel
    // margin; at 84 pixels that is 380, so the designed 740 wins.
    const int width = std::max(kFormWidth + grownWidth, int(buttons.size()) * (button.width() + 6) + 20);
    const int height = kFormHeight + grownHeight;
    setFixedSize(width, height);

    TitleLabel->setGeometry(kPagesRect.left(), kPagesRect.top(), pages.width(),
                            std::max(kTitleHeight, TitleLabel->sizeHint().height()));
    Pages->setGeometry(QRect(kPagesRect.topLeft() + QPoint(0, kPagesTop), pages));
    // Buttons are placed right to left in list order: Help, Cancel, Next, Back. At 740x450 with
    // 84x28 buttons they sit at x = 640, 550, 460 and 370, and y = 410.
    int x = width - 10;
    for (QPushButton* b : buttons) {
        x -= button.width() + 6;
        b->setGeometry(x, height - 12 - button.height(), button.width(), button.height());
    }
}

// Creates every page, the buttons and the hidden preview panel, then wires the signals and opens
// the first page.
void TDesignWizardForm::buildControls()
{
    TitleLabel = new QLabel(this);
    TitleLabel->setObjectName(QStringLiteral("TitleLabel"));
    QFont titleFont = TitleLabel->font();
    titleFont.setBold(true);
    TitleLabel->setFont(titleFont);

    Pages = new QStackedWidget(this);
    Pages->setObjectName(QStringLiteral("Pages"));

    // STEP 1.
    OptionSheet = page(QStringLiteral("OptionSheet"), Pages);
    {
        auto* v = new QVBoxLayout(OptionSheet);
        OptionRadioGroup = new QGroupBox(QStringLiteral("What do you want to do?"), OptionSheet);
        OptionRadioGroup->setObjectName(QStringLiteral("OptionRadioGroup"));
        auto* ov = new QVBoxLayout(OptionRadioGroup);
        // The ids 0, 1 and 2 are the values stored in the data's Choice: from a template, a layout
        // from scratch, or an existing file.
        OptionButtons = new QButtonGroup(this);
        const QStringList options{QStringLiteral("Create a Design from a Template"),
                                  QStringLiteral("Pick a Layout and Create a Design from Scratch"),
                                  QStringLiteral("Open an Existing File")};
        for (int i = 0; i < options.size(); ++i) {
            auto* r = new QRadioButton(options.at(i), OptionRadioGroup);
            OptionButtons->addButton(r, i);
            ov->addWidget(r);
        }
        OptionButtons->button(0)->setChecked(true);
        v->addWidget(OptionRadioGroup);
        LayoutRadioGroup = new QGroupBox(QStringLiteral("Layout Type"), OptionSheet);
        LayoutRadioGroup->setObjectName(QStringLiteral("LayoutRadioGroup"));
        auto* lv = new QVBoxLayout(LayoutRadioGroup);
        // Id 1 makes fillCategories read "Template/A4"; id 0 reads "Template/Standard".
        LayoutButtons = new QButtonGroup(this);
        for (int i = 0; i < 2; ++i) {
            auto* r = new QRadioButton(i == 0 ? QStringLiteral("Standard") : QStringLiteral("A4"), LayoutRadioGroup);
            LayoutButtons->addButton(r, i);
            lv->addWidget(r);
        }
        v->addWidget(LayoutRadioGroup);
        v->addStretch(1);
    }

    // STEP 2.
    TemplateSheet = page(QStringLiteral("TemplateSheet"), Pages);
    {
        auto* v = new QVBoxLayout(TemplateSheet);
        v->addWidget(new QLabel(QStringLiteral("Category:"), TemplateSheet));
        CategoryCombo = new QComboBox(TemplateSheet);
        CategoryCombo->setObjectName(QStringLiteral("CategoryCombo"));
        v->addWidget(CategoryCombo);
        v->addWidget(new QLabel(QStringLiteral("Template:"), TemplateSheet));
        TemplateList = new QListWidget(TemplateSheet);
        TemplateList->setObjectName(QStringLiteral("TemplateList"));
        v->addWidget(TemplateList, 1);
        v->addWidget(note(QStringLiteral("Most templates listed should be used with a background, which you can "
                                         "select by clicking the Next button below."),
                          TemplateSheet));
    }

    // STEP 3.
    BackgroundSheet = page(QStringLiteral("BackgroundSheet"), Pages);
    {
        auto* v = new QVBoxLayout(BackgroundSheet);
        BackgroundList = new QListWidget(BackgroundSheet);
        BackgroundList->setObjectName(QStringLiteral("BackgroundList"));
        v->addWidget(BackgroundList, 1);
        auto* row = new QHBoxLayout;
        BackgroundBtn = button(QStringLiteral("&Select  Background"), QStringLiteral("BackgroundBtn"), BackgroundSheet);
        NoBackgroundBtn = button(QStringLiteral("&Clear Background"), QStringLiteral("NoBackgroundBtn"),
                                 BackgroundSheet);
        row->addWidget(BackgroundBtn);
        row->addWidget(NoBackgroundBtn);
        v->addLayout(row);
        v->addWidget(note(QStringLiteral("If you don't want a background just click the Next button."),
                          BackgroundSheet));
    }

    // STEP 4: addresses.
    AddressSheet = page(QStringLiteral("AddressSheet"), Pages);
    {
        auto* v = new QVBoxLayout(AddressSheet);
        // Builds one captioned memo with a Pick button; showPage shows or hides each of the two
        // panels by the template kind.
        const auto addressPanel = [this, v](const QString& caption, const QString& name, QPlainTextEdit*& memo,
                                            QPushButton*& pick, const QString& memoName, const QString& pickName) {
            auto* panel = new QWidget(AddressSheet);
            panel->setObjectName(name);
            auto* g = new QGridLayout(panel);
            g->setContentsMargins(0, 0, 0, 0);
            g->addWidget(new QLabel(caption, panel), 0, 0);
            memo = new QPlainTextEdit(panel);
            memo->setObjectName(memoName);
            // Tab moves to the next control instead of typing a tab into the address.
            memo->setTabChangesFocus(true);
            g->addWidget(memo, 1, 0);
            pick = button(QStringLiteral("Pick"), pickName, panel);
            g->addWidget(pick, 1, 1, Qt::AlignTop);
            v->addWidget(panel, 1);
            return panel;
        };
        AddressPanel = addressPanel(QStringLiteral("Address:"), QStringLiteral("AddressPanel"), AddressMemo,
                                    GetAddressBtn, QStringLiteral("AddressMemo"), QStringLiteral("GetAddressBtn"));
        RetAddressPanel = addressPanel(QStringLiteral("Return Address:"), QStringLiteral("RetAddressPanel"),
                                       RetAddressMemo, GetRetAddressBtn, QStringLiteral("RetAddressMemo"),
                                       QStringLiteral("GetRetAddressBtn"));
        UpdateBtn = button(QStringLiteral("&Update"), QStringLiteral("UpdateBtn"), AddressSheet);
        v->addWidget(UpdateBtn, 0, Qt::AlignLeft);
    }

    // STEP 4: business card.
    CardSheet = page(QStringLiteral("CardSheet"), Pages);
    {
        auto* g = new QGridLayout(CardSheet);
        g->setVerticalSpacing(3);
        int row = 0;
        // The row counter is shared by both helpers, so each field takes the next grid row and
        // spans columns 1 to 3.
        const auto edit = [this, g, &row](const QString& caption, const QString& name) {
            auto* e = new QLineEdit(CardSheet);
            e->setObjectName(name);
            g->addWidget(new QLabel(caption, CardSheet), row, 0);
            g->addWidget(e, row++, 1, 1, 3);
            return e;
        };
        const auto memo = [this, g, &row](const QString& caption, const QString& name, int lines) {
            auto* m = new QPlainTextEdit(CardSheet);
            m->setObjectName(name);
            m->setTabChangesFocus(true);
            // The height is lines times line spacing plus 10; one-line memos also drop their
            // vertical scroll bar.
            m->setFixedHeight(m->fontMetrics().lineSpacing() * lines + 10);
            if (lines == 1)
                m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
            g->addWidget(new QLabel(caption, CardSheet), row, 0, Qt::AlignTop);
            g->addWidget(m, row++, 1, 1, 3);
            return m;
        };
        CardNameEdit = edit(QStringLiteral("Name:"), QStringLiteral("CardNameEdit"));
        CardCompanyEdit = edit(QStringLiteral("Company:"), QStringLiteral("CardCompanyEdit"));
        CardTitleEdit = edit(QStringLiteral("Title:"), QStringLiteral("CardTitleEdit"));
        CardAddressMemo = memo(QStringLiteral("Address:"), QStringLiteral("CardAddressMemo"), 3);
        CardPhoneEdit = edit(QStringLiteral("Phone:"), QStringLiteral("CardPhoneEdit"));
        CardFaxEdit = edit(QStringLiteral("FAX:"), QStringLiteral("CardFaxEdit"));
        CardEmailEdit = edit(QStringLiteral("Email:"), QStringLiteral("CardEmailEdit"));
        CardUser1Memo = memo(QStringLiteral("User 1:"), QStringLiteral("CardUser1Memo"), 1);
        CardUser2Memo = memo(QStringLiteral("User 2:"), QStringLiteral("CardUser2Memo"), 1);
        CardUser3Memo = memo(QStringLiteral("User 3:"), QStringLiteral("CardUser3Memo"), 1);
        CardUser4Memo = memo(QStringLiteral("User 4:"), QStringLiteral("CardUser4Memo"), 1);
        GetCardDataBtn = button(QStringLiteral("&Pick"), QStringLiteral("GetCardDataBtn"), CardSheet);
        ClearCardBtn = button(QStringLiteral("&Clear"), QStringLiteral("ClearCardBtn"), CardSheet);
        Update2Btn = button(QStringLiteral("&Update"), QStringLiteral("Update2Btn"), CardSheet);
        // The three buttons go on the row after the last field, one per column.
        g->addWidget(GetCardDataBtn, row, 1);
        g->addWidget(ClearCardBtn, row, 2);
        g->addWidget(Update2Btn, row, 3);
    }

    // STEP 4: greeting card.
    GreetingSheet = page(QStringLiteral("GreetingSheet"), Pages);
    {
        auto* v = new QVBoxLayout(GreetingSheet);
        const auto nameRow = [this, v](const QString& caption, QLineEdit*& edit, QPushButton*& pick,
                                       const QString& editName, const QString& pickName) {
            v->addWidget(note(caption, GreetingSheet));
            auto* row = new QHBoxLayout;
            edit = new QLineEdit(GreetingSheet);
            edit->setObjectName(editName);
            pick = button(QStringLiteral("Pick"), pickName, GreetingSheet);
            row->addWidget(edit, 1);
            row->addWidget(pick);
            v->addLayout(row);
        };
        nameRow(QStringLiteral("Enter the first name of the person the card is to:"), ToNameEdit, GetToNameBtn,
                QStringLiteral("ToNameEdit"), QStringLiteral("GetToNameBtn"));
        nameRow(QStringLiteral("Enter the first name of the person the card is from:"), FromNameEdit, GetFromNameBtn,
                QStringLiteral("FromNameEdit"), QStringLiteral("GetFromNameBtn"));
        Update3Btn = button(QStringLiteral("&Update"), QStringLiteral("Update3Btn"), GreetingSheet);
        v->addWidget(Update3Btn, 0, Qt::AlignLeft);
        v->addStretch(1);
    }

    // The last page.
    FinishSheet = page(QStringLiteral("FinishSheet"), Pages);
    {
        auto* v = new QVBoxLayout(FinishSheet);
        for (const char* text :
             {"Review the preview to the right and click the Back button to make changes or click the Finish button "
              "to create the design.",
              "Once your design is created you can modify it by moving objects around, changing colors and "
              "changing/adding text, graphics and shapes, just like you were creating a design from scratch.",
              "If you want to print your design on a paper stock with a different layout,  you can use the Switch To "
              "Different Layout command on the File menu to choose a layout that matches your paper stock."})
            v->addWidget(note(QString::fromLatin1(text), FinishSheet));
        v->addStretch(1);
    }

    // The buttons.
    BackBtn = button(QStringLiteral("&Back"), QStringLiteral("BackBtn"), this);
    NextBtn = button(QStringLiteral("&Next"), QStringLiteral("NextBtn"), this);
    // Next is the only default button, so Enter advances the wizard.
    NextBtn->setDefault(true);
    CancelBtn = button(QStringLiteral("Cancel"), QStringLiteral("CancelBtn"), this);
    HelpBtn = button(QStringLiteral("Help"), QStringLiteral("HelpBtn"), this);
    help::SetHelpContext(this, help::DesignWizard, HelpBtn);
    // Must run after every page and button exists, since it measures them all.
    placeControls();

    // The preview: white, framed, without grid or margins; hidden until a
    // template is shown.
    PreviewCardPanel = new TGridPanel(this);
    PreviewCardPanel->setObjectName(QStringLiteral("PreviewCardPanel"));
    PreviewCardPanel->SetColor(gdi::clWhite);
    PreviewCardPanel->SetBevelOuter(TGridPanel::bvNone);
    PreviewCardPanel->SetBorderStyle(TGridPanel::bsSingle);
    PreviewCardPanel->SetShowGrid(false);
    PreviewCardPanel->SetShowMargins(false);
    PreviewCardPanel->hide();

    // The choice is the data's as soon as it is made, so a wizard cancelled
    // on a blank design still leads the caller to the layouts.
    connect(OptionButtons, &QButtonGroup::idClicked, this, [this](int id) {
        if (m_data)
            m_data->Choice = id;
    });
    connect(NextBtn, &QPushButton::clicked, this, [this] { NextBtnClick(); });
    connect(BackBtn, &QPushButton::clicked, this, [this] { BackBtnClick(); });
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(CategoryCombo, &QComboBox::currentIndexChanged, this, [this] { CategoryComboChange(); });
    // fillTemplates blocks this signal while it refills the list and calls UpdateBtnClick itself
    // afterwards, so the preview is built once per refill.
    connect(TemplateList, &QListWidget::currentRowChanged, this, [this] { TemplateListClick(); });
    // The chosen row, not the current one: a list that takes the focus gets
    // a current row without the user choosing a background.
    connect(BackgroundList, &QListWidget::itemSelectionChanged, this, [this] { BackgroundListClick(); });
    connect(BackgroundBtn, &QPushButton::clicked, this, [this] { BackgroundBtnClick(); });
    connect(NoBackgroundBtn, &QPushButton::clicked, this, [this] { NoBackgroundBtnClick(); });
    connect(GetAddressBtn, &QPushButton::clicked, this, [this] { GetAddressBtnClick(); });
    connect(GetRetAddressBtn, &QPushButton::clicked, this, [this] { GetRetAddressBtnClick(); });
    connect(GetCardDataBtn, &QPushButton::clicked, this, [this] { GetCardDataBtnClick(); });
    connect(ClearCardBtn, &QPushButton::clicked, this, [this] { ClearCardBtnClick(); });
    connect(GetToNameBtn, &QPushButton::clicked, this, [this] { GetToNameBtnClick(); });
    connect(GetFromNameBtn, &QPushButton::clicked, this, [this] { GetFromNameBtnClick(); });
    // All three Update buttons share one handler, which reads every entry page.
    for (QPushButton* b : {UpdateBtn, Update2Btn, Update3Btn})
        connect(b, &QPushButton::clicked, this, [this] { UpdateBtnClick(); });

    // Starts on step 1, where showPage disables Back.
    showPage(OptionSheet);
}

void TDesignWizardForm::FormCreate() { fillBackgrounds(); }

void TDesignWizardForm::showPage(QWidget* p)
{
    Pages->setCurrentWidget(p);
    // Titles are looked up by the page's object name; a page not listed gets an empty title.
    static const QHash<QString, QString> titles{
        {QStringLiteral("OptionSheet"), QStringLiteral("STEP 1: Choose What to Do")},
        {QStringLiteral("TemplateSheet"), QStringLiteral("STEP 2: Choose a Template")},
        {QStringLiteral("BackgroundSheet"), QStringLiteral("STEP 3: Select a Background")},
        {QStringLiteral("AddressSheet"), QStringLiteral("STEP 4: Enter Address Information")},
        {QStringLiteral("CardSheet"), QStringLiteral("STEP 4: Enter Business Card Information")},
        {QStringLiteral("GreetingSheet"), QStringLiteral("STEP 4: Enter Greeting Card Information")},
        {QStringLiteral("FinishSheet"), QStringLiteral("Congratulations...  Your Design is Complete!")},
    };
    TitleLabel->setText(titles.value(p->objectName()));
    const int kind = m_data ? m_data->Kind : 0;
    if (p == AddressSheet) {
        // Kind 1 shows the address only, kind 2 the return address only, kind 3 both; focus goes
        // to the return memo for kind 2, otherwise to the address memo.
        AddressPanel->setVisible(kind == 1 || kind == 3);
        RetAddressPanel->setVisible(kind == 2 || kind == 3);
        (kind == 2 ? RetAddressMemo : AddressMemo)->setFocus();
    } else if (p == TemplateSheet) {
        CategoryCombo->setFocus();
    } else if (p == CardSheet) {
        CardNameEdit->setFocus();
    } else if (p == GreetingSheet) {
        ToNameEdit->setFocus();
    }
    BackBtn->setEnabled(p != OptionSheet);
}

// ---------------------------------------------------------------------------
// Next and Back

void TDesignWizardForm::NextBtnClick()
{
    // Without data Next does nothing, so the dialog can only be cancelled.
    if (!m_data)
        return;
    QWidget* on = Pages->currentWidget();
    const int kind = m_data->Kind;
    if (on == OptionSheet) {
        // Choices 1 and 2 end the wizard at once, with no template file in the data.
        const int choice = OptionButtons->checkedId();
        if (choice == 0) {
            fillCategories();
            showPage(TemplateSheet);
        } else {
            m_data->TemplateFile.clear();
            m_data->Choice = choice;
            accept();
            return;
        }
    } else if (on == TemplateSheet) {
        // The template page advances only while a template is selected.
        if (TemplateList->currentRow() >= 0)
            showPage(BackgroundSheet);
    } else if (on == BackgroundSheet) {
        // Each kind goes to its entry page; a template of no known kind has
        // no texts to enter and goes straight to the end.
        if (kind >= 1 && kind <= 3) {
            showPage(AddressSheet);
        } else if (kind == 4) {
            showPage(CardSheet);
        } else if (kind == 5) {
            showPage(GreetingSheet);
        } else {
            showPage(FinishSheet);
            NextBtn->setText(QStringLiteral("&Finish"));
            // A kind with no entry page leaves no texts: the list is reset to TextCount empty
            // strings.
            m_data->Texts = QStringList(DesignWizardData::TextCount, QString());
        }
    } else if (on == AddressSheet || on == CardSheet || on == GreetingSheet) {
        // The latest entries are stored, and the preview rebuilt, before the finish page shows.
        if (TemplateList->currentRow() >= 0) {
            UpdateBtnClick();
            showPage(FinishSheet);
            NextBtn->setText(QStringLiteral("&Finish"));
        }
    } else if (on == FinishSheet) {
        // The background is kept only when one was chosen and the panel still holds a picture;
        // otherwise the data's background is cleared.
        if (m_background && !PreviewCardPanel->Background().isEmpty())
            m_data->Background = PreviewCardPanel->Background();
        else
            m_data->Background.reset();
        // Choice 0 tells the caller to create the design from the template.
        m_data->Choice = 0;
        accept();
        return;
    }
    BackBtn->setEnabled(Pages->currentWidget() != OptionSheet);
}

void TDesignWizardForm::BackBtnClick()
{
    // Back always restores "Next", since only the finish page shows "Finish".
    NextBtn->setText(QStringLiteral("&Next"));
    QWidget* on = Pages->currentWidget();
    const int kind = m_data ? m_data->Kind : 0;
    // Mirrors Next's routing: the finish page returns to the kind's entry page, or to the
    // backgrounds when the kind has none.
    if (on == FinishSheet) {
        if (kind >= 1 && kind <= 3)
            showPage(AddressSheet);
        else if (kind == 4)
            showPage(CardSheet);
        else if (kind == 5)
            showPage(GreetingSheet);
        else
            showPage(BackgroundSheet);
    } else if (on == AddressSheet || on == CardSheet || on == GreetingSheet) {
        showPage(BackgroundSheet);
    } else if (on == BackgroundSheet) {
        showPage(TemplateSheet);
    } else if (on == TemplateSheet) {
        showPage(OptionSheet);
    }
    BackBtn->setEnabled(Pages->currentWidget() != OptionSheet);
}

// ---------------------------------------------------------------------------
// Categories, templates and backgrounds

void TDesignWizardForm::fillCategories()
{
    // The root has no trailing slash; fillTemplates and UpdateBtnClick add '/' before the
    // category.
    m_templateRoot = m_folder + QStringLiteral("Template/")
                     + (LayoutButtons->checkedId() == 1 ? QStringLiteral("A4") : QStringLiteral("Standard"));
    // Blocked so that clearing and refilling do not call CategoryComboChange; fillTemplates runs
    // once, explicitly, at the end.
    const QSignalBlocker block(CategoryCombo);
    CategoryCombo->clear();
    QStringList names;
    // Folders whose names end in a dot and three characters are skipped: "Holiday" is listed,
    // "Cards.bak" is not, and dot-named folders are skipped as well.
    static const QRegularExpression withExtension(QStringLiteral("\\..{3}$"));
    for (const QString& name : QDir(m_templateRoot).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (!name.startsWith(QLatin1Char('.')) && !withExtension.match(name).hasMatch())
            names << name;
    sortNames(names);
    CategoryCombo->addItems(names);
    // The first category is selected, or none when the folder has no categories.
    CategoryCombo->setCurrentIndex(names.isEmpty() ? -1 : 0);
    fillTemplates();
}

void TDesignWizardForm::CategoryComboChange() { fillTemplates(); }

// Lists the category's ".cct" files by name without the extension, selects the first, and
// refreshes the preview. With no category the list stays empty, so UpdateBtnClick clears the
// template file.
void TDesignWizardForm::fillTemplates()
{
    {
        const QSignalBlocker block(TemplateList);
        TemplateList->clear();
        if (CategoryCombo->currentIndex() >= 0) {
            QStringList names;
            const QDir dir(m_templateRoot + QLatin1Char('/') + CategoryCombo->currentText());
            for (const QFileInfo& f : dir.entryInfoList({QStringLiteral("*.cct")}, QDir::Files))
                names << f.fileName().chopped(4);
            sortNames(names);
            TemplateList->addItems(names);
            // The row is set while signals are blocked, so TemplateListClick does not run; the
            // UpdateBtnClick below covers it.
            if (!names.isEmpty())
                TemplateList->setCurrentRow(0);
        }
    }
    UpdateBtnClick();
}

void TDesignWizardForm::TemplateListClick() { UpdateBtnClick(); }

// Lists files in "Background/" whose extension has one to three characters: "sky.bmp" is kept,
// while "sky.jpeg" and ".bmp" are not.
void TDesignWizardForm::fillBackgrounds()
{
    m_backgroundFolder = m_folder + QStringLiteral("Background/");
    const QSignalBlocker block(BackgroundList);
    BackgroundList->clear();
    QStringList names;
    for (const QFileInfo& f : QDir(m_backgroundFolder).entryInfoList(QDir::Files)) {
        const QString suffix = f.suffix();
        const QString name = f.fileName();
        // Files named with an extension of up to three characters.
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot > 0 && suffix.size() <= 3 && !suffix.isEmpty())
            names << name;
    }
    sortNames(names);
    BackgroundList->addItems(names);
    // Cleared while signals are blocked, so the wizard starts with no background chosen and
    // BackgroundListClick does not run.
    BackgroundList->selectionModel()->clear();
}

// rebuildPreview and the finish step read this flag to decide whether the panel's picture counts
// as a chosen background.
void TDesignWizardForm::updateBackgroundFlag() { m_background = !PreviewCardPanel->Background().isEmpty(); }

void TDesignWizardForm::BackgroundListClick()
{
    // The selected item, not the current one; an empty selection clears the picture.
    const QList<QListWidgetItem*> chosen = BackgroundList->selectedItems();
    if (!chosen.isEmpty())
        PreviewCardPanel->SetBackImage(GraphicLoader(m_backgroundFolder + chosen.first()->text(), m_reduceColor));
    else
        PreviewCardPanel->SetBackImage(Graphic());
    PreviewCardPanel->update();
    updateBackgroundFlag();
}

void TDesignWizardForm::BackgroundBtnClick()
{
    // The picker opens on the background folder, showing the current picture. When the
    // ExecPickPicture hook is set it runs the form instead of exec().
    TPickPicForm form(this, true, m_reduceColor, m_folder + QStringLiteral("Background"));
    form.SetPicture(PreviewCardPanel->Background());
    const bool ok = ExecPickPicture ? ExecPickPicture(form) : form.exec() == QDialog::Accepted;
    if (ok) {
        PreviewCardPanel->SetBackImage(form.Picture());
        PreviewCardPanel->update();
    }
    // Refreshed even after a cancelled pick, which leaves the picture as it was.
    updateBackgroundFlag();
}

void TDesignWizardForm::NoBackgroundBtnClick()
{
    {
        // Blocked so that BackgroundListClick does not run; the picture is cleared directly below.
        const QSignalBlocker block(BackgroundList);
        BackgroundList->selectionModel()->clear();
    }
    PreviewCardPanel->SetBackImage(Graphic());
    PreviewCardPanel->update();
    updateBackgroundFlag();
}

// ---------------------------------------------------------------------------
// Picks from the personal database

bool TDesignWizardForm::pickPerson(const std::function<void(TPDBForm& form)>& take)
{
    // The form lives in its own scope, so it is closed and destroyed before UpdateBtnClick
    // rebuilds the preview. take runs only on acceptance, and the result tells whether the pick
    // was accepted.
    bool ok = false;
    {
        TPDBForm form(this, m_folder);
        ok = ExecPersonalDatabase ? ExecPersonalDatabase(form) : form.exec() == QDialog::Accepted;
        if (ok)
            take(form);
    }
    if (ok)
        UpdateBtnClick();
    return ok;
}

namespace {

QString fullName(TPDBForm& form)
{
    // The space is always added: a first name "Ann" with an empty last name gives "Ann ".
    return form.FieldText(QStringLiteral("FNAME")) + QLatin1Char(' ') + form.FieldText(QStringLiteral("LNAME"));
}

} // namespace

void TDesignWizardForm::GetAddressBtnClick()
{
    pickPerson([this](TPDBForm& form) {
        // The name becomes the first line and the address follows after CR LF; setMemoText turns
        // CR LF into the editor's line breaks.
        setMemoText(AddressMemo, fullName(form) + QStringLiteral("\r\n") + form.FieldText(QStringLiteral("ADDRESS")));
    });
}

void TDesignWizardForm::GetRetAddressBtnClick()
{
    pickPerson([this](TPDBForm& form) {
        setMemoText(RetAddressMemo,
                    fullName(form) + QStringLiteral("\r\n") + form.FieldText(QStringLiteral("RETADDRESS")));
    });
}

void TDesignWizardForm::GetCardDataBtnClick()
{
    pickPerson([this](TPDBForm& form) {
        CardNameEdit->setText(fullName(form));
        CardCompanyEdit->setText(form.FieldText(QStringLiteral("COMPANY")));
        CardTitleEdit->setText(form.FieldText(QStringLiteral("TITLE")));
        setMemoText(CardAddressMemo, form.FieldText(QStringLiteral("ADDRESS")));
        CardPhoneEdit->setText(form.FieldText(QStringLiteral("PHONE")));
        CardFaxEdit->setText(form.FieldText(QStringLiteral("FAX")));
        CardEmailEdit->setText(form.FieldText(QStringLiteral("EMAIL")));
        setMemoText(CardUser1Memo, form.FieldText(QStringLiteral("USER1")));
        setMemoText(CardUser2Memo, form.FieldText(QStringLiteral("USER2")));
        setMemoText(CardUser3Memo, form.FieldText(QStringLiteral("USER3")));
        setMemoText(CardUser4Memo, form.FieldText(QStringLiteral("USER4")));
    });
}

void TDesignWizardForm::ClearCardBtnClick()
{
    for (QLineEdit* e : {CardNameEdit, CardCompanyEdit, CardTitleEdit, CardPhoneEdit, CardFaxEdit, CardEmailEdit})
        e->clear();
    for (QPlainTextEdit* m : {CardAddressMemo, CardUser1Memo, CardUser2Memo, CardUser3Memo, CardUser4Memo})
        m->clear();
    // The preview is rebuilt so that it shows the emptied fields.
    UpdateBtnClick();
}

void TDesignWizardForm::GetToNameBtnClick()
{
    // Greeting cards take only the first name.
    pickPerson([this](TPDBForm& form) { ToNameEdit->setText(form.FieldText(QStringLiteral("FNAME"))); });
}

void TDesignWizardForm::GetFromNameBtnClick()
{
    pickPerson([this](TPDBForm& form) { FromNameEdit->setText(form.FieldText(QStringLiteral("FNAME"))); });
}

// ---------------------------------------------------------------------------
// Update and the preview

void TDesignWizardForm::UpdateBtnClick()
{
    if (!m_data)
        return;
    // With no template the file is cleared, and rebuildPreview leaves the preview hidden.
    if (TemplateList->currentRow() < 0) {
        m_data->TemplateFile.clear();
    } else {
        m_data->TemplateFile = m_templateRoot + QLatin1Char('/') + CategoryCombo->currentText() + QLatin1Char('/')
                               + TemplateList->currentItem()->text() + QStringLiteral(".cct");
        QStringList& t = m_data->Texts;
        // Rebuilt from scratch each time from every entry page's controls, whatever the kind; only
        // the name and address depend on it. Kind 4 takes them from the card page, and other kinds
        // take the "to" name and the address memo.
        t = QStringList(DesignWizardData::TextCount, QString());
        const bool card = m_data->Kind == 4;
        t[DesignWizardData::Name] = card ? CardNameEdit->text() : ToNameEdit->text();
        t[DesignWizardData::FromName] = FromNameEdit->text();
        t[DesignWizardData::Company] = CardCompanyEdit->text();
        t[DesignWizardData::Title] = CardTitleEdit->text();
        t[DesignWizardData::Address] = memoText(card ? CardAddressMemo : AddressMemo);
        t[DesignWizardData::ReturnAddress] = memoText(RetAddressMemo);
        t[DesignWizardData::Phone] = CardPhoneEdit->text();
        t[DesignWizardData::Fax] = CardFaxEdit->text();
        t[DesignWizardData::Email] = CardEmailEdit->text();
        t[DesignWizardData::User1] = memoText(CardUser1Memo);
        t[DesignWizardData::User2] = memoText(CardUser2Memo);
        t[DesignWizardData::User3] = memoText(CardUser3Memo);
        t[DesignWizardData::User4] = memoText(CardUser4Memo);
    }
    rebuildPreview();
}

void TDesignWizardForm::freePreview()
{
    if (!m_previewCard)
        return;
    // The card's object controls are destroyed before the card itself is released.
    m_previewCard->DestroyObjectControls();
    m_previewCard.reset();
}

void TDesignWizardForm::rebuildPreview()
{
    // A chosen background survives a rebuild; without one, the old template's picture is cleared
    // together with the old card.
    if (m_previewCard) {
        freePreview();
        if (!m_background)
            PreviewCardPanel->SetBackImage(Graphic());
    }
    // The preview area lies between the pages' right edge plus 10 and the form's edge minus 10,
    // and between the pages' top plus 20 and bottom minus 20.
    const int left = Pages->geometry().right() + 10;
    const int right = width() - 10;
    const int top = Pages->geometry().top() + 20;
    const int bottom = Pages->geometry().bottom() - 20;
    // Hidden while it is rebuilt; it stays hidden when there is no template, the template cannot
    // be read, or its region is empty.
    PreviewCardPanel->hide();
    if (m_data->TemplateFile.isEmpty())
        return;

    m_previewCard = std::make_unique<::Card>(this, PreviewCardPanel);
    // The data carries the chosen background, or none, into TemplateFiller, which receives the
    // data.
    m_data->Background.reset();
    if (m_background)
        m_data->Background = PreviewCardPanel->Background();
    ObjectHandlers handlers;
    handlers.OnPaint = [this](TPaintBox* box, QPainter& p) { WizardPreviewPaint(box, p); };
    LayoutRecord layout;
    QString dataFile;
    int zoom = m_previewZoom;
    int result = 0;
    try {
        result = TemplateFiller(*m_previewCard, m_data->TemplateFile, &layout, &dataFile, &zoom, m_data, handlers);
    } catch (const std::exception&) {
        result = 0;
    }
    if (result != 1) {
        // A template that cannot be read leaves the preview hidden.
        m_data->Background.reset();
        return;
    }
    // The template's own kind decides which entry page Next opens from the backgrounds: 1 to 3
    // addresses, 4 business card, 5 greeting card.
    m_data->Kind = layout.TemplateKind;

    int32_t regionWidth = 0, regionHeight = 0;
    GetRegionGeometry(layout, false, nullptr, &regionWidth, &regionHeight);
    if (regionWidth <= 0 || regionHeight <= 0)
        return;
    double scale;
    int x, y;
    // At the designed sizes the area runs from 399 to 730 across and from 58 to 369 down. A
    // 300x500 region gives scale 301/500 = 0.602, x = 399 + 75 = 474, y = 64 and a zoom of 60, so
    // the panel is 180x300.
    if (regionWidth <= regionHeight) {
        scale = double(bottom - top - 10) / regionHeight;
        x = left + static_cast<int>(((right - left) - regionWidth * scale) * 0.5);
        y = top + 6;
    } else {
        scale = double(right - left - 10) / regionWidth;
        x = left + 6;
        y = top + static_cast<int>(((bottom - top) - regionHeight * scale) * 0.5);
    }
    // Rounded to the nearest percent and at least 1; the paint handler reads this member.
    m_previewZoom = std::max(1, static_cast<int>(std::lround(scale * 100)));
    PreviewCardPanel->setGeometry(x, y, std::max(1, static_cast<int>(int64_t(regionWidth) * m_previewZoom / 100)),
                                  std::max(1, static_cast<int>(int64_t(regionHeight) * m_previewZoom / 100)));
    for (ObjectControl* c : ObjectControls(PreviewCardPanel))
        if (ObjectRecord* r = c->record())
            r->showAtZoom(m_previewZoom);
    // The stock outline comes from the main form when there is one; otherwise there is no base
    // image.
    PreviewCardPanel->SetBaseImage(MainForm ? MainForm->BaseImage(layout.StockType) : Graphic());
    PreviewCardPanel->show();
    PreviewCardPanel->update();
}

// Paints each object box at the preview zoom; boxes painted after the card has been freed are
// ignored.
void TDesignWizardForm::WizardPreviewPaint(TPaintBox* box, QPainter& p)
{
    if (!m_previewCard)
        return;
    if (ObjectRecord* r = box->record())
        ObjectPainter(m_previewCard.get(), p, {0, 0, box->width(), box->height()}, *r, 1, m_previewZoom, nullptr);
}
