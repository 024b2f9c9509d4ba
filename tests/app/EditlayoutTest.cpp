// The layout editor: what it shows, the rules applied at OK, and the dialog.
#include "Editlayout.h"
#include "Prompter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Builds an inch record whose lengths are whole hundredths of an inch, so Width 263 shows as
// "2.63" in and as 66.802 mm, or "66.80". Units is left at its default, which the tests below
// treat as inches (0).
LayoutRecord inchLayout()
{
    LayoutRecord l;
    l.Name = "Address 2.63 x 1.00";
    l.Rows = 10;
    l.Columns = 3;
    l.Width = 263;
    l.Height = 100;
    l.TopMargin = 50;
    l.LeftMargin = 19;
    l.ColumnSpace = 12;
    l.RowSpace = 0;
    // TemplateKind and Reserved2 are given non-default values so the edit tests can show that OK
    // carries fields the editor never shows through unchanged.
    l.TemplateKind = 3;
    l.Reserved2[0] = 'k';
    return l;
}

// Builds a millimetre record (Units 1) with lengths in hundredths of a millimetre: Width 6350 is
// 63.50 mm, which is exactly 2.50 in. PaperType 4 is shown as the combo index, with no unit
// conversion.
LayoutRecord mmLayout()
{
    LayoutRecord l;
    l.Name = "Card 63.5 x 38.1";
    l.Rows = 7;
    l.Columns = 3;
    l.Width = 6350;
    l.Height = 3810;
    l.TopMargin = 1510;
    l.LeftMargin = 720;
    l.ColumnSpace = 254;
    l.RowSpace = 0;
    l.PaperType = 4;
    l.Units = 1;
    return l;
}

} // namespace

TEST(EditLayoutShow, FieldsInTheDisplayUnit)
{
    struct Case {
        const char* what;
        LayoutRecord layout;
        bool metric;
        LayoutEditTexts expected;
    };
    // A zero Name, Width, Height, Rows or Columns shows as empty text, while the zero margins and
    // spaces show as "0.00". The form test below sees the same split in its edit boxes.
    LayoutEditTexts zero;
    zero.TopMargin = zero.LeftMargin = zero.ColumnSpace = zero.RowSpace = QStringLiteral("0.00");
    // Worked conversions: LeftMargin 19 is 0.19 in, or 4.826 mm, shown as "4.83". TopMargin 1510
    // is 15.10 mm, or 0.5945 in, shown as "0.59". The last field is the paper index.
    const Case cases[] = {
        {"all-zero record", LayoutRecord(), false, zero},
        {"all-zero record, mm", LayoutRecord(), true, zero},
        {"inch record in inches", inchLayout(), false,
         {QStringLiteral("Address 2.63 x 1.00"), "2.63", "1.00", "10", "3", "0.50", "0.19", "0.12", "0.00", 0}},
        {"inch record in mm", inchLayout(), true,
         {QStringLiteral("Address 2.63 x 1.00"), "66.80", "25.40", "10", "3", "12.70", "4.83", "3.05", "0.00", 0}},
        {"mm record in inches", mmLayout(), false,
         {QStringLiteral("Card 63.5 x 38.1"), "2.50", "1.50", "7", "3", "0.59", "0.28", "0.10", "0.00", 4}},
        {"mm record in mm", mmLayout(), true,
         {QStringLiteral("Card 63.5 x 38.1"), "63.50", "38.10", "7", "3", "15.10", "7.20", "2.54", "0.00", 4}},
    };
    // Each row's label is streamed into the failure message, so a failing row names itself.
    for (const Case& c : cases)
        EXPECT_EQ(LayoutEditShow(c.layout, c.metric), c.expected) << c.what;
}

TEST(EditLayoutRules, MessagesNameTheLimitsInTheDisplayUnit)
{
    // The limits are one range in two units: 0.10 to 17.00 in, and 17.00 × 25.4 = 431.80 mm.
    EXPECT_EQ(RegionSizeMessage(false),
              QStringLiteral("The width and height or each region must be between 0.10 and 17.00 in"));
    EXPECT_EQ(RegionSizeMessage(true),
              QStringLiteral("The width and height or each region must be between 2.54 and 431.80 mm"));
    EXPECT_EQ(InvalidLayoutMessage(), QStringLiteral("Please enter valid layout settings before clicking OK."));
}

TEST(EditLayoutRules, TableOfEdits)
{
    using Edit = std::function<void(LayoutEditTexts&)>;
    using Check = std::function<void(const LayoutRecord&)>;
    // The region type is set on the record before it is shown. The edit changes only the shown
    // texts, and check runs only when the result is Ok.
    struct Case {
        const char* what;
        LayoutRecord layout;
        uint8_t regionType;
        bool metric;
        Edit edit;
        LayoutEditResult result;
        Check check;
    };
    const auto none = [](LayoutEditTexts&) {};
    // Each helper returns an edit that replaces one text and leaves the others exactly as shown,
    // so only that field counts as changed.
    const auto width = [](const char* w) { return [w](LayoutEditTexts& t) { t.Width = QString::fromLatin1(w); }; };
    const auto height = [](const char* h) { return [h](LayoutEditTexts& t) { t.Height = QString::fromLatin1(h); }; };
    const auto rows = [](const char* r) { return [r](LayoutEditTexts& t) { t.Rows = QString::fromLatin1(r); }; };
    const auto columns = [](const char* c) { return [c](LayoutEditTexts& t) { t.Columns = QString::fromLatin1(c); }; };
    const auto ok = LayoutEditResult::Ok;
    const auto invalid = LayoutEditResult::InvalidSettings;
    const auto region = LayoutEditResult::RegionSize;
    // Accepts any record, for rows where only the result matters.
    const Check any = [](const LayoutRecord&) {};

    // The unchanged rows expect the original record back. Reparsing a rounded text such as "4.83"
    // mm would have stored 483 instead of keeping 0.19 in. The "nudge" row relies on 1.15 × 100
    // falling just below 115 in binary floating point. The fold rows show that a side fold (types
    // 1 and 3) doubles the width limit and a top fold (types 2 and 4) doubles the height limit. A
    // 0.19 in top-fold height is refused although 0.10 in passes flat. Type 7 is refused even when
    // nothing is edited.
    const Case cases[] = {
        // Nothing edited: the record comes back as it was, in its own unit.
        {"inch, unchanged", inchLayout(), 0, false, none, ok, [](const LayoutRecord& r) { EXPECT_EQ(r, inchLayout()); }},
        {"inch shown in mm, unchanged", inchLayout(), 0, true, none, ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r, inchLayout()); }},
        {"mm shown in inches, unchanged", mmLayout(), 0, false, none, ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r, mmLayout()); }},
        {"mm shown in inches, name and rows edited", mmLayout(), 0, false,
         [](LayoutEditTexts& t) { t.Name = QStringLiteral("Renamed"); t.Rows = QStringLiteral("8"); }, ok,
         [](const LayoutRecord& r) {
             // Editing only text and count fields leaves the stored unit and every length as they
             // were.
             EXPECT_EQ(r.Name, QByteArray("Renamed"));
             EXPECT_EQ(r.Rows, 8);
             EXPECT_EQ(r.Units, 1);
             EXPECT_EQ(r.Width, 6350);
         }},
        // A length edited: every length is stored in the display unit; the
        // unedited ones are converted exactly from their stored values.
        {"mm shown in inches, height edited", mmLayout(), 0, false, height("1.25"), ok,
         [](const LayoutRecord& r) {
             // Once any length is edited, the whole record switches to the display unit. Each
             // unedited length is converted from its stored value, not from its two-decimal text:
             // ColumnSpace 254 is 2.54 mm, exactly 0.10 in, so 10.
             EXPECT_EQ(r.Units, 0);
             EXPECT_EQ(r.Width, 250);     // 63.50 mm
             EXPECT_EQ(r.Height, 125);
             EXPECT_EQ(r.TopMargin, 59);  // 15.10 mm = 59.45
             EXPECT_EQ(r.LeftMargin, 28); // 7.20 mm = 28.35
             EXPECT_EQ(r.ColumnSpace, 10);
         }},
        {"inch shown in mm, width edited", inchLayout(), 0, true, width("70"), ok,
         [](const LayoutRecord& r) {
             // Height 100 is 1.00 in, or 25.40 mm, giving 2540. ColumnSpace 12 is 0.12 in, or
             // 3.048 mm, which rounds to 305.
             EXPECT_EQ(r.Units, 1);
             EXPECT_EQ(r.Width, 7000);
             EXPECT_EQ(r.Height, 2540);
             EXPECT_EQ(r.TopMargin, 1270);
             EXPECT_EQ(r.LeftMargin, 483); // 0.19 in = 4.826 mm
             EXPECT_EQ(r.ColumnSpace, 305);
         }},
        {"width typed with its nudge", inchLayout(), 0, false, width("1.15"), ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r.Width, 115); }},
        {"width rounds to nearest", inchLayout(), 0, false, width(" 2.6349 "), ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r.Width, 263); }},
        {"negative margin", inchLayout(), 0, false, [](LayoutEditTexts& t) { t.TopMargin = QStringLiteral("-0.10"); },
         ok, [](const LayoutRecord& r) { EXPECT_EQ(r.TopMargin, -10); }},
        {"paper chosen, template kind kept", inchLayout(), 0, false, [](LayoutEditTexts& t) { t.PaperType = 4; }, ok,
         [](const LayoutRecord& r) {
             // The paper index comes from the texts, while TemplateKind and Reserved2 come from
             // the original record.
             EXPECT_EQ(r.PaperType, 4);
             EXPECT_EQ(r.TemplateKind, 3);
             EXPECT_EQ(r.Reserved2[0], 'k');
         }},
        {"long name cut to 49 characters", inchLayout(), 0, false,
         [](LayoutEditTexts& t) { t.Name = QString(60, QLatin1Char('n')); }, ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r.Name, QByteArray(49, 'n')); }},
        {"name in Windows-1252", inchLayout(), 0, false,
         [](LayoutEditTexts& t) { t.Name = QStringLiteral("Caf\u00e9 \u20ac<>\u00bd"); }, ok,
         [](const LayoutRecord& r) { EXPECT_EQ(r.Name, QByteArray("Caf\xe9 \x80<>\xbd")); }},

        // Not numbers, and rows or columns below 1.
        {"empty width", inchLayout(), 0, false, width(""), invalid, any},
        {"width not a number", inchLayout(), 0, false, width("2,63"), invalid, any},
        {"width infinite", inchLayout(), 0, false, width("inf"), invalid, any},
        {"width too large to store", inchLayout(), 0, false, width("1e12"), invalid, any},
        {"empty rows", inchLayout(), 0, false, rows(""), invalid, any},
        {"fractional rows", inchLayout(), 0, false, rows("2.5"), invalid, any},
        {"zero rows", inchLayout(), 0, false, rows("0"), invalid, any},
        {"negative columns", inchLayout(), 0, false, columns("-1"), invalid, any},
        {"margin not a number", inchLayout(), 0, false, [](LayoutEditTexts& t) { t.RowSpace = QStringLiteral("x"); },
         invalid, any},
        {"empty margin", inchLayout(), 0, false, [](LayoutEditTexts& t) { t.LeftMargin.clear(); }, invalid, any},
        {"all-zero record, nothing filled", LayoutRecord(), 0, false, none, invalid, any},

        // Region limits, 10..1700 hundredths of an inch per region.
        {"17.00 in flat", inchLayout(), 0, false, width("17.00"), ok, any},
        {"17.01 in flat", inchLayout(), 0, false, width("17.01"), region, any},
        {"0.10 in flat", inchLayout(), 0, false, height("0.10"), ok, any},
        {"0.09 in flat", inchLayout(), 0, false, height("0.09"), region, any},
        {"34.00 in side fold", inchLayout(), 1, false, width("34.00"), ok, any},
        {"34.02 in side fold", inchLayout(), 3, false, width("34.02"), region, any},
        {"17.01 in high side fold", inchLayout(), 1, false, height("17.01"), region, any},
        {"34.00 in top fold", inchLayout(), 2, false, height("34.00"), ok, any},
        {"34.02 in top fold", inchLayout(), 4, false, height("34.02"), region, any},
        {"0.19 in top fold", inchLayout(), 4, false, height("0.19"), region, any},
        {"431.80 mm flat", inchLayout(), 0, true, width("431.80"), ok, any},
        {"432.07 mm flat", inchLayout(), 0, true, width("432.07"), region, any},
        {"2.54 mm flat", inchLayout(), 0, true, width("2.54"), ok, any},
        {"2.53 mm flat", inchLayout(), 0, true, width("2.53"), region, any},
        {"unknown region type", inchLayout(), 7, false, none, region, any},
        // The region is checked before rows and columns.
        {"region before rows", inchLayout(), 0, false,
         [](LayoutEditTexts& t) { t.Width = QStringLiteral("20"); t.Rows = QStringLiteral("0"); }, region, any},
    };
    for (const Case& c : cases) {
        // The copy carries the region type, so the shown texts and ApplyLayoutEdits see the same
        // record.
        LayoutRecord original = c.layout;
        original.RegionType = c.regionType;
        // The shown texts go in beside the edited ones. A field whose text did not change keeps
        // its stored value, as the unchanged rows prove.
        const LayoutEditTexts shown = LayoutEditShow(original, c.metric);
        LayoutEditTexts edited = shown;
        c.edit(edited);
        LayoutRecord out;
        // The marker name shows that a refused edit writes nothing to out.
        out.Name = "untouched";
        const LayoutEditResult result = ApplyLayoutEdits(original, shown, edited, c.metric, &out);
        EXPECT_EQ(result, c.result) << c.what;
        if (result == LayoutEditResult::Ok) {
            EXPECT_EQ(out.RegionType, c.regionType) << c.what;
            LayoutRecord expected = out;
            // RegionType is cleared on a copy before check runs, so whole-record comparisons
            // against inchLayout() or mmLayout() hold for any region type.
            expected.RegionType = 0;
            c.check(expected);
        } else {
            EXPECT_EQ(out.Name, QByteArray("untouched")) << c.what;
        }
    }
}

TEST(EditLayoutRules, BackPrintableIsWrittenAsOneOrZero)
{
    // Only a stored 1 is written back as 1; 0, 2 and 255 are all written as 0.
    for (auto [stored, written] : {std::pair<int, int>{1, 1}, {0, 0}, {2, 0}, {255, 0}}) {
        LayoutRecord l = inchLayout();
        l.BackPrintable = uint8_t(stored);
        l.StockType = 3;
        const LayoutEditTexts shown = LayoutEditShow(l, false);
        LayoutRecord out;
        // The same texts serve as both shown and edited, so nothing counts as edited.
        ASSERT_EQ(ApplyLayoutEdits(l, shown, shown, false, &out), LayoutEditResult::Ok);
        EXPECT_EQ(out.BackPrintable, written) << stored;
        EXPECT_EQ(out.StockType, 3);
    }
}

TEST(EditLayoutForm, ShowsTheRecordAndRefusesBadSettings)
{
    // The prompter records each message in its log as a "message: " line instead of showing a box.
    ScriptedPrompter prompter;
    LayoutRecord zero;
    TEditLayoutForm form(nullptr, false, &zero);
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Layout"));
    EXPECT_TRUE(form.WidthEdit->text().isEmpty());
    EXPECT_TRUE(form.RowsEdit->text().isEmpty());
    // A zero record shows empty Width and Rows but "0.00" margins, matching LayoutEditShow's
    // all-zero row.
    EXPECT_EQ(form.TopMarginEdit->text(), QStringLiteral("0.00"));
    EXPECT_EQ(form.PaperTypeCombo->currentText(), QStringLiteral("Letter (8 1/2 x 11 in)"));
    EXPECT_EQ(form.PaperTypeCombo->count(), 17);
    EXPECT_EQ(form.RegionTypeCombo->currentText(), QStringLiteral("None"));
    EXPECT_EQ(form.StockTypeCombo->currentText(), QStringLiteral("Normal"));
    // With RegionType, StockType and BackPrintable all zero, their three controls are disabled.
    EXPECT_FALSE(form.RegionTypeCombo->isEnabled());
    EXPECT_FALSE(form.StockTypeCombo->isEnabled());
    EXPECT_FALSE(form.BackPrintableCheck->isEnabled());
    EXPECT_TRUE(form.InchRadio->isChecked());
    EXPECT_EQ(form.UnitTypeLabel->text(), QStringLiteral("Values currently stored internally in inch units"));

    // OK with empty width and rows gives the invalid-settings message, leaves the dialog
    // unaccepted and leaves the record untouched.
    form.OkBtnClick();
    EXPECT_EQ(prompter.log, QStringList{QStringLiteral("message: ") + InvalidLayoutMessage()});
    EXPECT_NE(form.result(), QDialog::Accepted);
    EXPECT_EQ(zero, LayoutRecord());

    form.NameEdit->setText(QStringLiteral("Postcard"));
    // A width of 18 in passes the number checks but exceeds the 17.00 in flat limit, so the region
    // message is shown and the record still stays untouched.
    form.WidthEdit->setText(QStringLiteral("18"));
    form.HeightEdit->setText(QStringLiteral("4"));
    form.RowsEdit->setText(QStringLiteral("2"));
    form.ColumnsEdit->setText(QStringLiteral("1"));
    form.OkBtnClick();
    EXPECT_EQ(prompter.log.last(), QStringLiteral("message: ") + RegionSizeMessage(false));
    EXPECT_EQ(zero, LayoutRecord());

    // At 6 in the region is valid, so the form writes through the pointer in hundredths of an
    // inch: 600 by 400, with Units 0.
    form.WidthEdit->setText(QStringLiteral("6"));
    form.PaperTypeCombo->setCurrentIndex(1);
    form.OkBtnClick();
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(zero.Name, QByteArray("Postcard"));
    EXPECT_EQ(zero.Width, 600);
    EXPECT_EQ(zero.Height, 400);
    EXPECT_EQ(zero.Rows, 2);
    EXPECT_EQ(zero.PaperType, 1);
    EXPECT_EQ(zero.Units, 0);
}

TEST(EditLayoutForm, MillimetreRecordShownInInchesAndStoredInInchesWhenEdited)
{
    ScriptedPrompter prompter;
    LayoutRecord l = mmLayout();
    l.RegionType = 2;
    l.StockType = 1;
    l.BackPrintable = 1;
    TEditLayoutForm form(nullptr, false, &l);
    EXPECT_EQ(form.WidthEdit->text(), QStringLiteral("2.50"));
    EXPECT_EQ(form.UnitTypeLabel->text(), QStringLiteral("Values currently stored internally in mm units"));
    EXPECT_EQ(form.RegionTypeCombo->currentText(), QStringLiteral("Top Fold Wide Card"));
    EXPECT_EQ(form.StockTypeCombo->currentText(), QStringLiteral("CD-R Business Card - High"));
    EXPECT_TRUE(form.BackPrintableCheck->isChecked());
    EXPECT_EQ(form.PaperTypeCombo->currentText(), QStringLiteral("A4 (210 x 297 mm)"));

    // "2.5" differs from the shown "2.50" as text, so it counts as an edit. The record is
    // therefore stored in inches, with Width 250 and Units 0.
    form.WidthEdit->setText(QStringLiteral("2.5"));
    form.OkBtnClick();
    EXPECT_TRUE(prompter.log.isEmpty());
    EXPECT_EQ(l.Width, 250);
    EXPECT_EQ(l.Units, 0);
    // RegionType and StockType survive the switch of units unchanged.
    EXPECT_EQ(l.RegionType, 2);
    EXPECT_EQ(l.StockType, 1);
}

// Paper index 40 lies beyond the combo's 17 entries, so the combo falls back to index 0. Because
// the user did not change it, OK keeps 40.
TEST(EditLayoutForm, UnknownPaperIndexStaysUnlessChosen)
{
    LayoutRecord l = inchLayout();
    l.PaperType = 40;
    TEditLayoutForm form(nullptr, false, &l);
    EXPECT_EQ(form.PaperTypeCombo->currentIndex(), 0);
    form.OkBtnClick();
    EXPECT_EQ(l.PaperType, 40);
}
