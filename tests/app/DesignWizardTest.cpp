// The design wizard driven through its controls: the page order of every
// kind of template, the preview, the backgrounds, the picks from the
// personal database, the data the caller receives and File > New; then the
// templates and background pictures the build ships.
#include "Bindata.h"
#include "Card.h"
#include "Designwiz.h"
#include "Docfile.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "Pdb.h"
#include "Picture.h"
#include "Pickpic.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

namespace {

// Builds the layout record the helper templates are saved with: a 2 by 2 grid of the given size
// and template kind. The default width of 350 is the width the preview test divides by when it
// works out the zoom.
LayoutRecord layoutOf(int kind, int width = 350, int height = 200)
{
    LayoutRecord l;
    l.Name = "Wizard test";
    l.Rows = 2;
    l.Columns = 2;
    l.Width = width;
    l.Height = height;
    l.TemplateKind = static_cast<uint8_t>(kind);
    return l;
}

// Writes a template whose front holds one text per entry.
void writeTemplate(const QString& path, int kind, const QList<QByteArray>& texts, int width = 350, int height = 200)
{
    // Creates the category folder first, so the writer can save into nested paths such as
    // Template/Standard/Cards.
    QDir().mkpath(QFileInfo(path).path());
    // The panel and the card are parented to this local widget, so everything built here is
    // destroyed when the helper returns.
    QWidget owner;
    auto* panel = new TGridPanel(&owner);
    Card card(&owner, panel);
    card.ChangeRegion(-1, -1, 0, 0, 100, {});
    // Texts are stacked 16 pixels apart and each is 15 high, so they never overlap; the third text
    // starts at y = 32.
    int y = 0;
    for (const QByteArray& t : texts) {
        // The created object's record is then overwritten field by field, so its position and size
        // are exactly the ones set below, whatever CreateTextObject chose.
        ObjectRecord* r = card.CreateTextObject(0, y)->record();
        r->Lines = {t};
        r->Top = y;
        r->Left = 5;
        r->Width = 100;
        r->Height = 15;
        // Called after the fields are set, so the control shows this geometry at zoom 100.
        r->showAtZoom(100);
        y += 16;
    }
    // A failed ASSERT inside a void helper only leaves the helper, so SetUp carries on and the
    // failure is still reported.
    ASSERT_TRUE(DocumentWriter(card, path, layoutOf(kind, width, height), QString(), 100, 0, 0, true));
}

// Saves a 40 by 20 picture in one solid colour, so any pixel read back, such as (1, 1), has that
// colour. QImage::save picks the file format from the extension.
void writePicture(const QString& path, QColor colour)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(colour);
    ASSERT_TRUE(image.save(path));
}

// Before each test, builds a program folder in a temporary directory: template categories for both
// paper sizes, background pictures and a personal database with one record. Every wizard the tests
// open points at that folder.
class DesignWizard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The trailing slash lets the template paths below be appended directly.
        const QString root = dir.filePath(QStringLiteral("Template/Standard/"));
        // Categories and templates are listed sorted, whatever the order on disk.
        writeTemplate(root + "Cards/Plain.cct", 0, {"NAME", "COMPANY"});
        // Kinds as the entry-page test maps them: 0 has no entry page, 1 to 3 are the address
        // kinds, 4 is the business card and 5 is the greeting.
        writeTemplate(root + "Cards/Business.cct", 4,
                      {"NAME", "COMPANY", "TITLE", "ADDRESS", "PHONE", "FAX", "EMAIL", "USER1", "USER4"});
        writeTemplate(root + "Cards/Greeting.cct", 5, {"NAME", "FROMNAME"});
        // The preview test expects the 11111 text to show 62704 once an address has been picked.
        writeTemplate(root + "Address/Both.cct", 3, {"ADDRESS", "RETURN ADDRESS", "11111"});
        writeTemplate(root + "Address/Return.cct", 2, {"RETURN ADDRESS"});
        writeTemplate(root + "Address/To.cct", 1, {"ADDRESS"});
        // A category folder with no templates: the wizard lists it, and its template list stays
        // empty.
        QDir().mkpath(root + "Empty");
        QDir().mkpath(root + "Looks.like.txt"); // a name with an extension is no category
        // A .cct file holding plain bytes. It is listed as the Broken category, and the preview
        // hides when it is chosen.
        QFile broken(root + "Broken/Damaged.cct");
        QDir().mkpath(root + "Broken");
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("not a template");
        broken.close();
        // The only category under A4, which the wizard lists when it is opened with the metric
        // option.
        writeTemplate(dir.filePath("Template/A4/Metric/Card.cct"), 4, {"NAME"});

        // Two readable pictures in different formats. The colour of each lets a test tell which
        // one the preview shows.
        writePicture(dir.filePath("Background/Yellow.bmp"), Qt::yellow);
        writePicture(dir.filePath("Background/Blue.png"), Qt::blue);
        // Has a three-character extension, so it is listed, but it cannot be loaded as a picture.
        QFile bad(dir.filePath("Background/Bad.jpg"));
        ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
        bad.write("no picture");
        bad.close();
        // Its four-character extension keeps it out of the background list.
        QFile longer(dir.filePath("Background/Notes.text"));
        ASSERT_TRUE(longer.open(QIODevice::WriteOnly));
        longer.close();

        // The personal database with one person.
        TBinaryDataSet ds;
        // The table is named from the same folder the wizard receives, so the wizard's picks read
        // this record.
        ds.SetTableName(PersonalDataFileName(dir.path()));
        CreatePersonalTable(ds);
        ds.Open();
        // Field order as the pick tests read it: two name parts, company, title, address, return
        // address, phone, fax, email and four user fields, with the second and third user fields
        // empty. Addresses use CR LF between lines.
        ds.AppendRecord({"Ann", "Lee", "Acme", "Director", "1 Main St\r\nSpringfield IL 62704", "PO Box 9\r\nTown",
                         "555-0100", "555-0101", "ann@example.org", "U1", "", "", "U4"});
    }

    // Opens a wizard that writes into the fixture's data. The personal database dialog is replaced
    // by a hook: it counts each call, and when pickOk is set it moves to the first record and
    // accepts. The window is shown so that visibility and focus checks mean something.
    std::unique_ptr<TDesignWizardForm> wizard(bool metric = false)
    {
        auto w = std::make_unique<TDesignWizardForm>(nullptr, &data, metric, dir.path());
        w->ExecPersonalDatabase = [this](TPDBForm& form) {
            ++picks;
            if (!pickOk)
                return false;
            form.Navigator[TPDBForm::nbFirst]->click();
            return true;
        };
        w->show();
        return w;
    }
    // Checks that the button is enabled before clicking, so a click on a disabled button shows up
    // as a failure naming the button rather than as a click that changes nothing.
    static void click(QPushButton* b)
    {
        ASSERT_TRUE(b->isEnabled()) << b->objectName().toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }
    // Selects the category by its text and then the template by exact name. Exactly one match is
    // required, so a misspelt name fails here rather than leaving an old selection in place.
    static void choose(TDesignWizardForm& w, const QString& category, const QString& templ)
    {
        w.CategoryCombo->setCurrentIndex(w.CategoryCombo->findText(category));
        const auto items = w.TemplateList->findItems(templ, Qt::MatchExactly);
        ASSERT_EQ(items.size(), 1) << templ.toStdString();
        w.TemplateList->setCurrentItem(items.first());
    }
    // Returns the item texts in display order, so lists can be compared with a QStringList in one
    // check.
    static QStringList items(const QListWidget* list)
    {
        QStringList out;
        for (int i = 0; i < list->count(); ++i)
            out << list->item(i)->text();
        return out;
    }
    static QStringList items(const QComboBox* combo)
    {
        QStringList out;
        for (int i = 0; i < combo->count(); ++i)
            out << combo->itemText(i);
        return out;
    }

    // Removed together with its files when the fixture is destroyed.
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    // The wizard writes its results here, so the tests can check them after each step or after the
    // dialog closes.
    DesignWizardData data;
    // Counts every call of the personal database hook, including the cancelled ones.
    int picks = 0;
    bool pickOk = true;
};

} // namespace

// The form was laid out for a small desktop font; in the desktop's font and a
// larger one every page and button still shows its captions in full.
TEST_F(DesignWizard, EveryPageReadsInFullInALargerFont)
{
    // The desktop font is restored at the end, so later tests lay out in the usual font.
    const QFont desktop = QApplication::font();
    for (const double scale : {1.0, 1.5}) {
        QFont font = desktop;
        font.setPointSizeF(desktop.pointSizeF() * scale);
        QApplication::setFont(font);
        // A new wizard is made for each scale, so it is laid out in the font set just before.
        auto w = wizard();
        SCOPED_TRACE(scale);
        EXPECT_GE(w->width(), 740);
        EXPECT_GE(w->height(), 450);
        // With the last page's caption on the button, every page is also checked with that
        // caption.
        w->NextBtn->setText(QStringLiteral("&Finish"));
        for (int i = 0; i < w->Pages->count(); ++i) {
            QWidget* page = w->Pages->widget(i);
            w->Pages->setCurrentWidget(page);
            // Lets the layout settle after the page switch, before the sizes are read.
            QApplication::processEvents();
            SCOPED_TRACE(page->objectName().toStdString());
            EXPECT_GE(page->width(), page->minimumSizeHint().width());
            EXPECT_GE(page->height(), page->minimumSizeHint().height());
            // Collects the captions that are reported as cut off anywhere in the window; any entry
            // is printed in the failure message.
            const QStringList cut = testutil::cutOffCaptions(w.get());
            EXPECT_TRUE(cut.isEmpty()) << cut.join(QStringLiteral("; ")).toStdString();
            // The page area has to end above the row of buttons.
            EXPECT_LE(w->Pages->geometry().bottom(), w->NextBtn->y());
        }
    }
    QApplication::setFont(desktop);
}

TEST_F(DesignWizard, ListsCategoriesTemplatesAndBackgroundsOfTheLayoutType)
{
    auto w = wizard();
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Design Wizard"));
    // The wizard opens on the option page, with no page to go back to.
    EXPECT_EQ(w->Pages->currentWidget(), w->OptionSheet);
    EXPECT_FALSE(w->BackBtn->isEnabled());
    // Without the metric option, button 0 of the layout group is checked, and the first option is
    // checked as well.
    EXPECT_EQ(w->LayoutButtons->checkedId(), 0);
    EXPECT_EQ(w->OptionButtons->checkedId(), 0);
    // Backgrounds: files with an extension of up to three characters, sorted,
    // none chosen.
    EXPECT_EQ(items(w->BackgroundList), (QStringList{"Bad.jpg", "Blue.png", "Yellow.bmp"}));
    // No row is current, so no background is chosen before the user picks one.
    EXPECT_EQ(w->BackgroundList->currentRow(), -1);

    click(w->NextBtn);
    EXPECT_EQ(w->Pages->currentWidget(), w->TemplateSheet);
    EXPECT_TRUE(w->BackBtn->isEnabled());
    // Categories are sorted. Looks.like.txt is left out; Broken and the empty category are listed.
    EXPECT_EQ(items(w->CategoryCombo), (QStringList{"Address", "Broken", "Cards", "Empty"}));
    EXPECT_EQ(items(w->TemplateList), (QStringList{"Both", "Return", "To"}));
    // The first template is selected straight away, and the data is updated at once: Both is kind
    // 3.
    EXPECT_EQ(w->TemplateList->currentRow(), 0);
    EXPECT_EQ(data.TemplateFile, dir.filePath("Template/Standard/Address/Both.cct"));
    EXPECT_EQ(data.Kind, 3);

    // A category without templates: no template, and Next stays.
    w->CategoryCombo->setCurrentIndex(3);
    EXPECT_EQ(w->TemplateList->count(), 0);
    EXPECT_TRUE(data.TemplateFile.isEmpty());
    EXPECT_FALSE(w->PreviewCardPanel->isVisible());
    // Without a template, Next leaves the wizard on the template page.
    click(w->NextBtn);
    EXPECT_EQ(w->Pages->currentWidget(), w->TemplateSheet);

    // With the metric option the wizard starts on A4 and lists its folder.
    DesignWizardData metricData;
    TDesignWizardForm metric(nullptr, &metricData, true, dir.path());
    // The metric option checks the second layout button.
    EXPECT_EQ(metric.LayoutButtons->checkedId(), 1);
    click(metric.NextBtn);
    // Only the A4 folder's single category is listed, and its template is taken at once.
    EXPECT_EQ(items(metric.CategoryCombo), QStringList{"Metric"});
    EXPECT_EQ(metricData.TemplateFile, dir.filePath("Template/A4/Metric/Card.cct"));

    // Without Template and Background folders the lists are empty.
    QTemporaryDir empty;
    DesignWizardData none;
    TDesignWizardForm bare(nullptr, &none, false, empty.path());
    EXPECT_EQ(bare.BackgroundList->count(), 0);
    click(bare.NextBtn);
    EXPECT_EQ(bare.CategoryCombo->count(), 0);
    EXPECT_EQ(bare.TemplateList->count(), 0);
    // With no template to choose, Next stays on the template page.
    click(bare.NextBtn);
    EXPECT_EQ(bare.Pages->currentWidget(), bare.TemplateSheet);
}

TEST_F(DesignWizard, EachKindGoesToItsEntryPageAndBack)
{
    // One row for each template kind: where it is found, the kind the data should show, the page
    // Next leads to after the backgrounds, and which address panels that page shows.
    struct Case {
        const char* category;
        const char* name;
        int kind;
        // A pointer to a member, read on each new wizard at the point of use.
        QWidget* TDesignWizardForm::*entry;
        bool address, retAddress;
    };
    const Case cases[] = {
        {"Address", "To", 1, &TDesignWizardForm::AddressSheet, true, false},
        {"Address", "Return", 2, &TDesignWizardForm::AddressSheet, false, true},
        {"Address", "Both", 3, &TDesignWizardForm::AddressSheet, true, true},
        {"Cards", "Business", 4, &TDesignWizardForm::CardSheet, false, false},
        {"Cards", "Greeting", 5, &TDesignWizardForm::GreetingSheet, false, false},
        {"Cards", "Plain", 0, &TDesignWizardForm::FinishSheet, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Resets the shared data, so one case cannot see what the previous case wrote.
        data = DesignWizardData();
        auto w = wizard();
        w->show();
        click(w->NextBtn);
        choose(*w, c.category, c.name);
        EXPECT_EQ(data.Kind, c.kind);
        click(w->NextBtn);
        // Every kind passes through the background page after the template page.
        ASSERT_EQ(w->Pages->currentWidget(), w->BackgroundSheet);
        click(w->NextBtn);
        QWidget* entry = (*w).*(c.entry);
        ASSERT_EQ(w->Pages->currentWidget(), entry);
        if (entry == w->AddressSheet) {
            EXPECT_EQ(w->AddressPanel->isVisible(), c.address);
            EXPECT_EQ(w->RetAddressPanel->isVisible(), c.retAddress);
            // Focus goes to the first visible memo. Only kind 2, with the return address alone,
            // starts in the return address memo.
            EXPECT_EQ(w->focusWidget(), c.kind == 2 ? w->RetAddressMemo : w->AddressMemo);
        } else if (entry == w->CardSheet) {
            EXPECT_EQ(w->focusWidget(), w->CardNameEdit);
        } else if (entry == w->GreetingSheet) {
            EXPECT_EQ(w->focusWidget(), w->ToNameEdit);
        }
        // Entry pages still say Next, and Next from them leads to the finish page.
        if (entry != w->FinishSheet) {
            EXPECT_EQ(w->NextBtn->text(), QStringLiteral("&Next"));
            click(w->NextBtn);
        } else {
            // No entry page: every text value is emptied.
            EXPECT_EQ(data.Texts, QStringList(DesignWizardData::TextCount, QString()));
        }
        ASSERT_EQ(w->Pages->currentWidget(), w->FinishSheet);
        EXPECT_EQ(w->NextBtn->text(), QStringLiteral("&Finish"));

        // Back returns to the entry page (the background page without one).
        click(w->BackBtn);
        // Back from the finish page returns to the entry page, or to the background page for kind
        // 0, and Next gets its caption back.
        EXPECT_EQ(w->Pages->currentWidget(), entry == w->FinishSheet ? w->BackgroundSheet : entry);
        EXPECT_EQ(w->NextBtn->text(), QStringLiteral("&Next"));
        // Walks back to the first page, which disables Back again.
        while (w->Pages->currentWidget() != w->OptionSheet)
            click(w->BackBtn);
        EXPECT_FALSE(w->BackBtn->isEnabled());

        // And forward again to the end; the template list starts afresh.
        click(w->NextBtn);
        // Back to the template page resets the selection to the first row, so the template has to
        // be chosen again.
        choose(*w, c.category, c.name);
        // At most three steps lead from the template page to the finish page: background, entry
        // page, finish. Kind 0 needs only two.
        for (int i = 0; i < 3 && w->Pages->currentWidget() != w->FinishSheet; ++i)
            click(w->NextBtn);
        ASSERT_EQ(w->Pages->currentWidget(), w->FinishSheet);
        // On the finish page, Next finishes and accepts the dialog.
        click(w->NextBtn);
        EXPECT_EQ(w->result(), QDialog::Accepted);
        // Choice 0 is the template option, the first radio button.
        EXPECT_EQ(data.Choice, 0);
        EXPECT_EQ(data.Kind, c.kind);
        EXPECT_EQ(data.TemplateFile,
                  dir.filePath(QStringLiteral("Template/Standard/%1/%2.cct").arg(c.category, c.name)));
        // No background row was picked, so the caller gets no background.
        EXPECT_FALSE(data.Background.has_value());
    }
}

TEST_F(DesignWizard, OtherChoicesEndAtOnceAndCancelKeepsTheData)
{
    // Options 1 and 2 end the wizard on the first Next. Each run starts with a stale template path
    // to show that the wizard clears it.
    for (int choice : {1, 2}) {
        data = DesignWizardData();
        data.TemplateFile = "left over";
        auto w = wizard();
        w->OptionButtons->button(choice)->click();
        click(w->NextBtn);
        EXPECT_EQ(w->result(), QDialog::Accepted) << choice;
        EXPECT_EQ(data.Choice, choice);
        EXPECT_TRUE(data.TemplateFile.isEmpty()) << choice;
    }
    // Cancel on a later page leaves the data as the wizard last wrote it.
    data = DesignWizardData();
    auto w = wizard();
    click(w->NextBtn);
    choose(*w, "Address", "To");
    // Moves on to the background page, so Cancel comes after the data has been written.
    click(w->NextBtn);
    click(w->CancelBtn);
    EXPECT_EQ(w->result(), QDialog::Rejected);
    // Cancel does not roll back what the wizard already wrote while the user moved through the
    // pages.
    EXPECT_EQ(data.TemplateFile, dir.filePath("Template/Standard/Address/To.cct"));
    EXPECT_EQ(data.Choice, 0);
}

TEST_F(DesignWizard, PicksFromThePersonalDatabaseFillTheEntryPages)
{
    auto w = wizard();
    click(w->NextBtn);
    // Both shows the address and the return address panels. The pick buttons work while the
    // template page is still current.
    choose(*w, "Address", "Both");
    click(w->GetAddressBtn);
    click(w->GetRetAddressBtn);
    // An address pick is the two name parts joined by a space, followed by the address lines. The
    // memo shows LF where the database holds CR LF.
    EXPECT_EQ(w->AddressMemo->toPlainText(), QStringLiteral("Ann Lee\n1 Main St\nSpringfield IL 62704"));
    EXPECT_EQ(w->RetAddressMemo->toPlainText(), QStringLiteral("Ann Lee\nPO Box 9\nTown"));
    // Each pick updates the data, line breaks as CR LF, and the preview.
    EXPECT_EQ(data.text(DesignWizardData::Address), QStringLiteral("Ann Lee\r\n1 Main St\r\nSpringfield IL 62704"));
    EXPECT_EQ(data.text(DesignWizardData::ReturnAddress), QStringLiteral("Ann Lee\r\nPO Box 9\r\nTown"));
    QStringList shown;
    // Collects the preview's objects in panel order, each object's lines joined with a bar.
    for (ObjectControl* c : ObjectControls(w->PreviewCardPanel))
        shown << QString::fromLatin1(c->record()->Lines.join("|"));
    // The third object, written as 11111 in the template, now shows 62704 from the picked address.
    EXPECT_EQ(shown, (QStringList{"Ann Lee\r\n1 Main St\r\nSpringfield IL 62704", "Ann Lee\r\nPO Box 9\r\nTown",
                                  "62704"}));

    // The card pick fills every card field. The card's address leaves out the name line.
    click(w->GetCardDataBtn);
    EXPECT_EQ(w->CardNameEdit->text(), QStringLiteral("Ann Lee"));
    EXPECT_EQ(w->CardCompanyEdit->text(), QStringLiteral("Acme"));
    EXPECT_EQ(w->CardTitleEdit->text(), QStringLiteral("Director"));
    EXPECT_EQ(w->CardAddressMemo->toPlainText(), QStringLiteral("1 Main St\nSpringfield IL 62704"));
    EXPECT_EQ(w->CardPhoneEdit->text(), QStringLiteral("555-0100"));
    EXPECT_EQ(w->CardFaxEdit->text(), QStringLiteral("555-0101"));
    EXPECT_EQ(w->CardEmailEdit->text(), QStringLiteral("ann@example.org"));
    EXPECT_EQ(w->CardUser1Memo->toPlainText(), QStringLiteral("U1"));
    EXPECT_EQ(w->CardUser4Memo->toPlainText(), QStringLiteral("U4"));
    // The greeting picks take only the first name part.
    click(w->GetToNameBtn);
    click(w->GetFromNameBtn);
    EXPECT_EQ(w->ToNameEdit->text(), QStringLiteral("Ann"));
    EXPECT_EQ(w->FromNameEdit->text(), QStringLiteral("Ann"));
    // Five accepted picks: address, return address, card, to name and from name.
    EXPECT_EQ(picks, 5);

    // Cancel in the personal database changes nothing.
    pickOk = false;
    w->AddressMemo->setPlainText("Typed");
    // The hook returns false, which still counts as a call, and the typed text stays.
    click(w->GetAddressBtn);
    EXPECT_EQ(w->AddressMemo->toPlainText(), QStringLiteral("Typed"));

    // Clear empties every edit and memo on the card page, and these checks cover each one.
    click(w->ClearCardBtn);
    for (QLineEdit* e : {w->CardNameEdit, w->CardCompanyEdit, w->CardTitleEdit, w->CardPhoneEdit, w->CardFaxEdit,
                         w->CardEmailEdit})
        EXPECT_TRUE(e->text().isEmpty()) << e->objectName().toStdString();
    for (QPlainTextEdit* m : {w->CardAddressMemo, w->CardUser1Memo, w->CardUser4Memo})
        EXPECT_TRUE(m->toPlainText().isEmpty()) << m->objectName().toStdString();
}

TEST_F(DesignWizard, BusinessCardReadsNameAndAddressFromTheCardPage)
{
    auto w = wizard();
    click(w->NextBtn);
    choose(*w, "Cards", "Business");
    click(w->NextBtn);
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->CardSheet);
    // Values typed on the greeting and address pages, which the business card has to ignore.
    w->ToNameEdit->setText("Greeting name");
    w->AddressMemo->setPlainText("Address page");
    // Typed key by key, so the edits' change signals fire as they would for a user.
    QTest::keyClicks(w->CardNameEdit, "Bo Day");
    QTest::keyClicks(w->CardTitleEdit, "Chef");
    w->CardAddressMemo->setPlainText("2 Elm St\nTown");
    QTest::keyClicks(w->CardEmailEdit, "bo@example.org");
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->FinishSheet);
    // Every text stays empty except the four filled on the card page; company, phone and the
    // others were never typed.
    QStringList expected(DesignWizardData::TextCount, QString());
    expected[DesignWizardData::Name] = "Bo Day";
    expected[DesignWizardData::Title] = "Chef";
    expected[DesignWizardData::Address] = "2 Elm St\r\nTown";
    expected[DesignWizardData::Email] = "bo@example.org";
    EXPECT_EQ(data.Texts, expected);

    // Another kind takes them from the greeting and address pages.
    click(w->BackBtn);
    // Three steps back: finish to card, card to background, background to template.
    click(w->BackBtn);
    click(w->BackBtn);
    choose(*w, "Cards", "Greeting");
    // Template to background, then background to the greeting page, which is the entry page of
    // kind 5.
    click(w->NextBtn);
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->GreetingSheet);
    click(w->NextBtn);
    // The greeting kind takes the name from the greeting page and the address from the address
    // page, both still holding the values typed earlier.
    EXPECT_EQ(data.text(DesignWizardData::Name), QStringLiteral("Greeting name"));
    EXPECT_EQ(data.text(DesignWizardData::Address), QStringLiteral("Address page"));
}

TEST_F(DesignWizard, PreviewIsTheFilledTemplateScaledIntoItsArea)
{
    auto w = wizard();
    w->show();
    click(w->NextBtn);
    choose(*w, "Cards", "Business");
    // A template that can be read shows the preview as soon as it is chosen.
    ASSERT_TRUE(w->PreviewCardPanel->isVisible());
    ASSERT_NE(w->PreviewCard(), nullptr);
    // A wide region: 10 pixels short of the area's width, 6 from its left,
    // centred in its height.
    const QRect pages = w->Pages->geometry();
    // The preview area lies to the right of the pages, 10 pixels in from each side and 20 pixels
    // inside the pages' height.
    const int left = pages.right() + 10, right = w->width() - 10;
    const int top = pages.top() + 20, bottom = pages.bottom() - 20;
    // The zoom fits the 350-pixel template into the area's width less 10. For example, an area 370
    // wide gives round(360 × 100 / 350) = round(102.86) = 103.
    const int zoom = qRound((right - left - 10) * 100.0 / 350);
    EXPECT_EQ(w->PreviewZoom(), zoom);
    const QRect panel = w->PreviewCardPanel->geometry();
    EXPECT_EQ(panel.left(), left + 6);
    // Integer scaling: at zoom 103 the panel is 350 × 103 / 100 = 360 pixels wide.
    EXPECT_EQ(panel.width(), 350 * zoom / 100);
    EXPECT_NEAR(panel.center().y(), (top + bottom) / 2, 2);
    const QList<ObjectControl*> objects = ObjectControls(w->PreviewCardPanel);
    ASSERT_FALSE(objects.isEmpty());
    // The first text was written at left 5, top 0, size 100 by 15; at zoom 103 it shows at (5, 0)
    // with size 103 by 15.
    EXPECT_EQ(objects.first()->geometry(), QRect(5 * zoom / 100, 0, 100 * zoom / 100, 15 * zoom / 100));

    // A template that cannot be read hides the preview; the wizard goes on.
    choose(*w, "Broken", "Damaged");
    EXPECT_FALSE(w->PreviewCardPanel->isVisible());
    // Next still works after a template that cannot be read.
    click(w->NextBtn);
    EXPECT_EQ(w->Pages->currentWidget(), w->BackgroundSheet);
}

TEST_F(DesignWizard, BackgroundsComeFromTheListOrThePictureDialog)
{
    auto w = wizard();
    click(w->NextBtn);
    choose(*w, "Cards", "Plain");
    click(w->NextBtn);
    // Makes the named row current, as a click on it would.
    const auto row = [&](const QString& name) {
        w->BackgroundList->setCurrentItem(w->BackgroundList->findItems(name, Qt::MatchExactly).first());
    };
    row("Yellow.bmp");
    ASSERT_TRUE(w->HasBackground());
    // The preview's background is the picked file; any pixel of the solid picture has its colour.
    EXPECT_EQ(w->PreviewCardPanel->Background().toImage().pixelColor(1, 1), QColor(Qt::yellow));
    // A file the loader cannot read leaves the panel without a picture.
    row("Bad.jpg");
    EXPECT_FALSE(w->HasBackground());
    EXPECT_TRUE(w->PreviewCardPanel->Background().isEmpty());
    row("Blue.png");
    EXPECT_TRUE(w->HasBackground());
    // No Background clears the picture and the list's current row.
    click(w->NoBackgroundBtn);
    EXPECT_FALSE(w->HasBackground());
    EXPECT_EQ(w->BackgroundList->currentRow(), -1);

    // The picture dialog starts with the panel's picture; its OK hands over
    // its own.
    row("Yellow.bmp");
    QImage green(8, 8, QImage::Format_RGB32);
    green.fill(Qt::green);
    bool offered = false;
    // The hook records whether the dialog opened with the yellow picture, then puts in a green one
    // and accepts.
    w->ExecPickPicture = [&](TPickPicForm& form) {
        offered = form.Picture().toImage().pixelColor(0, 0) == QColor(Qt::yellow);
        form.SetPicture(Graphic::fromImage(green));
        return true;
    };
    // The dialog's OK puts its picture in the preview instead of the list's.
    click(w->BackgroundBtn);
    EXPECT_TRUE(offered);
    EXPECT_EQ(w->PreviewCardPanel->Background().toImage().pixelColor(1, 1), QColor(Qt::green));

    // Finish hands a copy of the chosen picture to the caller; the preview
    // keeps showing it.
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->FinishSheet);
    click(w->NextBtn);
    // The caller's data holds a picture, and it is the green one from the dialog.
    ASSERT_TRUE(data.Background.has_value());
    EXPECT_EQ(data.Background->toImage().pixelColor(1, 1), QColor(Qt::green));
    // Finishing leaves the preview's picture in place.
    EXPECT_FALSE(w->PreviewCardPanel->Background().isEmpty());
}

// Going on from the template page with the keyboard moves the focus into the
// background list, which then has a current row; nothing is chosen until the
// user picks a row, so the design gets no background the user did not see
// chosen.
TEST_F(DesignWizard, BackgroundListTakingTheFocusChoosesNoBackground)
{
    // A readable picture at the top of the list.
    writePicture(dir.filePath("Background/Apricot.png"), QColor(0xfb, 0xce, 0xb1));
    auto w = wizard();
    // The window has to be active, or setting the focus below would not give it real keyboard
    // focus.
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    click(w->NextBtn);
    choose(*w, "Cards", "Plain");
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->BackgroundSheet);
    // Tab focus, as the keyboard would give it.
    w->BackgroundList->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w->BackgroundList->hasFocus());
    // Taking the focus alone selects no row, and so loads no picture.
    EXPECT_TRUE(w->BackgroundList->selectedItems().isEmpty());
    EXPECT_FALSE(w->HasBackground());
    EXPECT_TRUE(w->PreviewCardPanel->Background().isEmpty());

    // The arrow keys choose a row, and with it its picture.
    QTest::keyClick(w->BackgroundList, Qt::Key_End);
    ASSERT_EQ(w->BackgroundList->selectedItems().size(), 1);
    EXPECT_EQ(w->BackgroundList->selectedItems().first()->text(), QStringLiteral("Yellow.bmp"));
    ASSERT_TRUE(w->HasBackground());
    EXPECT_EQ(w->PreviewCardPanel->Background().toImage().pixelColor(1, 1), QColor(Qt::yellow));

    // Without a choice, Finish hands over no background.
    click(w->NoBackgroundBtn);
    w->BackgroundList->setFocus(Qt::TabFocusReason);
    click(w->NextBtn);
    ASSERT_EQ(w->Pages->currentWidget(), w->FinishSheet);
    click(w->NextBtn);
    EXPECT_FALSE(data.Background.has_value());
}

// File > New through the real frame and the templates the build ships in
// the program folder: the wizard's choices lead to a filled design, the
// layouts dialog or nothing.
TEST_F(DesignWizard, FileNewFollowsTheWizardsChoice)
{
    // The real main form, with a fixed size and the metric option off, so the Standard templates
    // of the program folder are listed.
    TMainForm frame;
    frame.Options.ShowDesignWizard = false;
    frame.Options.MetricUnits = false;
    frame.resize(1000, 800);

    // Cancel with "Pick a Layout ..." chosen still leads to the layouts,
    // which open on a layout OK takes at once.
    frame.ExecDesignWizard = [](TDesignWizardForm& w) {
        QTest::mouseClick(w.OptionButtons->button(1), Qt::LeftButton);
        QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
        return w.result() == QDialog::Accepted;
    };
    bool layoutsShown = false;
    // Runs once the layouts dialog's own event loop has started. It finds that dialog as the
    // active modal widget and presses OK.
    QTimer::singleShot(0, [&] {
        auto* layouts = qobject_cast<TLayoutsForm*>(QApplication::activeModalWidget());
        ASSERT_NE(layouts, nullptr);
        layoutsShown = true;
        EXPECT_TRUE(layouts->OkBtn->isEnabled());
        QTest::mouseClick(layouts->OkBtn, Qt::LeftButton);
    });
    // Returns only after the wizard and the layouts dialog have both closed.
    frame.NewMIClick();
    EXPECT_TRUE(layoutsShown);
    ASSERT_EQ(frame.DesignWindows().size(), 1);

    // A template chosen and then cancelled: nothing more.
    frame.ExecDesignWizard = [](TDesignWizardForm& w) {
        // Next moves to the template page, and a template is selected there, before Cancel.
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        QTest::mouseClick(w.CancelBtn, Qt::LeftButton);
        return w.result() == QDialog::Accepted;
    };
    frame.NewMIClick();
    EXPECT_EQ(frame.DesignWindows().size(), 1);

    // A business card with a background: the new design holds the card
    // page's texts and the picture.
    frame.ExecDesignWizard = [](TDesignWizardForm& w) {
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        // A category and template among the shipped templates, where the business card kind leads
        // to the card page.
        w.CategoryCombo->setCurrentIndex(w.CategoryCombo->findText("Business Cards"));
        w.TemplateList->setCurrentItem(w.TemplateList->findItems("Classic", Qt::MatchExactly).value(0));
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        // The first shipped background is picked, so the new design must carry a picture.
        w.BackgroundList->setCurrentRow(0);
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        EXPECT_EQ(w.Pages->currentWidget(), w.CardSheet);
        QTest::keyClicks(w.CardNameEdit, "Bo Day");
        QTest::keyClicks(w.CardCompanyEdit, "Day & Co");
        // Card page to finish page, then Finish.
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        QTest::mouseClick(w.NextBtn, Qt::LeftButton);
        return w.result() == QDialog::Accepted;
    };
    frame.NewMIClick();
    ASSERT_EQ(frame.DesignWindows().size(), 2);
    TMDIChildForm* design = frame.ActiveDesign();
    ASSERT_NE(design, nullptr);
    QStringList texts;
    // Only text objects are collected; the picture and any other objects are skipped.
    for (ObjectControl* c : ObjectControls(design->CardPanel))
        if (c->record()->Kind == okText)
            texts << QString::fromLatin1(c->record()->Lines.join("|"));
    EXPECT_TRUE(texts.contains("Bo Day")) << texts.join(", ").toStdString();
    EXPECT_TRUE(texts.contains("Day & Co")) << texts.join(", ").toStdString();
    EXPECT_FALSE(design->CardPanel->Background().isEmpty());
    // The new design has not been saved, so it has no file name yet.
    EXPECT_TRUE(design->FileName.isEmpty());
}

// A background picked in the wizard is reduced to 256 colours only when the
// option says so, as a picture placed with the Graphic tool is; in the
// list and in the picture dialog alike.
TEST_F(DesignWizard, BackgroundsFollowTheColourReductionOption)
{
    // Runs the whole File > New path once with the colour reduction option off and once with it
    // on.
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce ? "reduced" : "full colour");
        // A prompter of the loop's own, so the file name pushed below belongs to this run only.
        ScriptedPrompter prompter;
        TMainForm frame;
        frame.Options.ShowDesignWizard = false;
        frame.Options.MetricUnits = false;
        frame.Options.ReduceColor = reduce;
        frame.resize(1000, 800);
        QImage shownInWizard;
        // Starts as the opposite of the expected value, so the final check fails if the dialog
        // hook never ran.
        bool dialogReduces = !reduce;
        frame.ExecDesignWizard = [&](TDesignWizardForm& w) {
            QTest::mouseClick(w.NextBtn, Qt::LeftButton);
            w.CategoryCombo->setCurrentIndex(w.CategoryCombo->findText("Business Cards"));
            w.TemplateList->setCurrentItem(w.TemplateList->findItems("Classic", Qt::MatchExactly).value(0));
            QTest::mouseClick(w.NextBtn, Qt::LeftButton);
            // The picture dialog loads a full-colour file the same way.
            w.ExecPickPicture = [&](TPickPicForm& form) {
                // The path queued here is the file the Load click is expected to open.
                prompter.push(w.BackgroundFolder() + QStringLiteral("Blue Sky.jpg"));
                form.LoadBtn->click();
                dialogReduces = form.Picture().toImage().format() == QImage::Format_Indexed8;
                // Returns false, so the dialog's picture is not adopted. Only the dialog's loading
                // is checked here.
                return false;
            };
            w.BackgroundBtn->click();
            const QList<QListWidgetItem*> sky = w.BackgroundList->findItems("Blue Sky.jpg", Qt::MatchExactly);
            EXPECT_EQ(sky.size(), 1);
            // Gives up early, so an empty result is not used.
            if (sky.isEmpty())
                return false;
            w.BackgroundList->setCurrentItem(sky.first());
            // The preview's picture is copied now, while the wizard is still open.
            shownInWizard = w.PreviewCardPanel->Background().toImage();
            // Background page to card page, card page to finish page, then Finish.
            QTest::mouseClick(w.NextBtn, Qt::LeftButton);
            QTest::mouseClick(w.NextBtn, Qt::LeftButton);
            QTest::mouseClick(w.NextBtn, Qt::LeftButton);
            return w.result() == QDialog::Accepted;
        };
        frame.NewMIClick();
        TMDIChildForm* design = frame.ActiveDesign();
        ASSERT_NE(design, nullptr);
        const QImage background = design->CardPanel->Background().toImage();
        ASSERT_FALSE(background.isNull());
        // The picture is indexed 8-bit exactly when reduction is on, in the design, in the
        // wizard's preview and in the dialog.
        EXPECT_EQ(background.format() == QImage::Format_Indexed8, reduce) << background.format();
        EXPECT_EQ(shownInWizard.format() == QImage::Format_Indexed8, reduce) << shownInWizard.format();
        EXPECT_EQ(dialogReduces, reduce);
    }
}

// Every template the build ships opens, fills from sample data without a
// placeholder left over and keeps its texts inside its label; every
// background picture loads.
TEST(ShippedTemplates, OpenFillAndFitTheirLabels)
{
    // Reads the templates and pictures shipped with the build, not the temporary folder of the
    // fixture.
    const QString folder = ProgramFolder();
    int templates = 0;
    for (const QString& paper : {QStringLiteral("Standard"), QStringLiteral("A4")}) {
        const QDir root(folder + QStringLiteral("Template/") + paper);
        const QStringList categories = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        // Each paper size has at least six categories.
        EXPECT_GE(categories.size(), 6) << paper.toStdString();
        for (const QString& category : categories) {
            for (const QFileInfo& f : QDir(root.filePath(category)).entryInfoList({"*.cct"}, QDir::Files)) {
                SCOPED_TRACE(f.filePath().toStdString());
                ++templates;
                QWidget owner;
                auto* panel = new TGridPanel(&owner);
                Card card(&owner, panel);
                DesignWizardData data;
                // Sample values for the wizard's texts, with multi-line addresses in CR LF form.
                data.Texts = {"Ann Lee", "Bo", "Acme", "Director", "Ann Lee\r\n1 Main St\r\nSpringfield IL 62704",
                              "Bo Day\r\n2 Elm St\r\nTown NY 10001", "555-0100", "555-0101", "ann@example.org",
                              "One", "Two", "Three", "Four"};
                LayoutRecord layout;
                QString dataFile;
                int zoom = 0;
                // Filling has to return 1 for each template, and it reports the layout, the data
                // file and the zoom through the pointers.
                ASSERT_EQ(TemplateFiller(card, f.filePath(), &layout, &dataFile, &zoom, &data, {}), 1);
                // Each shipped template has an entry kind from 1 to 5; none is kind 0.
                EXPECT_GE(layout.TemplateKind, 1);
                EXPECT_LE(layout.TemplateKind, 5);
                // Units are 1 for the A4 folder and 0 for Standard.
                EXPECT_EQ(layout.Units, paper == QLatin1String("A4") ? 1 : 0);
                int32_t width = 0, height = 0;
                // The label's width and height, which every object of the filled card must stay
                // inside.
                GetRegionGeometry(layout, false, nullptr, &width, &height);
                int texts = 0;
                for (ObjectControl* c : ObjectControls(card.Panel)) {
                    const ObjectRecord* r = c->record();
                    EXPECT_GE(r->Left, 0);
                    EXPECT_GE(r->Top, 0);
                    EXPECT_LE(r->Left + r->Width, width);
                    EXPECT_LE(r->Top + r->Height, height);
                    if (r->Kind != okText)
                        continue;
                    ++texts;
                    // A line left as a placeholder, or as the literal 11111, shows that filling
                    // missed it.
                    for (const QByteArray& line : r->Lines)
                        EXPECT_FALSE(TemplatePlaceholders().contains(QString::fromLatin1(line))
                                     || line == "11111")
                            << line.constData();
                }
                EXPECT_GT(texts, 0);
            }
        }
    }
    // Both paper sizes together ship at least 40 templates.
    EXPECT_GE(templates, 40);

    const QDir backgrounds(folder + QStringLiteral("Background"));
    const QFileInfoList pictures = backgrounds.entryInfoList(QDir::Files);
    EXPECT_GE(pictures.size(), 12);
    for (const QFileInfo& f : pictures) {
        // An extension of up to three characters keeps each picture in the wizard's background
        // list.
        EXPECT_LE(f.suffix().size(), 3) << f.fileName().toStdString();
        // Each shipped picture must load to a non-empty graphic.
        EXPECT_FALSE(GraphicLoader(f.filePath(), true).isEmpty()) << f.fileName().toStdString();
    }
}
