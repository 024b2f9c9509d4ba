/*
 * Exercises printing from the sheet geometry helpers up: the print dialog's input rules, whole
 * print runs written to PDF files and read back with the Poppler tools, Printer Setup, the
 * templates listed in the program's data file, and queues of a private CUPS server. Modal windows
 * opened during a run are answered by WindowDriver, which polls the top-level widgets and acts on
 * them in the order its actions were queued. ScriptedPrompter answers file, setup and message
 * prompts from answers pushed beforehand and logs each one. Printed words are mapped back to sheet
 * positions from their PDF coordinates through positionAt or labelAt, at 72 points to the inch
 * against layouts in hundredths of an inch.
 */
#include "Card.h"
#include "CupsServer.h"
#include "Datareader.h"
#include "Filler.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Main.h"
#include "Mdichild.h"
#include "PrevPrinter.h"
#include "Pickpic.h"
#include "Prevform.h"
#include "Print.h"
#include "Printjob.h"
#include "Printsetup.h"
#include "Prompter.h"
#include "TestUtil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFontMetricsF>
#include <QGroupBox>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMap>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <climits>
#include <sys/stat.h>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <gtest/gtest.h>

namespace {

// ---------------------------------------------------------------- geometry

TEST(PrintGeometry, BackPositionsMirrorTheFronts)
{
    // Each case gives a front element (from 1) of a rows x columns sheet and the position behind
    // it. With flip 1 the element mirrors within its row: in 3 columns 1 and 3 swap and 2 stays.
    // With flip 0 it mirrors within its column: 1 (row 0) goes to row 9, 9 * 3 + 1 = 28, and 14
    // (row 4, column 1) goes to row 5, 5 * 3 + 2 = 17.
    struct Case {
        int element, rows, columns, flip, expected;
    };
    const Case cases[] = {
        {1, 10, 3, 1, 3}, {3, 10, 3, 1, 1}, {4, 10, 3, 1, 6}, {2, 10, 3, 1, 2}, // by column
        {1, 10, 3, 0, 28}, {30, 10, 3, 0, 3}, {14, 10, 3, 0, 17},               // by row
        {1, 1, 1, 0, 1}, {1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MirrorElement(c.element, c.rows, c.columns, c.flip), c.expected)
            << c.element << " flip " << c.flip;
        // The mapping is its own inverse: mirroring the result again gives back the element.
        EXPECT_EQ(MirrorElement(c.expected, c.rows, c.columns, c.flip), c.element);
    }
}

TEST(PrintGeometry, FrontJobNumbersFollowTheEngineLayout)
{
    // FrontJobNumber gives the number (from 1) of the job element printed at a sheet position, or
    // 0 where the job prints nothing. With start 5 and 40 elements, sheet 0 holds elements 1 to 26
    // at positions 5 to 30 and sheet 1 holds 27 to 40 at positions 1 to 14. So position 15 there,
    // all of sheet 2 and a negative sheet give 0.
    struct Case {
        int sheet, position, start, count, expected;
    };
    // 3 columns x 10 rows.
    const Case cases[] = {
        {0, 5, 5, 2, 1},  {0, 6, 5, 2, 2},  {0, 7, 5, 2, 0},   {0, 4, 5, 2, 0},  // start 5, quantity 2
        {0, 30, 5, 40, 26}, {1, 1, 5, 40, 27}, {1, 14, 5, 40, 40}, {1, 15, 5, 40, 0}, // over two sheets
        {2, 1, 5, 40, 0}, {0, 1, 1, 30, 1}, {0, 31, 1, 30, 0}, {-1, 1, 1, 30, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrontJobNumber(c.sheet, c.position, 10, 3, c.start, c.count), c.expected)
            << "sheet " << c.sheet << " position " << c.position;
}

TEST(PrintGeometry, FacesTakeTheirHalfOfTheElement)
{
    // R has odd sizes, 501 x 301, to pin down the halving. A half is 251 wide, and face 1 starts
    // at 100 + 250 = 350 and ends at 601 like R. Side folds split the width and top folds the
    // height. Side 1 face 0 is the second half, and rtNone keeps the whole element.
    const QRect R(100, 200, 501, 301);
    struct Case {
        int type, side, face;
        QRect expected;
    };
    const Case cases[] = {
        {rtNone, 0, 0, R},
        {rtNone, 1, 0, R},
        {rtSideFoldTallCard, 0, 0, QRect(100, 200, 251, 301)},
        {rtSideFoldTallCard, 0, 1, QRect(350, 200, 251, 301)},
        {rtSideFoldWideCard, 1, 0, QRect(350, 200, 251, 301)},
        {rtTopFoldWideCard, 0, 0, QRect(100, 200, 501, 151)},
        {rtTopFoldTallCard, 0, 1, QRect(100, 350, 501, 151)},
        {rtTopFoldTallCard, 1, 0, QRect(100, 350, 501, 151)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintFaceRect(R, c.type, c.side, c.face), c.expected) << c.type << "/" << c.side << "/" << c.face;
}

// Units 0 are hundredths of an inch, as 250 = 2.5 in in the sheet test shows; units 1 are
// hundredths of a millimetre, where 6350 = 2.5 in.
LayoutRecord sheetLayout(int rows, int columns, int width, int height, uint8_t units = 0)
{
    LayoutRecord l;
    l.Name = "Print test";
    l.Rows = rows;
    l.Columns = columns;
    l.Width = width;
    l.Height = height;
    l.Units = units;
    l.PaperType = 0; // Letter
    return l;
}

TEST(PrintGeometry, SheetFromLayout)
{
    // Letter, 3 x 10 labels of 2.5 x 1 in from (0.5, 0.5) with 0.25 in between.
    LayoutRecord l = sheetLayout(10, 3, 250, 100);
    l.LeftMargin = 50;
    l.TopMargin = 50;
    l.ColumnSpace = 25;
    // PaperWidth stays in hundredths of an inch (850 for Letter), while column sizes and margins
    // come out in inches.
    PrintSheet s = ComputePrintSheet(l, true, false);
    EXPECT_FALSE(s.Landscape);
    EXPECT_DOUBLE_EQ(s.ColumnWidth, 2.5);
    EXPECT_DOUBLE_EQ(s.MarginRight, 0.0);  // 8.5 - (0.5 + 7.5 + 0.5)
    EXPECT_DOUBLE_EQ(s.MarginBottom, 0.5); // 11 - (0.5 + 10)
    EXPECT_EQ(s.PaperWidth, 850);

    // Wider than the paper: the paper turns, and the margins turn with it.
    LayoutRecord wide = sheetLayout(2, 2, 500, 400);
    wide.LeftMargin = 50;
    s = ComputePrintSheet(wide, true, false);
    EXPECT_TRUE(s.Landscape);
    EXPECT_DOUBLE_EQ(s.MarginRight, 0.5);  // 11 - 10.5
    EXPECT_DOUBLE_EQ(s.MarginBottom, 0.5); // 8.5 - 8
    // Without the orientation option the printer's orientation rules.
    s = ComputePrintSheet(wide, false, false);
    EXPECT_FALSE(s.Landscape);
    // Upright, the 10.5 in exceed the 8.5 in paper, yet the right margin comes out 0, not
    // negative.
    EXPECT_DOUBLE_EQ(s.MarginRight, 0.0);
    EXPECT_DOUBLE_EQ(s.MarginBottom, 3.0); // 11 - 8
    // With the option off, the third argument alone gives landscape, even for the 3 x 10 sheet
    // that fits upright.
    EXPECT_TRUE(ComputePrintSheet(l, false, true).Landscape);

    // The same layout in millimetres gives the same sheet.
    LayoutRecord mm = sheetLayout(10, 3, 6350, 2540, 1);
    mm.LeftMargin = 1270;
    mm.TopMargin = 1270;
    mm.ColumnSpace = 635;
    const PrintSheet m = ComputePrintSheet(mm, true, false);
    s = ComputePrintSheet(l, true, false);
    EXPECT_NEAR(m.ColumnWidth, s.ColumnWidth, 1e-9);
    EXPECT_NEAR(m.ColumnSpace, s.ColumnSpace, 1e-9);
    EXPECT_NEAR(m.MarginLeft, s.MarginLeft, 1e-9);
    EXPECT_NEAR(m.MarginBottom, s.MarginBottom, 1e-9);
}

// ---------------------------------------------------------------- dialog

TEST(PrintForm, OkChecksStartAndQuantity)
{
    // Each case types a start and a quantity, picks pages or individual elements, presses OK, and
    // checks three things: acceptance, the one message shown and the quantity field afterwards.
    // The form's 30 is the bound named in the start message.
    struct Case {
        const char* start;
        const char* quantity;
        bool pages;
        bool accepted;
        const char* message; // empty: none
        const char* quantityAfter;
    };
    // Blanks around a start are accepted. These are refused with a message: a start outside 1 to
    // 30, a non-number or empty start, a zero or fractional quantity, a number beyond int and the
    // large page count. In pages mode, 2 pages become 2 * 30 = 60 elements.
    const Case cases[] = {
        {"1", "30", false, true, "", "30"},
        {" 30 ", "1", false, true, "", "1"},
        {"31", "1", false, false, "Please enter a starting position between 1 and 30.", "1"},
        {"0", "1", false, false, "Please enter a starting position between 1 and 30.", "1"},
        {"x", "1", false, false, "Please enter a starting position between 1 and 30.", "1"},
        {"", "1", false, false, "Please enter a starting position between 1 and 30.", "1"},
        {"1", "0", false, false, "Please enter a valid quatity to print.", "0"},
        {"1", "2.5", false, false, "Please enter a valid quatity to print.", "2.5"},
        {"1", "2", true, true, "", "60"}, // pages times elements
        {"1", "71582787", true, false, "Please enter a valid quatity to print.", "71582787"}, // would overflow
        {"1", "99999999999", false, false, "Please enter a valid quatity to print.", "99999999999"},
    };
    for (const Case& c : cases) {
        ScriptedPrompter prompter;
        TPrintForm form(nullptr, 30, 0);
        form.StartEdit->setText(QString::fromLatin1(c.start));
        form.QtyEdit->setText(QString::fromLatin1(c.quantity));
        (c.pages ? form.PagesRadio : form.IndividualRadio)->setChecked(true);
        form.OkBtnClick();
        SCOPED_TRACE(std::string(c.start) + " / " + c.quantity);
        EXPECT_EQ(form.result() == QDialog::Accepted, c.accepted);
        if (*c.message) {
            EXPECT_EQ(prompter.log, QStringList{QStringLiteral("message: ") + QString::fromLatin1(c.message)});
        } else {
            EXPECT_TRUE(prompter.log.isEmpty());
        }
        EXPECT_EQ(form.QtyEdit->text(), QString::fromLatin1(c.quantityAfter));
        if (c.accepted) {
            // After acceptance a page count has been turned into elements, so the individual radio
            // is checked.
            EXPECT_TRUE(form.IndividualRadio->isChecked()); // the field now counts elements
        }
    }
}

TEST(PrintForm, ControlsFollowTheirRules)
{
    // The third argument is the record count: 0 hides All in database, while 1234 shows it and
    // becomes the quantity.
    TPrintForm none(nullptr, 30, 0);
    EXPECT_FALSE(none.AllInDBBtn->isVisibleTo(&none));
    EXPECT_EQ(none.StartUpDown->maximum(), 30);
    // The up-down control writes its value into the start field.
    none.StartUpDown->setValue(7);
    EXPECT_EQ(none.StartEdit->text(), QStringLiteral("7"));

    TPrintForm form(nullptr, 30, 1234);
    EXPECT_TRUE(form.AllInDBBtn->isVisibleTo(&form));
    form.PagesRadio->setChecked(true);
    // All in database switches pages mode back to individual elements, as the record count counts
    // elements.
    form.AllInDBBtn->click();
    EXPECT_TRUE(form.IndividualRadio->isChecked());
    EXPECT_EQ(form.QtyEdit->text(), QStringLiteral("1234"));

    // The flip check shows the other turning instruction.
    form.InstructionsGroup->show();
    form.TopFlipMemo->show();
    form.SideFlipMemo->hide();
    form.FlipCheck->click();
    EXPECT_FALSE(form.TopFlipMemo->isVisibleTo(&form));
    EXPECT_TRUE(form.SideFlipMemo->isVisibleTo(&form));
    form.FlipCheck->click();
    EXPECT_TRUE(form.TopFlipMemo->isVisibleTo(&form));
    EXPECT_FALSE(form.SideFlipMemo->isVisibleTo(&form));
}

// ---------------------------------------------------------------- printing

// Answers the modal windows a print run opens, one action per window as it
// shows, in order.
class WindowDriver {
public:
    using Action = std::function<void(QWidget*)>;
    // The zero-interval timer polls on each pass of whatever event loop is running, the nested
    // loops of modal dialogs included, so queued actions can answer windows while PrintDesign
    // blocks.
    WindowDriver()
    {
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { poll(); });
        m_timer.start();
    }
    // Acts on the next visible print dialog.
    void onPrintForm(std::function<void(TPrintForm*)> a)
    {
        // The cast is unchecked here because poll only hands an action a widget whose dynamic type
        // matched its kind.
        m_actions.push_back({Kind::Form, [a](QWidget* w) { a(static_cast<TPrintForm*>(w)); }});
    }
    void onPreview(std::function<void(TPreviewForm*)> a)
    {
        m_actions.push_back({Kind::Preview, [a](QWidget* w) { a(static_cast<TPreviewForm*>(w)); }});
    }
    void onProgress(std::function<void(QProgressDialog*)> a)
    {
        m_actions.push_back({Kind::Progress, [a](QWidget* w) { a(static_cast<QProgressDialog*>(w)); }});
    }
    // True once every queued action has run; tests check it after a run to see that each expected
    // window came.
    bool done() const { return m_actions.empty(); }
    QStringList seen; // what each print dialog showed

private:
    enum class Kind { Form, Preview, Progress };
    // Only the front action is tried, on the first visible top-level widget of its kind, so later
    // actions wait their turn. The action is popped before it runs. m_busy keeps a nested event
    // loop inside the action from starting the next action before this one returns.
    void poll()
    {
        if (m_actions.empty() || m_busy)
            return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (!w->isVisible())
                continue;
            const Kind k = m_actions.front().first;
            const bool match = (k == Kind::Form && dynamic_cast<TPrintForm*>(w))
                || (k == Kind::Preview && dynamic_cast<TPreviewForm*>(w))
                || (k == Kind::Progress && dynamic_cast<QProgressDialog*>(w));
            if (!match)
                continue;
            const Action a = m_actions.front().second;
            m_actions.pop_front();
            m_busy = true;
            a(w);
            m_busy = false;
            return;
        }
    }
    QTimer m_timer;
    std::deque<std::pair<Kind, Action>> m_actions;
    bool m_busy = false;
};

// One word of a PDF page: page counted from 0, centre and width in points from the page's top
// left, as pdftotext -bbox gives them.
struct Word {
    int page;
    QString text;
    double x, y; // centre, points
    double width; // points
};

QList<Word> pdfWords(const QString& pdf)
{
    // pdftotext -bbox writes HTML with a <page> element per page and a <word> element with its box
    // per word. The regex matches either, so the page counter moves at each page start and each
    // word takes the current page, the first being 0.
    const QString html = QString::fromUtf8(testutil::runTool("pdftotext", {"-bbox", pdf, "-"}));
    QList<Word> out;
    int page = -1;
    static const QRegularExpression re(
        R"re(<page |<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
    auto it = re.globalMatch(html);
    while (it.hasNext()) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        QString text = m.captured(5);
        // &amp; is undone last, so a literal "&lt;" in the text (written "&amp;lt;") stays "&lt;"
        // instead of becoming "<".
        text.replace(QStringLiteral("&quot;"), QStringLiteral("\""))
            .replace(QStringLiteral("&apos;"), QStringLiteral("'"))
            .replace(QStringLiteral("&lt;"), QStringLiteral("<"))
            .replace(QStringLiteral("&gt;"), QStringLiteral(">"))
            .replace(QStringLiteral("&amp;"), QStringLiteral("&"));
        // The centre is the mean of the min and max coordinates, and the width is their
        // difference.
        out.append({page, text, (m.captured(1).toDouble() + m.captured(3).toDouble()) / 2,
                    (m.captured(2).toDouble() + m.captured(4).toDouble()) / 2,
                    m.captured(3).toDouble() - m.captured(1).toDouble()});
    }
    return out;
}

int pdfPages(const QString& pdf)
{
    const QString info = QString::fromUtf8(testutil::runTool("pdfinfo", {pdf}));
    const auto m = QRegularExpression(R"(Pages:\s+(\d+))").match(info);
    // Gives -1 when pdfinfo's output has no page count, for example for a missing or unreadable
    // file.
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// The label stock of these tests: Letter, 3 x `rows` labels of 2.5 x 1 in
// from (0.5, 0.5), 0.25 in between the columns.
constexpr int kLeft = 50, kTop = 50, kWidth = 250, kHeight = 100, kGap = 25;

LayoutRecord labelLayout(int rows, uint8_t backPrintable = 0)
{
    LayoutRecord l = sheetLayout(rows, 3, kWidth, kHeight);
    l.LeftMargin = kLeft;
    l.TopMargin = kTop;
    l.ColumnSpace = kGap;
    l.BackPrintable = backPrintable;
    return l;
}

// The sheet position (from 1) a point in points lies in; 0 outside labels.
int positionAt(double xPt, double yPt, int rows)
{
    const double x = xPt * 100 / 72 - kLeft;
    const double y = yPt * 100 / 72 - kTop;
    if (x < 0 || y < 0)
        return 0;
    const int col = static_cast<int>(x / (kWidth + kGap));
    const int row = static_cast<int>(y / kHeight);
    // There are only three columns. A point in the 0.25 in gap after a label (more than 250 into
    // its 275 pitch) or below the last row is outside every label.
    if (col > 2 || row >= rows || x - col * (kWidth + kGap) > kWidth)
        return 0;
    return row * 3 + col + 1;
}

// Presses the progress window's Cancel button.
void pressCancel(QProgressDialog* p)
{
    // The first push button child of the progress window is its Cancel button; a mouse click takes
    // the path a user's press takes.
    QPushButton* button = p->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton);
}

struct PrintFixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;
    WindowDriver driver;

    PrintFixture()
    {
        // The design wizard would open a window of its own, and crop marks would add ink the pixel
        // and word counts do not expect, so both start off.
        frame.Options.ShowDesignWizard = false;
        frame.Options.CropMarks = false;
        frame.resize(1000, 800);
        // Output goes to PDF with no file name, so each run asks for a name through the save
        // prompt, which the pushed paths answer.
        QPrinter* p = frame.Printer();
        p->setOutputFormat(QPrinter::PdfFormat);
        p->setOutputFileName(QString());
    }

    // A blank design with a text on the front showing the first field of
    // the data file and, on a printable back, one showing the second.
    TMDIChildForm* design(const LayoutRecord& l, int records)
    {
        // The data file holds `records` lines "F<i>,B<i>", so each printed word names its record
        // and its side; Reader->Open reports the 2 fields.
        TMDIChildForm* w = frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, QString(), &l);
        EXPECT_NE(w, nullptr);
        QByteArray csv;
        for (int i = 0; i < records; ++i)
            csv += "F" + QByteArray::number(i) + ",B" + QByteArray::number(i) + "\r\n";
        const QString data = dir.filePath(QStringLiteral("data.csv"));
        testutil::writeFile(data, csv);
        w->DataFileName = data;
        QStringList names;
        EXPECT_EQ(w->Reader->Open(data, names), 2);
        addText(w, "{-TEXTFIELD-0-}");
        // Only a layout with BackPrintable 1 gets the back text. Region 1 is the back, and region
        // 0 is selected again so objects added later go on the front.
        if (l.BackPrintable == 1) {
            EXPECT_TRUE(w->SelectRegion(1));
            addText(w, "{-TEXTFIELD-1-}");
            EXPECT_TRUE(w->SelectRegion(0));
        }
        return w;
    }

    static TPaintBox* addText(TMDIChildForm* w, const QByteArray& text)
    {
        // The text sits 0.4 in from the left and 0.3 in from the top of its label and is 1.5 x 0.4
        // in, all in design hundredths; showAtZoom places the control for the window's zoom.
        TPaintBox* t = w->Card->CreateTextObject(0, 0);
        ObjectRecord* r = t->record();
        r->Lines = {text};
        r->Left = 40;
        r->Top = 30;
        r->Width = 150;
        r->Height = 40;
        r->showAtZoom(w->Zoom);
        return t;
    }

    // Prints (answering the print dialog with `fill`) into `pdf`.
    void print(TMDIChildForm* w, const QString& pdf, std::function<void(TPrintForm*)> fill)
    {
        // The dialog action is queued before PrintDesign, which blocks in the dialog's modal loop;
        // with `fill` null, the dialog's own values are accepted.
        driver.onPrintForm([fill](TPrintForm* f) {
            if (fill)
                fill(f);
            f->OkBtn->click();
        });
        prompter.push(pdf);
        w->PrintDesign(false);
        // The pushed file name answers the save prompt; done() confirms that the print dialog did
        // appear.
        EXPECT_TRUE(driver.done());
    }
};

// Start and quantity are typed as text, so OK runs its own parsing on them.
void setJob(TPrintForm* f, int start, int quantity)
{
    f->StartEdit->setText(QString::number(start));
    f->QtyEdit->setText(QString::number(quantity));
}

TEST(PrintDesign, EachElementShowsItsRecordFromTheStartPosition)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(10), 100);
    const QString pdf = f.dir.filePath("labels.pdf");
    // 30 labels from position 5: 26 on the first sheet (positions 5 to 30) and the last 4 on
    // positions 1 to 4 of the second.
    f.print(w, pdf, [](TPrintForm* form) {
        // The quantity starts at a sheet's 30 labels. Single-sided stock hides the side panel, and
        // with records loaded All in database shows.
        EXPECT_EQ(form->QtyEdit->text(), QStringLiteral("30"));
        EXPECT_FALSE(form->SidePanel->isVisibleTo(form));
        EXPECT_TRUE(form->AllInDBBtn->isVisibleTo(form));
        setJob(form, 5, 30);
    });
    ASSERT_EQ(pdfPages(pdf), 2);
    const QList<Word> words = pdfWords(pdf);
    ASSERT_EQ(words.size(), 30);
    for (const Word& word : words) {
        // Element k (from 1) shows record k - 1 at sheet position
        // start + k - 1, going on at position 1 of the next sheet.
        ASSERT_TRUE(word.text.startsWith('F')) << word.text.toStdString();
        const int k = word.text.mid(1).toInt() + 1;
        // For example, element 27 (record F26) goes to position 1 of page 1, and element 1 goes to
        // position 5 of page 0.
        const int position = k <= 26 ? k + 4 : k - 26;
        EXPECT_EQ(word.page, k <= 26 ? 0 : 1) << k;
        EXPECT_EQ(positionAt(word.x, word.y, 10), position) << k;
    }
    // The start position typed is kept on the window for the next job.
    EXPECT_EQ(w->PrintStart, 5);
    // The file name asked for is not kept for the next job.
    EXPECT_TRUE(f.frame.Printer()->outputFileName().isEmpty());
    // Exactly one save prompt comes for the whole two-sheet job.
    EXPECT_EQ(f.prompter.log.filter(QStringLiteral("save: ")).size(), 1);
}

TEST(PrintDesign, RecordsOfATableWithALongNoteAndATooWideNumberPrint)
{
    // A Clipper table: NOTE C(300) beside AGE N(3), the first record's age
    // too wide for its field (stored as asterisks), the second record's
    // note all 300 characters.
    PrintFixture f;
    // The first note has a run of three blanks; the second is 300 characters cut from the repeated
    // sentence.
    const QByteArray notes[] = {"Leave parcels with the neighbour at number 9   if nobody answers",
                                QByteArray("Deliver between nine and five. ").repeated(10).left(300)};
    const QByteArray ages[] = {"***", "42"};
    const QString table = f.dir.filePath(QStringLiteral("notes.dbf"));
    // A Python helper from the tools folder writes the table, given the note width and each
    // record's note and age.
    testutil::runTool(QStringLiteral("/usr/bin/python3"),
                      {testutil::toolsDir() + QStringLiteral("/make_note_age_dbf.py"), table, QStringLiteral("300"),
                       notes[0], ages[0], notes[1], ages[1]});

    // Two labels of 7.5 x 4.5 in, one above the other, from (0.5, 0.5).
    LayoutRecord l = sheetLayout(2, 1, 750, 450);
    l.LeftMargin = kLeft;
    l.TopMargin = kTop;
    TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(w, nullptr);
    w->DataFileName = table;
    QStringList names;
    ASSERT_EQ(w->Reader->Open(table, names), 2);
    ObjectRecord* note = PrintFixture::addText(w, "{-NOTE-}")->record();
    // TextStyle 0 wraps the note over its 6.5 x 3 in box; the age box starts at 3.6 in, below the
    // note's 0.3 to 3.3 in.
    note->TextStyle = 0; // wrapped
    note->Width = 650;
    note->Height = 300;
    note->showAtZoom(w->Zoom);
    ObjectRecord* age = PrintFixture::addText(w, "{-AGE-}")->record();
    age->Top = 360;
    age->showAtZoom(w->Zoom);

    const QString pdf = f.dir.filePath("notes.pdf");
    f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 2); });
    ASSERT_EQ(pdfPages(pdf), 1);
    // Each label's words, line by line, are its record's note and age.
    QList<Word> words = pdfWords(pdf);
    // Sorting on rounded y first, then x, gives reading order even where words of one line differ
    // in y by a fraction of a point.
    std::sort(words.begin(), words.end(),
              [](const Word& a, const Word& b) { return std::pair(qRound(a.y), a.x) < std::pair(qRound(b.y), b.x); });
    QStringList printed[2];
    for (const Word& word : words) {
        // The label comes from the word's height on the page: (y in hundredths - 50) / 450 is 0
        // for the upper label and 1 for the lower.
        const int label = static_cast<int>((word.y * 100 / 72 - kTop) / 450);
        ASSERT_TRUE(label == 0 || label == 1) << word.text.toStdString();
        printed[label] << word.text;
    }
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(printed[i].join(' '), QString::fromLatin1(notes[i].simplified() + ' ' + ages[i])) << i;
}

TEST(PrintDesign, ZoomedDesignPrintsAtTrueSizeAndStaysZoomed)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    const QString plain = f.dir.filePath("100.pdf");
    f.print(w, plain, nullptr);
    // The zoom is changed after the first print, and the second print must not depend on it.
    w->SetZoom(150, false);
    const QRect zoomed = ObjectControls(w->CardPanel).first()->geometry();
    const QString large = f.dir.filePath("150.pdf");
    f.print(w, large, nullptr);

    const QList<Word> a = pdfWords(plain);
    const QList<Word> b = pdfWords(large);
    ASSERT_EQ(a.size(), 6);
    ASSERT_EQ(b.size(), a.size());
    for (int i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].text, b[i].text);
        // Word positions agree within 0.01 pt between the runs at 100 % and at 150 %.
        EXPECT_NEAR(a[i].x, b[i].x, 0.01);
        EXPECT_NEAR(a[i].y, b[i].y, 0.01);
    }
    // The object prints where the design puts it: 0.4 in into its label.
    const Word& first = a.first();
    EXPECT_EQ(first.text, QStringLiteral("F0"));
    // Multiplying by 0.72 turns hundredths into points. The first word's centre must lie inside
    // its text box, 0.4 to 1.9 in across and 0.3 to 0.7 in down from the label's corner.
    EXPECT_GT(first.x, (kLeft + 40) * 0.72);
    EXPECT_LT(first.x, (kLeft + 40 + 150) * 0.72);
    EXPECT_GT(first.y, (kTop + 30) * 0.72);
    EXPECT_LT(first.y, (kTop + 30 + 40) * 0.72);

    // Printing leaves the zoom, the control's geometry and the number of controls as they were.
    EXPECT_EQ(w->Zoom, 150);
    EXPECT_EQ(ObjectControls(w->CardPanel).first()->geometry(), zoomed);
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 1);
}

// Dark pixels of page 1 of `pdf` rendered at 100 dpi inside `area`.
int darkPixels(const QString& pdf, const QString& prefix, const QRect& area)
{
    // At 100 dpi a pixel is one hundredth of an inch, so `area` is in the layout's units; the page
    // number in pdftoppm's file name may be padded, so both names are tried.
    testutil::runTool("pdftoppm", {"-r", "100", "-gray", "-f", "1", "-l", "1", "-png", pdf, prefix});
    QImage image(prefix + QStringLiteral("-1.png"));
    if (image.isNull())
        image.load(prefix + QStringLiteral("-01.png"));
    EXPECT_FALSE(image.isNull());
    int n = 0;
    for (int y = area.top(); y <= area.bottom() && y < image.height(); ++y)
        for (int x = area.left(); x <= area.right() && x < image.width(); ++x)
            n += qGray(image.pixel(x, y)) < 128;
    return n;
}

TEST(PrintDesign, CropMarksByOption)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    const QString without = f.dir.filePath("plain.pdf");
    f.print(w, without, nullptr);
    f.frame.Options.CropMarks = true;
    const QString with = f.dir.filePath("marks.pdf");
    f.print(w, with, nullptr);

    // Above the first row, at the left edge of the first column (x = 0.5 in).
    const QRect band(kLeft - 2, 0, 5, kTop - 10);
    EXPECT_EQ(darkPixels(without, f.dir.filePath("a"), band), 0);
    EXPECT_GT(darkPixels(with, f.dir.filePath("b"), band), 3);
    // Between the marks of the first and second column edges nothing is drawn.
    EXPECT_EQ(darkPixels(with, f.dir.filePath("c"), QRect(kLeft + 20, 0, 100, kTop - 10)), 0);
}

// Prints fronts and backs of a double-sided job and checks that every
// back lies behind its own front, with the same record.
void checkBacks(bool otherWay, int expectedFlip)
{
    // Both sides print, each into its own file. 7 elements from position 2 of a 6-label sheet fill
    // positions 2 to 6 of sheet 0 and 1 to 2 of sheet 1, so each file has 2 pages.
    PrintFixture f;
    const int rows = 2;
    TMDIChildForm* w = f.design(labelLayout(rows, 1), 20);
    const QString fronts = f.dir.filePath("fronts.pdf");
    const QString backs = f.dir.filePath("backs.pdf");
    QStringList shown;
    f.driver.onPrintForm([&](TPrintForm* form) {
        EXPECT_TRUE(form->SidePanel->isVisibleTo(form));
        // Back-printable stock shows the side panel, which starts on side 1.
        EXPECT_EQ(form->SideCombo->currentText(), QStringLiteral("Side 1"));
        form->SideCombo->setCurrentIndex(0); // both sides
        setJob(form, 2, 7);                  // from mid-sheet over two sheets
        form->OkBtn->click();
    });
    f.driver.onPrintForm([&](TPrintForm* form) {
        EXPECT_FALSE(form->OptionsGroup->isVisibleTo(form));
        // The second dialog, for the backs, hides the job options and shows the turning
        // instructions.
        EXPECT_TRUE(form->InstructionsGroup->isVisibleTo(form));
        EXPECT_TRUE(form->FlipPanel->isVisibleTo(form)); // flat stock may turn either way
        EXPECT_TRUE(form->TopFlipMemo->isVisibleTo(form));
        EXPECT_FALSE(form->SideFlipMemo->isVisibleTo(form));
        EXPECT_FALSE(form->SingleSideMemo->isVisibleTo(form));
        // A click on the flip check changes the turn from top to bottom (PrintFlip 0) to side to
        // side (1).
        if (otherWay)
            form->FlipCheck->click();
        form->OkBtn->click();
    });
    f.prompter.push(fronts);
    f.prompter.push(backs);
    w->PrintDesign(false);
    EXPECT_TRUE(f.driver.done());
    EXPECT_EQ(w->PrintFlip, expectedFlip);

    ASSERT_EQ(pdfPages(fronts), 2);
    ASSERT_EQ(pdfPages(backs), 2);
    // Keyed by record number. Each back word B<n> must be on the same page index as F<n>, at a
    // position that MirrorElement maps onto F<n>'s position.
    QMap<QString, std::pair<int, int>> front; // record -> (sheet, position)
    for (const Word& word : pdfWords(fronts))
        front.insert(word.text.mid(1), {word.page, positionAt(word.x, word.y, rows)});
    ASSERT_EQ(front.size(), 7);
    const QList<Word> back = pdfWords(backs);
    ASSERT_EQ(back.size(), 7);
    for (const Word& word : back) {
        ASSERT_TRUE(word.text.startsWith('B'));
        const QString record = word.text.mid(1);
        ASSERT_TRUE(front.contains(record)) << record.toStdString();
        EXPECT_EQ(word.page, front[record].first) << record.toStdString();
        EXPECT_EQ(MirrorElement(positionAt(word.x, word.y, rows), rows, 3, expectedFlip), front[record].second)
            << record.toStdString();
    }
}

TEST(PrintDesign, BacksLineUpBehindTheirFrontsTurnedTopToBottom) { checkBacks(false, 0); }

TEST(PrintDesign, BacksLineUpBehindTheirFrontsTurnedSideToSide) { checkBacks(true, 1); }

TEST(PrintDesign, FoldedCardPrintsItsFacesOnTheirHalves)
{
    PrintFixture f;
    // A side-fold card, one per sheet: 8 x 5 in, faces of 4 x 5 in.
    LayoutRecord l = sheetLayout(1, 1, 800, 500);
    l.LeftMargin = 25;
    l.TopMargin = 25;
    l.RegionType = rtSideFoldTallCard;
    l.BackPrintable = 1;
    TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &l);
    ASSERT_NE(w, nullptr);
    // Region list: Inside (front face 1), Inside Cover (front face 0), Cover (back).
    const char* texts[] = {"INSIDE", "COVERINSIDE", "COVER"};
    // Each of the three regions gets a text naming it.
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(w->SelectRegion(i));
        PrintFixture::addText(w, texts[i]);
    }
    ASSERT_TRUE(w->SelectRegion(0));
    const QString fronts = f.dir.filePath("front.pdf");
    const QString backs = f.dir.filePath("back.pdf");
    f.driver.onPrintForm([](TPrintForm* form) {
        // A folded card's dialog starts on Both Sides.
        EXPECT_EQ(form->SideCombo->currentText(), QStringLiteral("Both Sides"));
        setJob(form, 1, 1);
        form->OkBtn->click();
    });
    f.driver.onPrintForm([](TPrintForm* form) {
        EXPECT_FALSE(form->FlipPanel->isVisibleTo(form)); // folded cards turn one way only
        EXPECT_TRUE(form->SideFlipMemo->isVisibleTo(form));
        EXPECT_FALSE(form->TopFlipMemo->isVisibleTo(form));
        form->OkBtn->click();
    });
    f.prompter.push(fronts);
    f.prompter.push(backs);
    w->PrintDesign(false);
    // The side fold gives PrintFlip 1 without the flip check being touched.
    EXPECT_EQ(w->PrintFlip, 1);

    // Words of both files are keyed by text; the three texts differ, so each key holds one word.
    QMap<QString, double> x; // text -> left of its face, 1/100 in
    for (const QString& pdf : {fronts, backs})
        for (const Word& word : pdfWords(pdf))
            x.insert(word.text, word.x * 100 / 72);
    ASSERT_EQ(x.size(), 3);
    // The text starts 0.4 in into its face (centre a little further).
    EXPECT_GT(x["COVERINSIDE"], 25 + 40);
    EXPECT_LT(x["COVERINSIDE"], 25 + 190);
    EXPECT_GT(x["INSIDE"], 425 + 40);
    EXPECT_LT(x["INSIDE"], 425 + 190);
    EXPECT_GT(x["COVER"], 425 + 40);
    EXPECT_LT(x["COVER"], 425 + 190);
}

TEST(PrintDesign, NonPrintingObjectsAndBackgroundsAndSingleSidedStock)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    // A second text, flagged non-printing and 0.4 in below the first, must not appear.
    TPaintBox* hidden = PrintFixture::addText(w, "HIDDEN");
    hidden->record()->Top = 70;
    hidden->record()->Flags |= ofNonPrinting;
    hidden->record()->showAtZoom(w->Zoom);
    // A black background inside the region's margins.
    QImage black(10, 10, QImage::Format_RGB32);
    black.fill(Qt::black);
    // The margins limit the background to x 100 to 150 and y 80 to 90 of the 250 x 100 label.
    w->CardPanel->SetBackImage(Graphic::fromImage(black));
    w->CardPanel->SetMarginLeft(100);
    w->CardPanel->SetMarginRight(100);
    w->CardPanel->SetMarginTop(80);
    w->CardPanel->SetMarginBottom(10);

    const QString pdf = f.dir.filePath("bg.pdf");
    f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 1); });
    const QList<Word> words = pdfWords(pdf);
    ASSERT_EQ(words.size(), 1);
    EXPECT_EQ(words.first().text, QStringLiteral("F0"));
    // The background fills (1.0, 1.3) to (2.0, 1.4) in of the first label only.
    const QString prefix = f.dir.filePath("bg");
    // The sample (x 102 to 148, y 82 to 88) lies inside that area, and over 90 % of its 276 pixels
    // must be dark. The band at y 72 to 78 lies above it. The same spot in the second label, which
    // the one-label job leaves empty, must stay blank too.
    EXPECT_GT(darkPixels(pdf, prefix, QRect(kLeft + 102, kTop + 82, 46, 6)), 46 * 6 * 9 / 10);
    EXPECT_EQ(darkPixels(pdf, f.dir.filePath("bg2"), QRect(kLeft + 102, kTop + 72, 46, 6)), 0);
    EXPECT_EQ(darkPixels(pdf, f.dir.filePath("bg3"), QRect(kLeft + kWidth + kGap + 102, kTop + 82, 46, 6)), 0);
    // Single-sided stock: one dialog, no turning instructions.
    EXPECT_TRUE(f.driver.done());
}

TEST(PrintDesign, CancelledDialogOrJobPrintsNothing)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(10), 100);
    // The undo count before printing, compared at the end.
    const int undoBefore = w->Card->Undo.UndoCount();
    // A cancelled print dialog ends the run before any save prompt.
    f.driver.onPrintForm([](TPrintForm* form) { form->CancelBtn->click(); });
    w->PrintDesign(false);
    EXPECT_TRUE(f.driver.done());
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("save: ")).isEmpty());

    // Cancel in the progress dialog: no file, no error message.
    const QString pdf = f.dir.filePath("cancelled.pdf");
    f.driver.onPrintForm([](TPrintForm* form) {
        // 3000 labels keep the job running long enough for the progress window to open.
        setJob(form, 1, 3000);
        form->OkBtn->click();
    });
    f.driver.onProgress([](QProgressDialog* p) { pressCancel(p); });
    f.prompter.push(pdf);
    w->PrintDesign(false);
    EXPECT_TRUE(f.driver.done());
    // The cancelled file is not created and no error message is shown.
    EXPECT_FALSE(QFile::exists(pdf));
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("message: ")).isEmpty()) << f.prompter.log.join('\n').toStdString();
    // The design is as it was: same controls, history kept.
    EXPECT_EQ(ObjectControls(w->CardPanel).size(), 1);
    EXPECT_EQ(w->Card->Undo.UndoCount(), undoBefore);
}

// Answers the "Print to File" prompt and notes whether a progress window
// stood over it.
class ProgressWatchingPrompter : public ScriptedPrompter {
public:
    // Notes whether any QProgressDialog is among the top-level widgets, shown or not, at the
    // moment the save prompt comes, then answers as the scripted prompter does.
    QString saveFileName(QWidget* parent, const QString& caption, const QString& dir, const QString& filter,
                         QString* selectedFilter) override
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QProgressDialog*>(w))
                progressAtPrompt = true;
        return ScriptedPrompter::saveFileName(parent, caption, dir, filter, selectedFilter);
    }
    bool progressAtPrompt = false;
};

TEST(PrintDesign, FileNameIsAskedBeforeAnyProgressWindowAndCancelMeansCancelled)
{
    struct Case {
        const char* what;
        int rows;
        int start;
        int quantity;
    };
    // Each case must ask for the file name before any progress window exists and must leave the
    // earlier file intact when cancelled. The cases are a long job, a short one from mid-sheet,
    // one at the sheet's last position and one on a one-label sheet.
    const Case cases[] = {
        {"a long job from the first position", 10, 1, 3000},
        {"a few labels from mid-sheet", 10, 2, 3},
        {"the last position of the sheet", 10, 30, 1},
        {"a one-label sheet", 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintFixture f;
        LayoutRecord l = labelLayout(c.rows);
        if (c.rows == 1)
            l = sheetLayout(1, 1, 800, 500);
        TMDIChildForm* w = f.design(l, 5);

        // Printed to the end: the prompt comes first, alone.
        const QString pdf = f.dir.filePath("job.pdf");
        {
            ProgressWatchingPrompter prompter;
            f.driver.onPrintForm([&](TPrintForm* form) {
                // The first run is capped at 5, the record count, and prints to the end.
                setJob(form, c.start, std::min(c.quantity, 5));
                form->OkBtn->click();
            });
            prompter.push(pdf);
            w->PrintDesign(false);
            EXPECT_TRUE(f.driver.done());
            // No progress window existed when the name was asked.
            EXPECT_FALSE(prompter.progressAtPrompt);
            EXPECT_TRUE(prompter.log.filter(QStringLiteral("message: ")).isEmpty())
                << prompter.log.join('\n').toStdString();
        }
        ASSERT_GE(pdfPages(pdf), 1);
        // The file's bytes, kept to show that the cancelled run leaves them unchanged.
        const QByteArray before = testutil::readFile(pdf);

        // Cancelled in the progress window: the earlier file stays as it was,
        // and no message follows.
        {
            ProgressWatchingPrompter prompter;
            f.driver.onPrintForm([&](TPrintForm* form) {
                setJob(form, c.start, c.quantity);
                form->OkBtn->click();
            });
            bool progressShown = false;
            f.driver.onProgress([&](QProgressDialog* p) {
                progressShown = true;
                pressCancel(p);
            });
            prompter.push(pdf);
            w->PrintDesign(false);
            EXPECT_TRUE(f.driver.done());
            EXPECT_TRUE(progressShown);
            EXPECT_FALSE(prompter.progressAtPrompt);
            EXPECT_TRUE(prompter.log.filter(QStringLiteral("message: ")).isEmpty())
                << prompter.log.join('\n').toStdString();
        }
        EXPECT_EQ(testutil::readFile(pdf), before);
        // filter keeps every name containing "job.pdf", so any leftover named after the output
        // would make the list longer.
        EXPECT_EQ(QDir(f.dir.path()).entryList(QDir::Files).filter(QStringLiteral("job.pdf")),
                  QStringList{"job.pdf"}); // no temporary file left behind
    }
}

// Calls `act` when a widget is hidden or destroyed, whichever comes first.
class GoneWatcher : public QObject {
public:
    // Hiding and destruction both call gone(); exchange empties m_act before calling it, so `act`
    // runs once whichever comes first, even if both come.
    GoneWatcher(QWidget* w, std::function<void()> act) : m_act(std::move(act))
    {
        w->installEventFilter(this);
        connect(w, &QObject::destroyed, this, [this] { gone(); });
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Hide)
            gone();
        // Returning false lets the hide event go on to the widget.
        return false;
    }

private:
    void gone()
    {
        if (m_act)
            std::exchange(m_act, nullptr)();
    }
    std::function<void()> m_act;
};

TEST(PrintDesign, ACancelledJobsProgressWindowStaysUntilTheJobHasEnded)
{
    struct Case {
        const char* what;
        std::function<void(QProgressDialog*)> cancel;
    };
    const Case cases[] = {
        {"the Cancel button", [](QProgressDialog* p) { pressCancel(p); }},
        {"Escape", [](QProgressDialog* p) { QTest::keyClick(p, Qt::Key_Escape); }},
        {"closing the window", [](QProgressDialog* p) { p->close(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintFixture f;
        TMDIChildForm* w = f.design(labelLayout(10), 5);
        const QString pdf = f.dir.filePath(QStringLiteral("job.pdf"));
        // Files named job.pdf.* beside the output; at least one must exist while the job writes.
        const auto partFiles = [&] {
            return QDir(f.dir.path()).entryList({QStringLiteral("job.pdf.*")}, QDir::Files);
        };
        f.driver.onPrintForm([](TPrintForm* form) {
            setJob(form, 1, 3000);
            form->OkBtn->click();
        });
        bool writing = false;
        bool stayed = false;
        QString label;
        std::optional<QStringList> leftWhenGone;
        std::unique_ptr<GoneWatcher> watcher;
        // At the progress window, this notes whether a side file exists and starts watching for
        // the window's end. It then cancels in the case's way and notes whether the window stayed
        // and what it said.
        f.driver.onProgress([&](QProgressDialog* p) {
            writing = !partFiles().isEmpty();
            // The side files present when the window hides or is destroyed are recorded; they must
            // already be gone by then.
            watcher = std::make_unique<GoneWatcher>(p, [&] { leftWhenGone = partFiles(); });
            c.cancel(p);
            stayed = p->isVisible();
            label = p->labelText();
        });
        f.prompter.push(pdf);
        w->PrintDesign(false);
        EXPECT_TRUE(f.driver.done());
        EXPECT_TRUE(writing) << "the job was not writing its file when it was cancelled";
        // The window says what is going on until the job has ended: the
        // file it was writing is gone by the time the window goes.
        EXPECT_TRUE(stayed);
        EXPECT_EQ(label, QStringLiteral("Cancelling..."));
        ASSERT_TRUE(leftWhenGone.has_value()) << "the progress window never went";
        EXPECT_EQ(*leftWhenGone, QStringList());
        EXPECT_FALSE(QFile::exists(pdf));
        EXPECT_EQ(partFiles(), QStringList());
        EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("message: ")).isEmpty())
            << f.prompter.log.join('\n').toStdString();
        // No progress window is left among the top-level widgets.
        for (QWidget* top : QApplication::topLevelWidgets())
            EXPECT_EQ(qobject_cast<QProgressDialog*>(top), nullptr);
    }
}

TEST(PrintDesign, PdfFilesGetTheUsersPermissions)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    // MaskRestore puts the old umask back on every way out of the test, early returns from ASSERT
    // included.
    const mode_t oldMask = ::umask(022);
    struct MaskRestore {
        mode_t m;
        ~MaskRestore() { ::umask(m); }
    } restore{oldMask};
    auto mode = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    };

    const QString pdf = f.dir.filePath("shared.pdf");
    f.print(w, pdf, nullptr);
    // A new file gets 0666 less the umask: 0666 & ~022 = 0644, and with 027 it gets 0640.
    EXPECT_EQ(mode(pdf), 0644u);
    ::umask(027);
    f.print(w, f.dir.filePath("group.pdf"), nullptr);
    EXPECT_EQ(mode(f.dir.filePath("group.pdf")), 0640u);

    // A file replaced keeps its permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(pdf).constData(), 0664), 0);
    // After the mode is set to 0664 by hand, printing over the file keeps 0664 rather than the
    // umask's 0644, and the new content (6 words) is in it.
    f.print(w, pdf, nullptr);
    EXPECT_EQ(mode(pdf), 0664u);
    EXPECT_EQ(pdfWords(pdf).size(), 6);
}

TEST(PrintDesign, PreviewOfBothSidesSaysNothingWasPrinted)
{
    // The same both-sides job runs once as a preview and once as a print, and the turning
    // instructions' wording depends on which.
    for (bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "print");
        PrintFixture f;
        TMDIChildForm* w = f.design(labelLayout(2, 1), 6);
        QStringList instructions;
        f.driver.onPrintForm([](TPrintForm* form) {
            form->SideCombo->setCurrentIndex(0); // both sides
            form->OkBtn->click();
        });
        // In preview mode each side opens a preview window, answered between the print dialogs.
        if (preview)
            f.driver.onPreview([](TPreviewForm* p) { p->close(); });
        f.driver.onPrintForm([&](TPrintForm* form) {
            // Both memos' texts are taken; the top-to-bottom one shows first.
            for (QPlainTextEdit* memo : {form->TopFlipMemo, form->SideFlipMemo}) {
                instructions << memo->toPlainText();
                EXPECT_EQ(memo->isVisibleTo(form), memo == form->TopFlipMemo);
            }
            form->FlipCheck->click(); // the other turning instruction shows
            EXPECT_TRUE(form->SideFlipMemo->isVisibleTo(form));
            form->OkBtn->click();
        });
        int backPages = 0;
        if (preview)
            f.driver.onPreview([&](TPreviewForm* p) {
                // The back preview of 6 elements on a 6-label sheet is one page.
                backPages = w->PreviewPrinter->GetPageNum();
                p->close();
            });
        else {
            f.prompter.push(f.dir.filePath("front.pdf"));
            f.prompter.push(f.dir.filePath("back.pdf"));
        }
        w->PrintDesign(preview);
        EXPECT_TRUE(f.driver.done());
        ASSERT_EQ(instructions.size(), 2);
        for (const QString& text : instructions) {
            // A print says the first side went to the printer and a preview says its preview is
            // finished, never both.
            EXPECT_EQ(text.contains(QStringLiteral("has been sent to the printer")), !preview) << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("The preview of the first side is finished")), preview)
                << text.toStdString();
        }
        EXPECT_TRUE(instructions[0].contains(QStringLiteral("top to bottom")));
        EXPECT_TRUE(instructions[1].contains(QStringLiteral("side to side")));
        EXPECT_EQ(w->PrintFlip, 1);
        if (preview) {
            EXPECT_EQ(backPages, 1);
            // A preview asks for no file name.
            EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("save: ")).isEmpty());
        } else {
            EXPECT_EQ(pdfWords(f.dir.filePath("back.pdf")).size(), 6);
        }
    }
}

// Comma-separated data as spreadsheets and address books write it: values
// with blanks are not quoted, values with commas or quotes are.
TEST(PrintDesign, MergedAddressesKeepTheirBlanks)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(10), 1);
    // Three lines of an address, one text object per field.
    const int tops[] = {5, 35, 65};
    for (int i = 0; i < 3; ++i) {
        ObjectControl* t = i == 0 ? ObjectControls(w->CardPanel).first()
                                  : PrintFixture::addText(w, "{-TEXTFIELD-" + QByteArray::number(i) + "-}");
        t->record()->Left = 5;
        t->record()->Top = tops[i];
        t->record()->Width = 240;
        t->record()->Height = 30;
        t->record()->showAtZoom(w->Zoom);
    }
    const QStringList records[] = {
        {"Alice Archer", "12 High Street", "Little Snoring"},
        {"Bob de Boer", "Flat 3, Mill Lane", "Say \"Hi\" Town"},
        {"Carol", "", "Upper   Slaughter"},
        {"Dan Dare", "1 Space Way", "Eagle"},
    };
    // The CSV covers these cases: a comma kept by quoting ("Flat 3, Mill Lane") and doubled quotes
    // inside quotes. Dan Dare's fields have blanks around them. Carol's second field is empty, and
    // Upper Slaughter keeps its three blanks.
    const QByteArray csv = "Alice Archer,12 High Street,Little Snoring\r\n"
                           "Bob de Boer,\"Flat 3, Mill Lane\",\"Say \"\"Hi\"\" Town\"\r\n"
                           "Carol,,Upper   Slaughter\r\n"
                           "  Dan Dare , 1 Space Way ,Eagle\r\n";
    testutil::writeFile(w->DataFileName, csv);
    QStringList names;
    // Reader->Open reports the 3 fields.
    ASSERT_EQ(w->Reader->Open(w->DataFileName, names), 3);

    const QString pdf = f.dir.filePath("addresses.pdf");
    f.print(w, pdf, [](TPrintForm* form) {
        ASSERT_TRUE(form->AllInDBBtn->isVisibleTo(form));
        // Start 4 and All in database, which sets the quantity to the 4 records, so record r
        // prints at position r + 4.
        form->StartEdit->setText(QStringLiteral("4"));
        form->AllInDBBtn->click();
        EXPECT_EQ(form->QtyEdit->text(), QStringLiteral("4"));
    });
    // The words of each label and line, in reading order.
    QMap<std::pair<int, int>, QStringList> lines; // (position, line) -> words
    for (const Word& word : pdfWords(pdf)) {
        const int position = positionAt(word.x, word.y, 10);
        const double yInLabel = word.y * 100 / 72 - kTop - (position - 1) / 3 * kHeight;
        lines[{position, static_cast<int>(yInLabel) / 30}] << word.text;
    }
    QMap<std::pair<int, int>, QStringList> expected;
    for (int r = 0; r < 4; ++r)
        for (int i = 0; i < 3; ++i)
            if (!records[r][i].isEmpty())
                expected[{r + 4, i}] = records[r][i].split(' ', Qt::SkipEmptyParts);
    EXPECT_EQ(lines, expected);
}

TEST(PrintDesign, WidenedTextPrintsAsTextAsWideAsItsFontAsks)
{
    // The same two words in 12 and 18 point, each as the font has it and
    // widened (a font record with a width), one text object a line.
    struct Line {
        int points;
        double factor; // 0: the font as it is
    };
    // Lines: 12 pt plain, widened 1.5 and 1.3 times, then 18 pt plain and widened 1.3 times.
    const Line lines[] = {{12, 0}, {12, 1.5}, {12, 1.3}, {18, 0}, {18, 1.3}};
    PrintFixture f;
    const LayoutRecord page = sheetLayout(1, 1, 800, 1000);
    TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &page);
    ASSERT_NE(w, nullptr);
    QList<double> asked;
    int top = 20;
    for (const Line& l : lines) {
        TPaintBox* t = PrintFixture::addText(w, "Harbour ledger");
        ObjectRecord* r = t->record();
        gdi::LogFont font = gdi::defaultFont();
        font.Height = gdi::pointsToHeight(l.points);
        // Font.Width is the font's average character width times the factor, rounded; `asked`
        // holds the ratio after rounding, and 1.0 for a plain line.
        const double average = QFontMetricsF(gdi::toQFont(font)).averageCharWidth();
        if (l.factor > 0)
            font.Width = static_cast<int32_t>(std::lround(average * l.factor));
        asked << (l.factor > 0 ? font.Width / average : 1.0);
        r->Font = font;
        r->Left = 20;
        r->Top = top;
        r->Width = 700;
        r->Height = 40;
        r->showAtZoom(w->Zoom);
        // Lines are 0.5 in apart from 0.2 in down.
        top += 50;
    }
    const QString pdf = f.dir.filePath("widened.pdf");
    f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 1); });

    // Both words of every line are text in the file, as wide as asked.
    QList<Word> words = pdfWords(pdf);
    std::sort(words.begin(), words.end(), [](const Word& a, const Word& b) { return a.y < b.y || (a.y == b.y && a.x < b.x); });
    ASSERT_EQ(words.size(), 2 * std::size(lines));
    for (int i = 0; i < int(std::size(lines)); ++i) {
        EXPECT_EQ(words[2 * i].text, QStringLiteral("Harbour")) << i;
        EXPECT_EQ(words[2 * i + 1].text, QStringLiteral("ledger")) << i;
        // Each word's width is compared with the same word on the plain line of its size (index 0
        // for 12 pt, 3 for 18 pt) and must be within 0.03 of the ratio asked.
        const int plain = lines[i].points == 12 ? 0 : 3;
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(words[2 * i + k].width / words[2 * plain + k].width, asked[i], 0.03) << i << " " << k;
    }
}

TEST(PrintDesign, BackgroundPhotoReducedTo256ColoursPrintsSmooth)
{
    // A gradient photo chosen as a background with Edit > Background...
    // while pictures are reduced to 256 colours (as they are at first): the
    // picture printed (as the PDF file holds it, compressed) stays close to
    // the photo.
    PrintFixture f;
    // Colour reduction is on from the start. The background picker is answered by loading the
    // photo and pressing OK.
    ASSERT_TRUE(f.frame.Options.ReduceColor);
    const QImage photo = testutil::gradientPhoto(320, 200);
    const QString source = f.dir.filePath("gradient.png");
    ASSERT_TRUE(photo.save(source));
    const LayoutRecord page = sheetLayout(1, 1, 400, 250);
    TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, nullptr, QString(), &page);
    ASSERT_NE(w, nullptr);
    testutil::onModal<TPickPicForm>([&](TPickPicForm* form) {
        f.prompter.push(source);
        form->LoadBtn->click();
        form->OkBtn->click();
    });
    ASSERT_TRUE(w->PickBackground());
    // The stored background is the reduced 8-bit indexed picture.
    ASSERT_EQ(w->CardPanel->Background().toImage().format(), QImage::Format_Indexed8);
    const QString pdf = f.dir.filePath("background.pdf");
    f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 1); });

    // pdfimages writes the PDF's image as printed-000.png. It must keep the photo's 320 x 200 size
    // and differ from it by less than 2 % RMSE.
    testutil::runTool("pdfimages", {"-png", pdf, f.dir.filePath("printed")});
    const QImage printed(f.dir.filePath("printed-000.png"));
    ASSERT_EQ(printed.size(), photo.size());
    EXPECT_LT(testutil::rmsePercent(printed, photo), 2.0);
}

TEST(PrintDesign, FrameCommandsPreviewAndPrint)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(10), 100);
    for (const char* name : {"PrintMI", "PrintPreviewMI", "PrintSetupMI"})
        EXPECT_TRUE(f.frame.action(name)->isEnabled()) << name;

    int pages = 0;
    // 31 labels on a 30-label sheet need 2 preview pages, and the preview asks for no file.
    f.driver.onPrintForm([](TPrintForm* form) {
        setJob(form, 1, 31);
        form->OkBtn->click();
    });
    f.driver.onPreview([&](TPreviewForm* preview) {
        pages = w->PreviewPrinter->GetPageNum();
        preview->close();
    });
    f.frame.action("PrintPreviewMI")->trigger();
    EXPECT_TRUE(f.driver.done());
    EXPECT_EQ(pages, 2);
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("save: ")).isEmpty());

    // The preview draws the same elements the printer gets.
    QImage page(850, 1100, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        TPreviewPrinter* engine = w->PreviewPrinter;
        // Metrics of 100 dpi on an 850 x 1100 page make one pixel a hundredth of an inch, so the
        // first label's text box covers x 90 to 240 and y 80 to 120 of the image.
        PrinterMetrics m;
        m.LogPixelsX = m.LogPixelsY = 100;
        m.PhysicalWidth = 850;
        m.PhysicalHeight = 1100;
        engine->SetMetrics(m);
        QPainter painter(&page);
        engine->DrawNonGeneratedPage(&painter, 0, true);
    }
    int dark = 0;
    for (int y = kTop + 30; y < kTop + 70; ++y)
        for (int x = kLeft + 40; x < kLeft + 190; ++x)
            dark += qGray(page.pixel(x, y)) < 128;
    EXPECT_GT(dark, 10);

    const QString pdf = f.dir.filePath("frame.pdf");
    f.driver.onPrintForm([](TPrintForm* form) {
        setJob(form, 1, 3);
        form->OkBtn->click();
    });
    f.prompter.push(pdf);
    f.frame.action("PrintMI")->trigger();
    // The print command asks for a file and writes the 3 words.
    EXPECT_EQ(pdfWords(pdf).size(), 3);

    // Printer setup goes to the frame's printer, and prints nothing.
    QPrinter* seen = nullptr;
    // Printer Setup, answered with true, must hand the frame's printer to the hook and add only
    // "printer setup" to the log.
    f.prompter.onPrinterSetup = [&](QPrinter* p) { seen = p; };
    f.prompter.push(true);
    const QStringList before = f.prompter.log;
    f.frame.action("PrintSetupMI")->trigger();
    EXPECT_EQ(seen, f.frame.Printer());
    EXPECT_EQ(f.prompter.log.mid(before.size()), QStringList{QStringLiteral("printer setup")});
}

TEST(PrintDesign, DamagedStoredRegionStopsTheJobWithAMessage)
{
    PrintFixture f;
    LayoutRecord l = labelLayout(2, 1);
    TMDIChildForm* w = f.design(l, 6);
    // The back's stored objects are cut short.
    w->Card->Objects[1][0].truncate(20);
    const QString fronts = f.dir.filePath("f.pdf");
    const QString backs = f.dir.filePath("b.pdf");
    f.driver.onPrintForm([](TPrintForm* form) {
        // Side item 2 prints the backs only, so the damaged region is the one read.
        form->SideCombo->setCurrentIndex(2); // the backs only
        setJob(form, 1, 6);
        form->OkBtn->click();
    });
    f.prompter.push(backs);
    w->PrintDesign(false);
    EXPECT_TRUE(f.driver.done());
    // The job stops with a message naming the damage, and the file asked for is never made.
    EXPECT_FALSE(QFile::exists(backs));
    ASSERT_FALSE(f.prompter.log.filter(QStringLiteral("message: ")).isEmpty());
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("message: ")).last().contains("damaged"));
    (void)fronts;
}

TEST(PrintDesign, MissingDataFileStopsBeforeAnythingIsPrinted)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    // The data file name points at a file that does not exist.
    w->DataFileName = f.dir.filePath("moved.csv");
    f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
    w->PrintDesign(false);
    EXPECT_TRUE(f.driver.done());
    // Labels with their field names instead of the records are not printed.
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("save: ")).isEmpty());
    // The only prompt is the message naming the missing file; no save prompt comes.
    ASSERT_EQ(f.prompter.log.size(), 1);
    EXPECT_TRUE(f.prompter.log.first().contains("moved.csv could not be opened"));
}

TEST(PrintDesign, MergedCharactersThatCannotPrintAreNamedOnceBeforeTheJob)
{
    // A name on the front, a town on the back; the third column is not
    // printed, and the fifth record lies beyond the job of four.
    const QByteArray csv = "Wang Fang \xE7\x8E\x8B\xE8\x8A\xB3,Ann,\xE4\xBA\xAC\r\n" // 王芳 / 京
                           "Zo\xC3\xAB,\xC5\x81\xC3\xB3" "d\xC5\xBA\r\n"              // Zoë / Łódź
                           "Bob,Bonn\r\n"
                           "Eve,\xE7\x8E\x8B\r\n"                                      // 王
                           "\xE6\x9D\xB1,Tokyo\r\n";                                   // 東
    // Front only: among records 1 to 4, field 0 has unprintable characters only in record 1, the
    // two after "Wang Fang". Both sides add field 1: two characters of Łódź in record 2 and the
    // one of record 4, making 3 records. The third column and record 5 lie outside the job.
    const QString frontOnly = QString::fromUtf8(
        "message: This design cannot print these characters of its data file, so they print as \"?\" "
        "(in 1 record):\n\n\u738b \u82b3\n\nPrint anyway?");
    const QString bothSides = QString::fromUtf8(
        "message: This design cannot print these characters of its data file, so they print as \"?\" "
        "(in 3 records):\n\n\u738b \u82b3 \u0141 \u017a\n\nShow the preview anyway?");
    struct Case {
        const char* what;
        bool preview;
        int side; // the side combo's item: 0 both sides, 1 the front
        QMessageBox::StandardButton answer;
        QString told;
    } cases[] = {
        {"print declined", false, 1, QMessageBox::No, frontOnly},
        {"print agreed", false, 1, QMessageBox::Yes, frontOnly},
        {"preview of both sides", true, 0, QMessageBox::Yes, bothSides},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PrintFixture f;
        TMDIChildForm* w = f.design(labelLayout(2, 1), 1);
        testutil::writeFile(w->DataFileName, csv);
        const QString pdf = f.dir.filePath("names.pdf");
        f.driver.onPrintForm([&](TPrintForm* form) {
            form->SideCombo->setCurrentIndex(c.side);
            setJob(form, 1, 4);
            form->OkBtn->click();
        });
        // A preview of both sides opens a preview, then the second print dialog, then a second
        // preview.
        if (c.preview) {
            f.driver.onPreview([](TPreviewForm* p) { p->close(); });
            f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
            f.driver.onPreview([](TPreviewForm* p) { p->close(); });
        }
        // The answer to the question is pushed before the file name, since the question comes
        // first.
        f.prompter.push(c.answer);
        if (!c.preview)
            f.prompter.push(pdf);
        w->PrintDesign(c.preview);
        // Asked once for the whole job, before anything else.
        ASSERT_FALSE(f.prompter.log.isEmpty());
        EXPECT_EQ(f.prompter.log.first(), c.told);
        EXPECT_EQ(f.prompter.log.filter(QStringLiteral("cannot print")).size(), 1);
        // After No, the question is the only prompt and nothing is written.
        if (c.answer == QMessageBox::No) {
            EXPECT_EQ(f.prompter.log.size(), 1);
            EXPECT_FALSE(QFile::exists(pdf));
            EXPECT_TRUE(f.driver.done());
            continue;
        }
        EXPECT_TRUE(f.driver.done());
        if (!c.preview) {
            QStringList words;
            for (const Word& word : pdfWords(pdf))
                words << word.text;
            words.sort();
            EXPECT_EQ(words, (QStringList{"??", "Bob", "Eve", "Fang", "Wang", QString::fromUtf8("Zo\u00eb")}));
        }
    }

    // Data that prints whole asks nothing.
    PrintFixture f;
    // Plain ASCII records F0 to F3 ask nothing and print 4 words.
    TMDIChildForm* w = f.design(labelLayout(2, 1), 4);
    const QString pdf = f.dir.filePath("plain.pdf");
    f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 4); });
    EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("cannot print")).isEmpty());
    EXPECT_EQ(pdfWords(pdf).size(), 4);
}

// ---------------------------------------------------------------- turning instructions

TEST(PrintForm, TurningInstructionsShowWhole)
{
    TPrintForm form(nullptr, 30, 0);
    form.OptionsGroup->hide();
    form.InstructionsGroup->show();
    form.FlipPanel->show();
    // Each memo is shown alone in the instructions group. None may need scrolling, and the cursor
    // rectangles at its start and end must lie in its viewport.
    for (QPlainTextEdit* memo : {form.SingleSideMemo, form.TopFlipMemo, form.SideFlipMemo}) {
        form.SingleSideMemo->setVisible(memo == form.SingleSideMemo);
        form.TopFlipMemo->setVisible(memo == form.TopFlipMemo);
        form.SideFlipMemo->setVisible(memo == form.SideFlipMemo);
        form.show();
        QCoreApplication::processEvents();
        SCOPED_TRACE(memo->objectName().toStdString());
        // Nothing to scroll to: the first and the last line are in view.
        EXPECT_EQ(memo->verticalScrollBar()->maximum(), 0);
        memo->moveCursor(QTextCursor::End);
        EXPECT_LE(memo->cursorRect().bottom(), memo->viewport()->height());
        memo->moveCursor(QTextCursor::Start);
        EXPECT_GE(memo->cursorRect().top(), 0);
        form.hide();
    }
}

// ---------------------------------------------------------------- file proposals

TEST(PrintSetup, FileProposalIsTheDesignsNameInTheLastFolder)
{
    const QString home = QDir::homePath();
    struct Case {
        QString design, untitled, last, expected;
    };
    // PrintFileProposal(design, untitled name, last folder) turns the design's last suffix into
    // .pdf (my.labels.qln gives my.labels.pdf). It places the file in the last folder if there is
    // one, else beside the design, else in the home folder. Without a design it uses the untitled
    // name, or "Untitled" when that is empty too.
    const Case cases[] = {
        {"/work/labels/address.qln", "", "", "/work/labels/address.pdf"},
        {"/work/labels/address.qln", "", "/tmp/out", "/tmp/out/address.pdf"},
        {"/work/labels/my.labels.qln", "", "", "/work/labels/my.labels.pdf"},
        {"", "Untitled 2", "", home + "/Untitled 2.pdf"},
        {"", "Untitled 2", "/tmp/out", "/tmp/out/Untitled 2.pdf"},
        {"", "", "", home + "/Untitled.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PrintFileProposal(c.design, c.untitled, c.last), c.expected) << c.design.toStdString();
}

TEST(PrintSetup, FrameProposesTheDesignsPdfFileInTheLastFolder)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 1);
    QDir(f.dir.path()).mkpath("folder");
    w->FileName = f.dir.filePath("folder/design.qln");
    // The job goes to a file in another folder; that folder is proposed.
    const QString pdf = f.dir.filePath("printed/labels.pdf");
    QDir(f.dir.path()).mkpath("printed");
    f.driver.onPrintForm([](TPrintForm* form) {
        setJob(form, 1, 1);
        form->OkBtn->click();
    });
    // The job goes to printed/labels.pdf, which makes printed/ the last folder.
    f.prompter.push(pdf);
    w->PrintDesign(false);
    ASSERT_TRUE(QFile::exists(pdf));
    // Printer Setup is answered with false, and the proposal it was given is the design's name in
    // that folder.
    f.prompter.push(false);
    f.frame.action("PrintSetupMI")->trigger();
    EXPECT_EQ(f.prompter.log.last(), QStringLiteral("printer setup"));
    EXPECT_EQ(f.prompter.lastPrintFileProposal, f.dir.filePath("printed/design.pdf"));
}

// A file named in Printer Setup is printed into only when it is not there
// yet or the user agrees to replace it; Cancel prints nothing.
TEST(PrintSetup, PrintingToANamedFileAsksBeforeReplacingIt)
{
    PrintFixture f;
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    const QString pdf = f.dir.filePath("labels.pdf");
    // The hook names the output file in Printer Setup, so later jobs print there without a save
    // prompt.
    f.prompter.onPrinterSetup = [&](QPrinter* p) { p->setOutputFileName(pdf); };
    f.prompter.push(true);
    f.frame.action("PrintSetupMI")->trigger();
    const QString question = QStringLiteral("message: The file %1 already exists.\n\nDo you want to replace it?")
                                 .arg(QDir::toNativeSeparators(pdf));

    // Each print clears the log first, so the log then holds only that job's prompts.
    const auto print = [&](int quantity) {
        f.prompter.log.clear();
        f.driver.onPrintForm([quantity](TPrintForm* form) {
            setJob(form, 1, quantity);
            form->OkBtn->click();
        });
        w->PrintDesign(false);
        EXPECT_TRUE(f.driver.done());
    };
    // Not there yet: printed without a question.
    print(2);
    EXPECT_EQ(f.prompter.log, QStringList());
    EXPECT_EQ(pdfWords(pdf).size(), 2);
    // There: Cancel (also the answer Enter gives) prints nothing.
    for (const auto answer : {std::optional<QMessageBox::StandardButton>(QMessageBox::Cancel),
                              std::optional<QMessageBox::StandardButton>()}) {
        if (answer)
            f.prompter.push(*answer);
        print(4);
        EXPECT_EQ(f.prompter.log, QStringList{question});
        EXPECT_EQ(pdfWords(pdf).size(), 2);
    }
    // Yes replaces it.
    f.prompter.push(QMessageBox::Yes);
    print(5);
    EXPECT_EQ(f.prompter.log, QStringList{question});
    EXPECT_EQ(pdfWords(pdf).size(), 5);
    // Replacing leaves no other PDF file in the folder.
    EXPECT_EQ(QDir(f.dir.path()).entryList({"*.pdf"}, QDir::Files), QStringList{"labels.pdf"});
}

// Printer Setup as the user meets it: the real dialog.
class RealPrinterSetup : public ScriptedPrompter {
public:
    // Logs as the scripted prompter does, then calls Prompter's own printerSetup, which opens the
    // real dialog instead of answering from the script.
    bool printerSetup(QWidget* parent, QPrinter* printer, const QString& fileProposal) override
    {
        log << QStringLiteral("printer setup");
        return Prompter::printerSetup(parent, printer, fileProposal);
    }
};

// Printer Setup keeps the paper and orientation chosen in it while the
// program runs, printing a design does not change them, and with a design
// active it shows the design's paper.
TEST(PrintSetup, KeepsTheChosenPaperAndShowsTheDesignsPaper)
{
    PrintFixture f;
    RealPrinterSetup setup;
    struct Shown {
        QPageSize::PageSizeId paper = QPageSize::Custom;
        bool landscape = false;
    };
    // Opens Printer Setup, notes what it shows, then chooses `paper` and
    // `landscape` and confirms, or cancels when `paper` is Custom.
    const auto run = [&](QPageSize::PageSizeId paper, bool landscape) {
        Shown shown;
        testutil::onModal<TPrinterSetupDialog>([&](TPrinterSetupDialog* d) {
            shown.paper = d->Paper().id();
            shown.landscape = d->LandscapeRadio->isChecked();
            if (paper == QPageSize::Custom) {
                d->CancelBtn->click();
                return;
            }
            for (int i = 0; i < d->PaperCombo->count(); ++i)
                if (d->PaperCombo->itemData(i).value<QPageSize>().id() == paper)
                    d->PaperCombo->setCurrentIndex(i);
            (landscape ? d->LandscapeRadio : d->PortraitRadio)->setChecked(true);
            d->FileEdit->setText(f.dir.filePath("setup.pdf"));
            d->OkBtn->click();
        });
        f.frame.action("PrintSetupMI")->trigger();
        return shown;
    };
    const auto printerHas = [&](QPageSize::PageSizeId paper, bool landscape) {
        const QPageLayout l = f.frame.Printer()->pageLayout();
        return l.pageSize().id() == paper && (l.orientation() == QPageLayout::Landscape) == landscape;
    };

    // Without a design: the choice is there when the dialog opens again.
    run(QPageSize::A4, true);
    // Opening again and cancelling shows that the A4 landscape choice was kept.
    const Shown again = run(QPageSize::Custom, false);
    EXPECT_EQ(again.paper, QPageSize::A4);
    EXPECT_TRUE(again.landscape);

    // With a Letter design active: its paper and orientation show; Cancel
    // keeps the choice.
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    // With a Letter design active the dialog shows Letter upright, yet after the cancel the
    // printer itself still holds A4 landscape.
    const Shown design = run(QPageSize::Custom, false);
    EXPECT_EQ(design.paper, QPageSize::Letter);
    EXPECT_FALSE(design.landscape);
    EXPECT_TRUE(printerHas(QPageSize::A4, true));

    // Printing the design prints on its paper and leaves the choice as it was.
    f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
    // The job goes to setup.pdf named in the dialog, so no save prompt is needed; pdfinfo must
    // report Letter, and the printer keeps A4 landscape.
    w->PrintDesign(false);
    EXPECT_TRUE(setup.log.filter(QStringLiteral("message: ")).isEmpty()) << setup.log.join('\n').toStdString();
    const QString info = QString::fromUtf8(testutil::runTool("pdfinfo", {f.dir.filePath("setup.pdf")}));
    EXPECT_TRUE(info.contains(QStringLiteral("612 x 792 pts (letter)"))) << info.toStdString();
    EXPECT_TRUE(printerHas(QPageSize::A4, true));
}

// With "Set printer orientation and paper size automatically" off, Printer
// Setup opens on the user's own paper and orientation, whatever the active
// design's paper.
TEST(PrintSetup, WithoutTheAutomaticPaperTheUsersChoiceShows)
{
    PrintFixture f;
    RealPrinterSetup setup;
    // SetOrientation false turns the automatic paper off; the user then picks A4 landscape.
    f.frame.Options.SetOrientation = false;
    testutil::onModal<TPrinterSetupDialog>([&](TPrinterSetupDialog* d) {
        for (int i = 0; i < d->PaperCombo->count(); ++i)
            if (d->PaperCombo->itemData(i).value<QPageSize>().id() == QPageSize::A4)
                d->PaperCombo->setCurrentIndex(i);
        d->LandscapeRadio->setChecked(true);
        d->FileEdit->setText(f.dir.filePath("setup.pdf"));
        d->OkBtn->click();
    });
    f.frame.action("PrintSetupMI")->trigger();

    // A Letter design opened afterwards does not change what the dialog shows.
    f.design(labelLayout(2), 6); // on Letter
    QPageSize::PageSizeId shown = QPageSize::Custom;
    bool landscape = false;
    testutil::onModal<TPrinterSetupDialog>([&](TPrinterSetupDialog* d) {
        shown = d->Paper().id();
        landscape = d->LandscapeRadio->isChecked();
        d->CancelBtn->click();
    });
    f.frame.action("PrintSetupMI")->trigger();
    EXPECT_EQ(shown, QPageSize::A4);
    EXPECT_TRUE(landscape);
    EXPECT_EQ(f.frame.Printer()->pageLayout().pageSize().id(), QPageSize::A4);
}

// ---------------------------------------------------------------- shipped templates

// Every template the program ships, filled as the design wizard fills it and
// printed to PDF (both sides of a folded card): every word of every text is
// on the page, on the face the template's description puts it on (a folded
// card's title on its cover, the rest inside), and a text of several lines
// prints whole.
TEST(ShippedTemplates, PrintEveryWordOfTheirTextsOnTheirFace)
{
    QFile source(testutil::toolsDir() + QStringLiteral("/../data/templates.json"));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The template list is read from templates.json beside the tools folder. Each template's
    // category and name locate its .cct file for both papers.
    const QJsonArray templates = QJsonDocument::fromJson(source.readAll()).object().value("templates").toArray();
    ASSERT_GE(templates.size(), 20);
    // Wizard texts in the order the placeholders index them; the two addresses span three lines
    // each.
    const QStringList values = {"Ann", "Bo", "Acme Works", "Art Director",
                                "Ann Lee\r\n1 Main St\r\nSpringfield IL 62704", "Bo Day\r\n2 Elm St\r\nTown NY 10001",
                                "555-0100", "555-0101", "ann@example.org", "One", "Two", "Three", "Four"};
    // The faces a description names, as (side, face) of the design.
    const QMap<QString, QPair<int, int>> faces = {
        {"front", {0, 0}}, {"cover", {1, 0}}, {"inside cover", {0, 0}}, {"inside", {0, 1}}};
    int printed = 0;
    for (const QString& paper : {QStringLiteral("Standard"), QStringLiteral("A4")}) {
        for (const QJsonValue& tv : templates) {
            const QJsonObject t = tv.toObject();
            const QString path = ProgramFolder() + QStringLiteral("Template/%1/%2/%3.cct")
                                                       .arg(paper, t.value("category").toString(),
                                                            t.value("name").toString());
            SCOPED_TRACE(path.toStdString());
            PrintFixture f;
            DesignWizardData data;
            data.Texts = values;
            TMDIChildForm* w = f.frame.CreateDesignWindow(f.frame.NextUntitledNumber++, &data, path, nullptr);
            ASSERT_NE(w, nullptr);
            const LayoutRecord l = w->Layout;
            const bool folded = l.RegionType != rtNone;

            // The words each face must show.
            QMap<QPair<int, int>, QStringList> expected;
            for (const QJsonValue& ov : t.value("objects").toArray()) {
                const QJsonObject o = ov.toObject();
                // Only objects with a text count. A placeholder becomes the value at its index,
                // "11111" becomes the postal code found in the address value, and any other text
                // is expected as it stands. A folded template names a face, and inside is the
                // default.
                if (!o.contains("text"))
                    continue;
                QString text = o.value("text").toString();
                const int placeholder = TemplatePlaceholders().indexOf(text);
                if (placeholder >= 0)
                    text = values.value(placeholder);
                else if (text == QLatin1String("11111"))
                    text = FindPostalCode(values.value(DesignWizardData::Address));
                const QString face = folded ? o.value("face").toString("inside") : QStringLiteral("front");
                ASSERT_TRUE(faces.contains(face)) << face.toStdString();
                expected[faces.value(face)] << text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts);
            }

            // One card; a folded one on both sides, each into a file of its own.
            const QString fronts = f.dir.filePath("fronts.pdf");
            const QString backs = f.dir.filePath("backs.pdf");
            f.driver.onPrintForm([](TPrintForm* form) {
                setJob(form, 1, 1);
                form->OkBtn->click();
            });
            f.prompter.push(fronts);
            if (folded) {
                f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
                f.prompter.push(backs);
            }
            w->PrintDesign(false);
            ASSERT_TRUE(f.driver.done());
            ASSERT_TRUE(f.prompter.log.filter(QStringLiteral("message: ")).isEmpty())
                << f.prompter.log.join('\n').toStdString();

            // The first card's place on the sheet, in 1/100 inch; the back of
            // a sheet turned over holds it at the mirrored place.
            const auto hundredths = [&](int32_t v) { return l.isMetric() ? v / 2.54 / 10.0 : double(v); };
            // Row and column come from the position; then each step adds the card size plus its
            // space to the margin.
            const auto cardAt = [&](int position) {
                const int row = (position - 1) / l.Columns, col = (position - 1) % l.Columns;
                return QRect(qRound(hundredths(l.LeftMargin) + col * (hundredths(l.Width) + hundredths(l.ColumnSpace))),
                             qRound(hundredths(l.TopMargin) + row * (hundredths(l.Height) + hundredths(l.RowSpace))),
                             qRound(hundredths(l.Width)), qRound(hundredths(l.Height)));
            };
            // Side folds turn side to side (1) and the others top to bottom (0); the back of card
            // 1 lies at MirrorElement of position 1.
            const int turn = l.RegionType == rtSideFoldTallCard || l.RegionType == rtSideFoldWideCard ? 1 : 0;
            for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
                const int side = it.key().first, face = it.key().second;
                SCOPED_TRACE(QStringLiteral("side %1 face %2").arg(side).arg(face).toStdString());
                const QRect card = cardAt(side == 0 ? 1 : MirrorElement(1, l.Rows, l.Columns, turn));
                const QRect area = PrintFaceRect(card, l.RegionType, side, face);
                QStringList found;
                for (const Word& word : pdfWords(side == 0 ? fronts : backs))
                    if (area.contains(QPoint(qRound(word.x * 100 / 72), qRound(word.y * 100 / 72))))
                        found << word.text;
                // removeOne uses up each found word, so a word wanted twice must appear twice on
                // the face.
                for (const QString& want : it.value()) {
                    EXPECT_TRUE(found.removeOne(want)) << want.toStdString() << " not among: "
                                                       << found.join(' ').toStdString();
                }
            }
            ++printed;
        }
    }
    // Every template was printed on both papers.
    EXPECT_EQ(printed, 2 * templates.size());
}

// ---------------------------------------------------------------- real printers

// The sheet position (from 1) of the label of `l` holding a point given in
// points from the paper's top left; 0 outside every label.
int labelAt(const LayoutRecord& l, double xPt, double yPt)
{
    // Works like positionAt but uses the layout's own margins, sizes and spaces. It counts the row
    // space and also rejects points in the gap below a label.
    const double x = xPt * 100 / 72 - l.LeftMargin;
    const double y = yPt * 100 / 72 - l.TopMargin;
    if (x < 0 || y < 0)
        return 0;
    const int col = static_cast<int>(x / (l.Width + l.ColumnSpace));
    const int row = static_cast<int>(y / (l.Height + l.RowSpace));
    if (col >= l.Columns || row >= l.Rows || x - col * (l.Width + l.ColumnSpace) > l.Width
        || y - row * (l.Height + l.RowSpace) > l.Height)
        return 0;
    return row * l.Columns + col + 1;
}

// Print dialogs are the real dialog, accepted as soon as it opens, as by a
// user who clicks Print without changing anything.
class AcceptingPrintDialogs : public ScriptedPrompter {
public:
    // A local timer runs while the base call holds the real dialog's event loop. It accepts the
    // first visible QPrintDialog it finds and then stops, and it is gone when the call returns.
    bool printDialog(QWidget* parent, QPrinter* printer, int minPage, int maxPage) override
    {
        log << QStringLiteral("print dialog");
        QTimer accept;
        accept.setInterval(10);
        QObject::connect(&accept, &QTimer::timeout, [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dialog = qobject_cast<QPrintDialog*>(w); dialog && dialog->isVisible()) {
                    accept.stop();
                    dialog->accept();
                }
        });
        accept.start();
        return Prompter::printDialog(parent, printer, minPage, maxPage);
    }
};

// A frame whose printer is a queue of a private print server.
struct PrinterFixture : PrintFixture {
    // The printer prints natively to the named queue instead of writing a PDF file.
    explicit PrinterFixture(const QString& queue)
    {
        QPrinter* p = frame.Printer();
        p->setOutputFormat(QPrinter::NativeFormat);
        p->setPrinterName(queue);
    }
    AcceptingPrintDialogs dialogs; // made after the fixture's prompter: answers first
};

// Prints `w` with File > Print, then with Print Preview > Print.
void printBothWays(PrintFixture& f, TMDIChildForm* w)
{
    f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
    w->PrintDesign(false);
    f.driver.onPrintForm([](TPrintForm* form) { form->OkBtn->click(); });
    f.driver.onPreview([](TPreviewForm* preview) {
        preview->PrintSpeed->click();
        preview->close();
    });
    w->PrintDesign(true);
    EXPECT_TRUE(f.driver.done());
}

TEST(PrintOnPrinter, FileAndPreviewPrintReachThePrinterOnTheLayoutsPaper)
{
    testutil::CupsServer cups;
    if (!cups.running())
        GTEST_SKIP() << cups.reason().toStdString();
    struct Case {
        const char* name;
        uint8_t paperType;       // the layout's
        const char* printerPaper; // the printer's default
        QString pageSize;        // as the written PDF gives it
        QStringList media;       // the names the printer gives that paper
    };
    // Each case pairs a layout paper with a printer defaulting to the other paper. The PDF the
    // queue receives must have the layout's page size, and the job's media attribute must be one
    // of the queue's names for that paper.
    const Case cases[] = {
        {"Letter layout on an A4 printer", 0, "A4", "612 x 792 pts (letter)", {"Letter", "AnsiA"}},
        {"A4 layout on a Letter printer", 4, "Letter", "595 x 842 pts (A4)", {"A4"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString queue = cups.addPdfQueue(QString::fromLatin1(c.printerPaper));
        ASSERT_FALSE(queue.isEmpty());
        PrinterFixture f(queue);
        // 3 x 4 labels of 2.4 x 1 in, 0.2 in apart, from (0.3, 0.5): they
        // fit both papers upright.
        LayoutRecord l = sheetLayout(4, 3, 240, 100);
        l.LeftMargin = 30;
        l.TopMargin = 50;
        l.ColumnSpace = 20;
        l.PaperType = c.paperType;
        TMDIChildForm* w = f.design(l, 12);
        printBothWays(f, w);
        EXPECT_TRUE(f.prompter.log.filter(QStringLiteral("message: ")).isEmpty()) << f.prompter.log.join('\n').toStdString();
        EXPECT_EQ(f.dialogs.log.filter(QStringLiteral("message: ")), QStringList());

        const QStringList pdfs = cups.waitForPdfs(queue, 2);
        ASSERT_EQ(pdfs.size(), 2);
        QList<QList<Word>> placed;
        for (const QString& pdf : pdfs) {
            SCOPED_TRACE(pdf.toStdString());
            const QString info = QString::fromUtf8(testutil::runTool("pdfinfo", {pdf}));
            EXPECT_TRUE(info.contains(QStringLiteral("Page size:       ") + c.pageSize)) << info.toStdString();
            EXPECT_EQ(pdfPages(pdf), 1);
            const QList<Word> words = pdfWords(pdf);
            ASSERT_EQ(words.size(), 12);
            for (const Word& word : words) {
                // Record k sits on label k + 1.
                ASSERT_TRUE(word.text.startsWith('F')) << word.text.toStdString();
                // In both PDFs record k sits on label k + 1 in layout order.
                EXPECT_EQ(labelAt(l, word.x, word.y), word.text.mid(1).toInt() + 1)
                    << word.text.toStdString() << " at " << word.x << ", " << word.y;
            }
            placed << words;
        }
        // The preview's print puts every label where File > Print does.
        ASSERT_EQ(placed[0].size(), placed[1].size());
        // The preview's print and File > Print place each word within half a point of each other.
        for (int i = 0; i < placed[0].size(); ++i) {
            EXPECT_EQ(placed[0][i].text, placed[1][i].text);
            EXPECT_NEAR(placed[0][i].x, placed[1][i].x, 0.5) << placed[0][i].text.toStdString();
            EXPECT_NEAR(placed[0][i].y, placed[1][i].y, 0.5) << placed[0][i].text.toStdString();
        }
        const QList<int> jobs = cups.jobs(queue);
        ASSERT_EQ(jobs.size(), 2);
        for (int job : jobs) {
            // Both jobs completed, on the layout's paper.
            const QMap<QString, QString> a = cups.jobAttributes(job);
            EXPECT_EQ(a.value("job-state"), QStringLiteral("completed")) << job;
            EXPECT_TRUE(c.media.contains(a.value("media"))) << job << ": " << a.value("media").toStdString();
        }
    }
}

TEST(PrintOnPrinter, RefusedJobIsReportedWithThePrintersReason)
{
    testutil::CupsServer cups;
    if (!cups.running())
        GTEST_SKIP() << cups.reason().toStdString();
    const QString queue = cups.addPdfQueue(QStringLiteral("Letter"));
    ASSERT_FALSE(queue.isEmpty());
    // The queue refuses jobs, giving the reason set here.
    ASSERT_TRUE(cups.rejectJobs(queue, QStringLiteral("Out of labels")));
    PrinterFixture f(queue);
    TMDIChildForm* w = f.design(labelLayout(2), 6);
    printBothWays(f, w);
    // One message for each way, naming the printer and its reason.
    const QStringList messages = f.dialogs.log.filter(QStringLiteral("message: "));
    ASSERT_EQ(messages.size(), 2) << f.dialogs.log.join('\n').toStdString();
    for (const QString& m : messages) {
        EXPECT_TRUE(m.contains(QStringLiteral("The printer %1 did not take the print job").arg(queue)))
            << m.toStdString();
        EXPECT_TRUE(m.contains(QStringLiteral("Out of labels"))) << m.toStdString();
    }
    // After the refusal no job is queued and no output file is made.
    EXPECT_TRUE(cups.jobs(queue).isEmpty());
    EXPECT_TRUE(QDir(cups.outputFolder(queue)).entryList(QDir::Files).isEmpty());
}

TEST(PrintOnPrinter, StoppedPrinterIsReportedAndTheJobWaits)
{
    testutil::CupsServer cups;
    if (!cups.running())
        GTEST_SKIP() << cups.reason().toStdString();
    const QString expected = QStringLiteral("The printer %1 is stopped: Printer jammed.\n\nThe print job waits in the "
                                            "printer's queue and prints once the printer is started again.");
    // The same run goes to a stopped queue and to a running one. Only the stopped one gives a
    // message, once for each way, and keeps both jobs pending.
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "running");
        const QString queue = cups.addPdfQueue(QStringLiteral("Letter"));
        ASSERT_FALSE(queue.isEmpty());
        if (stopped) {
            ASSERT_TRUE(cups.stopQueue(queue, QStringLiteral("Printer jammed")));
        }
        PrinterFixture f(queue);
        printBothWays(f, f.design(labelLayout(2), 6));
        // Each way the job is taken; at a stopped printer the user is told
        // it is stopped, why, and that the job waits.
        const QStringList messages = f.dialogs.log.filter(QStringLiteral("message: "));
        EXPECT_EQ(messages, stopped ? QStringList(2, QStringLiteral("message: ") + expected.arg(queue)) : QStringList())
            << f.dialogs.log.join('\n').toStdString();
        const QList<int> jobs = cups.jobs(queue);
        ASSERT_EQ(jobs.size(), 2);
        if (stopped) {
            for (int job : jobs)
                EXPECT_EQ(cups.jobAttributes(job).value("job-state"), QStringLiteral("pending")) << job;
        } else {
            EXPECT_EQ(cups.waitForPdfs(queue, 2).size(), 2);
        }
    }
}

} // namespace

TEST(PrintDesign, APdfThatCannotBeWrittenKeepsTheOldFileAndTellsTheUser)
{
    using testutil::SaveFailure;
    // Three ways for the write to fail; FailingFolder applies one to the output folder while it
    // lives.
    for (SaveFailure failure : {SaveFailure::DiskFull, SaveFailure::ReadOnlyFolder, SaveFailure::VanishedFolder}) {
        SCOPED_TRACE(testutil::saveFailureName(failure));
        PrintFixture f;
        TMDIChildForm* w = f.design(labelLayout(10), 30);
        const QString folder = f.dir.filePath("out");
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString pdf = folder + "/labels.pdf";
        // The old contents that the failed job must leave.
        testutil::writeFile(pdf, "old contents");
        QString moved;
        QStringList left;
        {
            testutil::FailingFolder failing(folder, failure, 1024);
            ASSERT_TRUE(failing.active());
            f.print(w, pdf, [](TPrintForm* form) { setJob(form, 1, 30); });
            // After the failure the folder may no longer be where it was, so the old file is read
            // from the path FailingFolder reports.
            moved = failing.movedPath("labels.pdf");
            left = QDir(QFileInfo(moved).path()).entryList(QDir::Files | QDir::Hidden);
        }
        EXPECT_EQ(testutil::readFile(moved), QByteArray("old contents"));
        // Hidden files are listed too, so a hidden side file would show.
        EXPECT_EQ(left, QStringList{"labels.pdf"}); // no half-written file beside it
        const QStringList messages = f.prompter.log.filter(QStringLiteral("message: "));
        // One message reports the failure.
        EXPECT_EQ(messages.size(), 1) << f.prompter.log.join('\n').toStdString();
    }
}

// The keyboard way through the print dialog: Enter in either field is OK.
TEST(PrintForm, EnterInAFieldIsOk)
{
    for (const char* field : {"StartEdit", "QtyEdit"}) {
        SCOPED_TRACE(field);
        ScriptedPrompter prompter;
        TPrintForm form(nullptr, 30, 0);
        form.show();
        QApplication::setActiveWindow(&form);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
        // Each edit is found by object name; Return in it must accept the form and hide it.
        auto* edit = form.findChild<QLineEdit*>(QLatin1String(field));
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_EQ(form.result(), QDialog::Accepted);
        EXPECT_FALSE(form.isVisible());
    }
}
