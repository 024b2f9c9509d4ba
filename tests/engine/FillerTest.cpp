/*
 * Checks postal-code extraction and TemplateFiller, which loads a saved template into a Card and
 * replaces the placeholder texts of its first region with wizard values. Each filler test builds a
 * template with writeTemplate, which saves through DocumentWriter. It then fills a fresh Design
 * and reads the resulting object texts back with frontTexts. The filler returns 1 on success and
 * 1000 when the file cannot be read.
 */
#include "Card.h"
#include "Docfile.h"
#include "Filler.h"
#include "Gridpnl.h"

#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A code is the first run of exactly five or nine digits. Hyphens inside a run are skipped, as in
// 62704-1234, and any other character ends the run. So 1234 and 5678 are passed over before 12345
// matches, and a six-digit run matches nothing.
TEST(PostalCode, FirstRunOfFiveOrNineDigits)
{
    struct Case { const char* address; const char* code; };
    const Case cases[] = {
        {"12 Elm Street\r\nSpringfield, IL 62704-1234", "627041234"},
        {"Flat 5, 7 Rue X\r\nNew York NY 10001", "10001"},
        {"Somewhere 123456", ""},
        {"Code 1-2-3-4-5 here", "12345"},
        {"No digits at all", ""},
        {"", ""},
        {"99501", "99501"},
        {"1234 5678 12345", "12345"},
        {"12/34_5+6-7 89", ""},
        // A run stops at 32 digits; the scan goes on from the digit that ended it.
        {"1234567890123456789012345678901234567 then 54321", "34567"},
        {"ends with 9876", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindPostalCode(QString::fromLatin1(c.address)), QString::fromLatin1(c.code)) << c.address;
}

namespace {

// Members are built in declaration order, so owner exists before the panel is parented to it, and
// the card is built on both.
struct Design {
    QWidget owner;
    TGridPanel* panel = new TGridPanel(&owner);
    Card card{&owner, panel};
    ObjectHandlers handlers;
};

// A minimal one-row, one-column layout record saved with each template; the filler tests only read
// it back, never inspect it.
LayoutRecord layout()
{
    LayoutRecord l;
    l.Name = "Template";
    l.Rows = 1;
    l.Columns = 1;
    l.Width = 400;
    l.Height = 200;
    return l;
}

// Writes a template whose front holds the given texts (one object per
// entry, each a list of lines) and whose back holds "NAME".
QString writeTemplate(const QString& dir, const QList<QList<QByteArray>>& texts)
{
    Design d;
    // Selects the front region before any objects are created, so the loop fills the front; the
    // later call moves to the back for the NAME object.
    d.card.ChangeRegion(-1, -1, 0, 0, 100, d.handlers);
    for (const auto& lines : texts)
        d.card.CreateTextObject(0, 0)->record()->Lines = lines;
    d.card.ChangeRegion(0, 0, 1, 0, 100, d.handlers);
    d.card.CreateTextObject(0, 0)->record()->Lines = {"NAME"};
    const QString path = dir + "/t.cct";
    // The 150 passed here is the zoom the filler reports back, as the first filler test expects.
    EXPECT_TRUE(DocumentWriter(d.card, path, layout(), QString(), 150, 1, 0, true));
    return path;
}

// Reads the Lines of each object on the card's panel in the order ObjectControls yields them, so
// it shows whichever region is current, not only the front.
QList<QList<QByteArray>> frontTexts(const Card& card)
{
    QList<QList<QByteArray>> out;
    for (ObjectControl* c : ObjectControls(card.Panel))
        out << c->record()->Lines;
    return out;
}

} // namespace

// Only objects whose single line equals a code exactly are replaced. Lowercase, trailing-space and
// two-line copies stay, COMPANY stays because its value is empty, and 11111 takes the postal code
// found in the address.
TEST(TemplateFiller, ReplacesWholeOneLinePlaceholdersOfTheFirstRegionOnly)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir.path(), {{"NAME"}, {"name"}, {"NAME "}, {"NAME", "x"}, {"COMPANY"},
                                                    {"11111"}, {"EMAIL"}, {"USER4"}, {"TITLE"}});
    DesignWizardData data;
    data.Texts = QStringList(DesignWizardData::TextCount, QString());
    // The accented name must come out as the single Latin-1 byte 0xE9 in the object's Lines.
    data.Texts[DesignWizardData::Name] = QString::fromUtf8("Ren\u00e9e");
    data.Texts[DesignWizardData::Company] = "";
    data.Texts[DesignWizardData::Address] = "12 Elm St\r\nSpringfield IL 62704-1234";
    data.Texts[DesignWizardData::Email] = "r@example.org";
    data.Texts[DesignWizardData::User4] = "Fourth";
    QImage img(2, 2, QImage::Format_RGB888);
    img.fill(Qt::yellow);
    data.Background = Graphic::fromImage(img);
    const Graphic bg = *data.Background;

    Design d;
    LayoutRecord l;
    QString df;
    int zoom = 0;
    ASSERT_EQ(TemplateFiller(d.card, path, &l, &df, &zoom, &data, d.handlers), 1);
    EXPECT_EQ(zoom, 150);
    const QList<QList<QByteArray>> expected = {
        {"Ren\xe9" "e"}, {"name"}, {"NAME "}, {"NAME", "x"}, {"COMPANY"}, {"627041234"}, {"r@example.org"},
        {"Fourth"}, {"TITLE"}};
    EXPECT_EQ(frontTexts(d.card), expected);
    EXPECT_EQ(d.panel->Background(), bg);
    // The background is moved out of the wizard data into the panel, leaving the optional empty.
    EXPECT_FALSE(data.Background.has_value());

    // The back keeps its placeholder.
    d.card.ChangeRegion(0, 0, 1, 0, 150, d.handlers);
    EXPECT_EQ(frontTexts(d.card), (QList<QList<QByteArray>>{{"NAME"}}));
    // The background belongs to the first region once it is saved.
    EXPECT_EQ(d.card.Backgrounds[0][0], bg);
}

TEST(TemplateFiller, ShortValueListsAndMissingCodesLeavePlaceholders)
{
    QTemporaryDir dir;
    const QString path = writeTemplate(dir.path(), {{"11111"}, {"NAME"}, {"PHONE"}, {"USER1"}});
    DesignWizardData data;
    // The list is shorter than TextCount. Codes with no value, such as PHONE and USER1 here, keep
    // their text, and 11111 stays because no entry holds a five- or nine-digit run.
    data.Texts = {"Only Name", "", "", "", "Somewhere 123456"};
    Design d;
    LayoutRecord l;
    QString df;
    int zoom = 0;
    ASSERT_EQ(TemplateFiller(d.card, path, &l, &df, &zoom, &data, d.handlers), 1);
    EXPECT_EQ(frontTexts(d.card), (QList<QList<QByteArray>>{{"11111"}, {"Only Name"}, {"PHONE"}, {"USER1"}}));
}

TEST(TemplateFiller, ReaderFailureLeavesZoomUnchanged)
{
    QTemporaryDir dir;
    Design d;
    LayoutRecord l;
    QString df;
    int zoom = 77;
    DesignWizardData data;
    // An unreadable template yields 1000, and zoom keeps its earlier 77.
    EXPECT_EQ(TemplateFiller(d.card, dir.path() + "/missing.cct", &l, &df, &zoom, &data, d.handlers), 1000);
    EXPECT_EQ(zoom, 77);
}
