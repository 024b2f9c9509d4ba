// The layout files the build puts in the program folder: every stock of the
// stock table is there with its figures, every envelope of the paper table
// opens as a design of its size, and every layout fits its paper.
#include "DDList.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "Print.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// One row of the stock table. key() ("brand part") identifies the row. The six figures are in the
// row's own unit, and a shipped layout stores each of them multiplied by 100.
struct Stock {
    QString brand, part, description, paper, unit, shape;
    int rows = 0, columns = 0;
    double figures[6] = {}; // width, height, top, left, column gap, row gap
    QString key() const { return brand + QLatin1Char(' ') + part; }
};

// A comma-separated line with double-quoted fields.
QStringList splitCsvLine(const QString& line)
{
    // Commas inside quotes do not split a field, a doubled quote inside quotes gives one quote,
    // and the quotes themselves are dropped. For example, "x,""y""",z gives the two fields x,"y"
    // and z.
    QStringList fields;
    QString field;
    bool quoted = false;
    for (int i = 0; i < line.size(); ++i) {
        const QChar ch = line[i];
        if (quoted) {
            // The i + 1 bound keeps a closing quote at the very end of the line from reading past
            // it.
            if (ch == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"'))
                field += ch, ++i;
            else if (ch == QLatin1Char('"'))
                quoted = false;
            else
                field += ch;
        } else if (ch == QLatin1Char('"')) {
            quoted = true;
        } else if (ch == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += ch;
        }
    }
    // The last field is always appended, so an empty line gives one empty field and "a," gives two
    // fields.
    fields << field;
    return fields;
}

QList<Stock> readStockTable()
{
    // Reads the table from the source tree, not from the build output, so the shipped files are
    // checked against their source data.
    const QString text = QString::fromUtf8(testutil::readFile(QStringLiteral(QUIL_SOURCE_DIR "/data/stock-layouts.csv")));
    // SkipEmptyParts drops blank lines, including the empty piece after a final newline.
    QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(lines.isEmpty());
    if (lines.isEmpty())
        return {};
    // trimmed() also removes a trailing carriage return. The header must match exactly, because
    // every field below is read by its position.
    const QStringList header = splitCsvLine(lines.takeFirst().trimmed());
    EXPECT_EQ(header.join(QLatin1Char(',')),
              QStringLiteral("brand,part,description,paper,unit,shape,rows,columns,width,height,top,left,column_gap,row_gap"));
    QList<Stock> stocks;
    for (const QString& line : lines) {
        const QStringList f = splitCsvLine(line.trimmed());
        EXPECT_EQ(f.size(), 14) << line.toStdString();
        // A row with the wrong field count is reported and then skipped rather than read by
        // position.
        if (f.size() != 14)
            continue;
        Stock s;
        s.brand = f[0].trimmed();
        s.part = f[1].trimmed();
        s.description = f[2].trimmed();
        s.paper = f[3];
        s.unit = f[4];
        s.shape = f[5];
        s.rows = f[6].toInt();
        s.columns = f[7].toInt();
        for (int i = 0; i < 6; ++i)
            s.figures[i] = f[8 + i].toDouble();
        stocks << s;
    }
    return stocks;
}

// A decoded layout together with the name of the group file it was read from.
struct Shipped {
    QString group;
    LayoutRecord layout;
};

QList<Shipped> readShipped()
{
    QList<Shipped> all;
    const QString folder = QStringLiteral(QUIL_BIN_DIR);
    // Reads every group file in the build output folder and decodes each of its records in file
    // order.
    for (const QString& group : LayoutGroups(folder)) {
        for (const QByteArray& r : ReadLayoutFile(LayoutGroupPath(folder, group)))
            all << Shipped{group, LayoutRecord::decode(r.constData())};
    }
    return all;
}

// Whether a paper of the paper table is measured in millimetres (its name
// gives its size in the unit it is sold by).
bool isMetricPaper(int index)
{
    return QByteArray(PaperSizeTable().at(index).Name).contains(" mm)");
}

// A layout length in 1/100 inch, unrounded.
double hundredthsOfInch(const LayoutRecord& l, int32_t v) { return l.isMetric() ? v / 0.254 / 100.0 : v; }

// Returns the layout's length at index i, in the same order as Stock::figures, so i must be 0 to
// 5.
int32_t fieldOf(const LayoutRecord& l, int i)
{
    const int32_t v[6] = {l.Width, l.Height, l.TopMargin, l.LeftMargin, l.ColumnSpace, l.RowSpace};
    return v[i];
}

} // namespace

TEST(ShippedLayouts, EveryStockIsShippedWithItsFigures)
{
    const QList<Stock> stocks = readStockTable();
    const QList<Shipped> shipped = readShipped();
    // The lower bound stops a missing or truncated table from passing with nothing to check.
    ASSERT_GT(stocks.size(), 500);

    QHash<QString, int> byKey;
    for (int i = 0; i < stocks.size(); ++i) {
        // A repeated key is reported. The hash then keeps the later row.
        EXPECT_FALSE(byKey.contains(stocks[i].key())) << "two rows for " << stocks[i].key().toStdString();
        byKey.insert(stocks[i].key(), i);
    }

    // Each layout named after a stock is matched with the stock whose
    // "brand part" starts its name (the longest such).
    QList<int> matches(stocks.size(), 0);
    // Used by the note check further down to find the layout of a stock named in a note.
    QHash<QString, const LayoutRecord*> layoutByKey;
    for (const Shipped& s : shipped) {
        const QString text = LayoutListText(s.layout);
        if (!IsLayoutText(text))
            continue;
        // Longest prefix wins. For keys "B 12" and "B 12 3", the text "B 12 3 labels" matches the
        // second one. The required trailing space stops "B 1" from matching "B 12 …".
        int best = -1;
        for (auto it = byKey.cbegin(); it != byKey.cend(); ++it) {
            if (text.startsWith(it.key() + QLatin1Char(' ')) &&
                (best < 0 || it.key().size() > stocks[best].key().size()))
                best = it.value();
        }
        if (best < 0)
            continue; // one of the generic layouts
        ++matches[best];
        layoutByKey.insert(stocks[best].key(), &s.layout);
        const Stock& st = stocks[best];
        const LayoutRecord& l = s.layout;
        const std::string what = text.toStdString();
        // CD/DVD rows are exempt from having their description in the layout's text.
        EXPECT_TRUE(text.contains(st.description) || st.description.startsWith(QLatin1String("CD/DVD"))) << what;
        EXPECT_EQ(l.Rows, st.rows) << what;
        EXPECT_EQ(l.Columns, st.columns) << what;
        // The stock's paper, unit and shape columns must become the codes checked here: 4 for A4,
        // 1 for mm and 3 for cd, with 0 in every other case.
        EXPECT_EQ(l.PaperType, st.paper == QLatin1String("A4") ? 4 : 0) << what;
        EXPECT_EQ(l.Units, st.unit == QLatin1String("mm") ? 1 : 0) << what;
        EXPECT_EQ(l.StockType, st.shape == QLatin1String("cd") ? 3 : 0) << what;
        EXPECT_EQ(l.RegionType, 0) << what;
        // A layout must sit in a group whose name starts with its stock's paper.
        EXPECT_TRUE(s.group.startsWith(st.paper == QLatin1String("A4") ? QLatin1String("A4 ") : QLatin1String("Letter ")))
            << what;
        for (int i = 0; i < 6; ++i) {
            // A figure of 2.625 expects 262.5, so a stored 262 or 263 passes the 0.5 check below.
            const double expected = st.figures[i] * 100.0;
            const double got = fieldOf(l, i);
            // Only width and height may come out short. For an expected 21000, a stored 20800
            // passes because it is at least 20790.
            if (i < 2 && got < expected - 0.5) {
                // Narrowed to the sheet: only stocks listed wider or taller
                // than their sheet, and by at most 1 %.
                EXPECT_GE(got, expected * 0.99) << what << " field " << i;
            } else {
                EXPECT_LE(std::abs(got - expected), 0.5) << what << " field " << i;
            }
        }
    }
    // Each stock must be matched by exactly one layout, so a missing stock and a stock shipped
    // twice both fail here.
    for (int i = 0; i < stocks.size(); ++i)
        EXPECT_EQ(matches[i], 1) << stocks[i].key().toStdString();

    // A note "Same as a, b +n" names stocks with the very same figures.
    for (const Shipped& s : shipped) {
        // For "Same as 12, 34 +3", the prefix and the " +3" are removed, leaving the items 12 and
        // 34. Each item is looked up first as "brand item", using the first word of this layout's
        // text, and then as a whole key.
        QString note = LayoutNotes(s.layout);
        if (!note.startsWith(QLatin1String("Same as ")))
            continue;
        const QString text = LayoutListText(s.layout);
        const QString brand = text.section(QLatin1Char(' '), 0, 0);
        note = note.mid(8);
        note.remove(QRegularExpression(QStringLiteral(" \\+\\d+$")));
        for (const QString& item : note.split(QStringLiteral(", "))) {
            const LayoutRecord* other = layoutByKey.value(brand + QLatin1Char(' ') + item, layoutByKey.value(item));
            // An ASSERT here ends the whole test at the first item that cannot be found.
            ASSERT_NE(other, nullptr) << text.toStdString() << ": " << item.toStdString();
            LayoutRecord a = s.layout;
            LayoutRecord b = *other;
            // The names are cleared because they always differ. Every other field must be equal.
            a.Name = b.Name = QByteArray();
            EXPECT_EQ(a, b) << text.toStdString() << " vs " << item.toStdString();
        }
    }
}

TEST(ShippedLayouts, EveryLayoutFitsItsPaper)
{
    const QList<Shipped> shipped = readShipped();
    ASSERT_FALSE(shipped.isEmpty());
    QSet<QString> groups;
    QSet<QPair<int, int>> regions; // (paper, region type) of folded cards
    QSet<QPair<int, int>> stocks;  // (paper, stock type) of CD stock
    for (const Shipped& s : shipped) {
        groups.insert(s.group);
        const LayoutRecord& l = s.layout;
        const QString text = LayoutListText(l);
        const std::string what = (s.group + QStringLiteral(": ") + text).toStdString();
        // Checked for every record, including those whose text is not a layout.
        EXPECT_LE(l.Name.size(), 49) << what;
        if (!IsLayoutText(text))
            continue;
        int paperWidth = 0;
        int paperHeight = 0;
        // An unknown paper code stops the test, since no size can be compared for it.
        ASSERT_TRUE(PaperSizeLookup(l.PaperType, nullptr, &paperWidth, &paperHeight)) << what;
        EXPECT_EQ(l.Units, isMetricPaper(l.PaperType) ? 1 : 0) << what;
        // A layout is in an "A4 " group exactly when its paper is A4 (code 4).
        EXPECT_EQ(s.group.startsWith(QLatin1String("A4 ")), l.PaperType == 4) << what;
        ASSERT_GE(l.Rows, 1) << what;
        ASSERT_GE(l.Columns, 1) << what;
        EXPECT_GT(l.Width, 0) << what;
        EXPECT_GT(l.Height, 0) << what;
        EXPECT_GE(l.TopMargin, 0) << what;
        EXPECT_GE(l.LeftMargin, 0) << what;
        EXPECT_GE(l.ColumnSpace, 0) << what;
        EXPECT_GE(l.RowSpace, 0) << what;

        // The used extent is the left margin, plus the columns, plus the gaps between them. For
        // example, 3 columns of 100 with a gap of 10 and a margin of 5 give 5 + 300 + 20 = 325,
        // converted from the layout's unit.
        const int usedWidth = MmToInternal(l.Units, l.LeftMargin + l.Columns * l.Width + (l.Columns - 1) * l.ColumnSpace);
        const int usedHeight = MmToInternal(l.Units, l.TopMargin + l.Rows * l.Height + (l.Rows - 1) * l.RowSpace);
        // A sheet that is too wide is checked turned sideways, so a layout meant for landscape
        // printing is compared against the rotated paper.
        if (usedWidth > paperWidth)
            std::swap(paperWidth, paperHeight);
        EXPECT_LE(usedWidth, paperWidth) << what;
        EXPECT_LE(usedHeight, paperHeight) << what;

        int32_t regionWidth = 0;
        int32_t regionHeight = 0;
        // Every layout must give a positive region count and a region size within the allowed
        // limits.
        EXPECT_GT(GetRegionGeometry(l, false, nullptr, &regionWidth, &regionHeight), 0) << what;
        EXPECT_GE(regionWidth, kMinRegionSize) << what;
        EXPECT_LE(regionWidth, kMaxRegionSize) << what;
        EXPECT_GE(regionHeight, kMinRegionSize) << what;
        EXPECT_LE(regionHeight, kMaxRegionSize) << what;
        // A folded card layout must also be marked printable on its back.
        if (l.RegionType != 0) {
            regions.insert({l.PaperType, l.RegionType});
            EXPECT_EQ(l.BackPrintable, 1) << what;
        }
        if (l.StockType != 0)
            stocks.insert({l.PaperType, l.StockType});
    }
    // For both paper 0 and A4, the shipped files must include every folded card type from 1 to 4
    // and every CD stock type from 1 to 3.
    for (int paper : {0, 4}) {
        for (int type = 1; type <= 4; ++type)
            EXPECT_TRUE(regions.contains({paper, type})) << "folded card type " << type << " on paper " << paper;
        for (int type = 1; type <= 3; ++type)
            EXPECT_TRUE(stocks.contains({paper, type})) << "CD stock type " << type << " on paper " << paper;
    }
    // At least ten separate group files must be shipped.
    EXPECT_GE(groups.size(), 10);
}

TEST(ShippedLayouts, EveryEnvelopeOfThePaperTableOpensAsABlankDesignOfItsSize)
{
    const QString folder = QStringLiteral(QUIL_BIN_DIR);
    const QString group = QStringLiteral("Envelopes");
    ASSERT_TRUE(LayoutGroups(folder).contains(group));
    ScriptedPrompter prompter;
    TMainForm frame;
    // The design wizard option is turned off for the design windows created further down.
    frame.Options.ShowDesignWizard = false;
    TLayoutsForm dialog(nullptr, false, nullptr, folder);
    dialog.LayoutCombo->setCurrentText(group);
    // Confirms that selecting the group in the combo opens the Envelopes file.
    ASSERT_EQ(QFileInfo(dialog.CurrentFile()).completeBaseName(), group);

    int envelopes = 0;
    for (int paper = 0; paper < kPaperSizeCount; ++paper) {
        const PaperSize& size = PaperSizeTable().at(paper);
        // Envelopes are the rows of the paper table whose name contains "Envelope".
        if (!QByteArray(size.Name).contains("Envelope"))
            continue;
        ++envelopes;
        const std::string what = size.Name;
        // One layout of the group is this envelope.
        int row = -1;
        for (int i = 0; i < dialog.LayoutList->count(); ++i) {
            const LayoutRecord l = LayoutRecord::decode(dialog.RowRecord(i).constData());
            if (IsLayoutText(LayoutListText(l)) && l.PaperType == paper) {
                // Two layouts on the same envelope paper are reported.
                EXPECT_LT(row, 0) << what << " is there twice";
                row = i;
            }
        }
        ASSERT_GE(row, 0) << what << " has no layout";

        // Chosen in the layouts dialog as a user chooses it.
        LayoutRecord chosen;
        // A new dialog is built for each envelope, with &chosen as its output, so OK writes the
        // selected layout into chosen.
        TLayoutsForm form(nullptr, false, &chosen, folder);
        form.LayoutCombo->setCurrentText(group);
        form.LayoutList->setCurrentRow(row);
        // The preview must draw a sheet for the selected row before it is accepted.
        EXPECT_FALSE(form.Preview().Sheet.isEmpty()) << what;
        form.OkBtnClick();
        ASSERT_EQ(form.result(), QDialog::Accepted) << what;

        // One element the size of the envelope, laid wide, from the very
        // corner: the address runs along the long side.
        EXPECT_EQ(chosen.Rows, 1) << what;
        EXPECT_EQ(chosen.Columns, 1) << what;
        EXPECT_EQ(chosen.TopMargin, 0) << what;
        EXPECT_EQ(chosen.LeftMargin, 0) << what;
        EXPECT_EQ(chosen.RegionType, rtNone) << what;
        EXPECT_EQ(chosen.StockType, 0) << what;
        EXPECT_NE(chosen.BackPrintable, 1) << what;
        EXPECT_EQ(chosen.Units, isMetricPaper(paper) ? 1 : 0) << what;
        // The paper table rounds millimetres to whole 1/100 inch.
        EXPECT_NEAR(hundredthsOfInch(chosen, chosen.Width), size.Height, 0.5) << what;
        // Width is compared with the paper's height because the element is laid wide. For a metric
        // layout, 22000 (220.00 mm) gives 22000 / 0.254 / 100 = 866.14, which is within 0.5 of a
        // table height of 866.
        EXPECT_NEAR(hundredthsOfInch(chosen, chosen.Height), size.Width, 0.5) << what;

        // Printed on the envelope itself, turned to lie wide, with nothing
        // left over around the element.
        const PrintSheet sheet = ComputePrintSheet(chosen, true, false);
        // The sheet is printed on the envelope's own paper code, in landscape, with right and
        // bottom margins of less than 0.01.
        EXPECT_EQ(sheet.PaperCode, size.PaperCode) << what;
        EXPECT_TRUE(sheet.Landscape) << what;
        EXPECT_LT(sheet.MarginRight, 0.01) << what;
        EXPECT_LT(sheet.MarginBottom, 0.01) << what;

        // It opens as a blank design of the envelope's size.
        TMDIChildForm* design = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &chosen);
        ASSERT_NE(design, nullptr) << what;
        // At zoom 100 the panel's size in pixels is expected to match the size in hundredths of an
        // inch to within 1.
        ASSERT_EQ(design->Zoom, 100);
        EXPECT_NEAR(design->CardPanel->width(), size.Height, 1) << what;
        EXPECT_NEAR(design->CardPanel->height(), size.Width, 1) << what;
        // A new design has no object controls on its card and is not yet marked modified.
        EXPECT_TRUE(ObjectControls(design->CardPanel).isEmpty()) << what;
        EXPECT_FALSE(design->Modified) << what;
    }
    // The paper table must have exactly eleven envelope entries.
    EXPECT_EQ(envelopes, 11);
}
