// The open dialog with a preview pane, driven through its file list, its
// check box and its buttons.
#include "Prevdlg.h"

#include "Prompter.h"
#include "TestUtil.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QMessageBox>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <functional>
#include <memory>
#include <gtest/gtest.h>

namespace {

void onModal(std::function<void(TPreviewDialog*)> act, int triesLeft = 200)
{
    QTimer::singleShot(triesLeft == 200 ? 0 : 10, [act, triesLeft] {
        if (auto* d = qobject_cast<TPreviewDialog*>(QApplication::activeModalWidget()))
            act(d);
        else if (triesLeft > 0)
            onModal(act, triesLeft - 1);
        else
            ADD_FAILURE() << "no dialog opened";
    });
}

// The file list the user sees (list or detail view).
QAbstractItemView* fileView(TPreviewDialog* d)
{
    for (const char* name : {"listView", "treeView"})
        if (auto* v = d->findChild<QAbstractItemView*>(name); v && v->isVisible())
            return v;
    return nullptr;
}

// Clicks the item of `path` in the dialog's file list once it is listed.
bool clickItem(TPreviewDialog* d, const QString& path)
{
    QAbstractItemView* view = fileView(d);
    auto* model = d->findChild<QFileSystemModel*>();
    if (!view || !model)
        return false;
    QModelIndex index;
    const bool listed = QTest::qWaitFor([&] {
        index = model->index(path);
        return index.isValid() && !view->visualRect(index).isEmpty();
    });
    if (!listed)
        return false;
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(index).center());
    return true;
}

enum class Shown { Picture, None, Blank };

// What the pane shows now: the owner's red, the "(None)" text (dark ink on
// the pane's colour, no red) or nothing at all.
Shown paneShows(TPreviewDialog* d)
{
    const QImage img = d->PaintBox->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int red = 0, ink = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb p = img.pixel(x, y);
            if (p == qRgb(255, 0, 0))
                ++red;
            else if (qGray(p) < 96)
                ++ink;
        }
    if (red > img.width() * img.height() / 2)
        return Shown::Picture;
    return ink > 5 ? Shown::None : Shown::Blank;
}

TEST(PreviewDialog, PaneFollowsTheHighlightedItemAndTheCheckBox)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.dat");
    const QString bad = dir.filePath("bad.dat");
    testutil::writeFile(good, "g");
    testutil::writeFile(bad, "b");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.dat"));

    TPreviewDialog dialog;
    dialog.Title = "Pick";
    dialog.Filter = "Data (*.DAT)"; // patterns match names in any case
    dialog.InitialDir = dir.path();
    QStringList asked;
    QRect drawnInto;
    dialog.OnDrawPreview = [&](TPreviewDialog* sender, const QString& file, QPainter& canvas, const QRect& rect,
                               bool& valid) {
        EXPECT_EQ(sender, &dialog);
        asked << QFileInfo(file).fileName();
        drawnInto = rect;
        canvas.fillRect(rect, Qt::red);
        valid = file != bad;
    };

    struct Step {
        const char* what;
        std::function<void(TPreviewDialog*)> act;
        Shown shown;
    };
    const std::vector<Step> steps = {
        {"nothing highlighted", [](TPreviewDialog*) {}, Shown::None},
        {"a file", [&](TPreviewDialog* d) { ASSERT_TRUE(clickItem(d, good)); }, Shown::Picture},
        {"check box cleared", [](TPreviewDialog* d) { d->ShowPreviewCheck->click(); }, Shown::None},
        {"another file while cleared", [&](TPreviewDialog* d) { ASSERT_TRUE(clickItem(d, bad)); }, Shown::None},
        {"check box set again", [](TPreviewDialog* d) { d->ShowPreviewCheck->click(); }, Shown::None},
        {"a file back", [&](TPreviewDialog* d) { ASSERT_TRUE(clickItem(d, good)); }, Shown::Picture},
        {"a folder", [&](TPreviewDialog* d) { ASSERT_TRUE(clickItem(d, dir.filePath("folder.dat"))); },
         Shown::None},
    };
    onModal([&](TPreviewDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Pick");
        EXPECT_TRUE(d->ShowPreviewCheck->isChecked());
        EXPECT_EQ(d->PreviewPanel->size(), QSize(169, 200));
        EXPECT_TRUE(d->PreviewPanel->isVisible());
        for (const Step& s : steps) {
            s.act(d);
            EXPECT_EQ(paneShows(d), s.shown) << s.what;
        }
        // The owner is asked only for files it may preview, with the paint
        // box's whole client area.
        EXPECT_EQ(drawnInto, d->PaintBox->rect());
        EXPECT_FALSE(asked.contains("folder.dat"));
        EXPECT_TRUE(asked.contains("good.dat"));
        // A file the owner cannot preview shows "(None)".
        ASSERT_TRUE(clickItem(d, bad));
        EXPECT_EQ(paneShows(d), Shown::None);
        ASSERT_TRUE(clickItem(d, good));
        d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open)->click();
    });
    ASSERT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, good);

    // Cancelled: false, and the name stays as it was.
    onModal([](TPreviewDialog* d) { d->reject(); });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, good);
}

TEST(PreviewDialog, WithoutADrawerThePaneStaysBlankAndTheScriptedAnswerIsTaken)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("a.txt");
    testutil::writeFile(file, "a");
    TPreviewDialog dialog;
    dialog.InitialDir = dir.path();
    onModal([&](TPreviewDialog* d) {
        EXPECT_EQ(d->windowTitle(), "Open");
        ASSERT_TRUE(clickItem(d, file));
        EXPECT_EQ(paneShows(d), Shown::Blank);
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute());

    ScriptedPrompter prompter;
    prompter.push(file);
    EXPECT_TRUE(dialog.Execute());
    EXPECT_EQ(dialog.FileName, file);
    EXPECT_EQ(prompter.log, QStringList{"open: Open"});
}

TEST(PreviewDialog, EachOpeningStartsWithTheNameItIsGiven)
{
    QTemporaryDir dir;
    const QString first = dir.filePath("labels.qul");
    testutil::writeFile(first, "a");
    ASSERT_TRUE(QDir(dir.path()).mkdir("other"));
    const QString second = dir.filePath("other/card.qul");
    testutil::writeFile(second, "b");

    TPreviewDialog dialog;
    dialog.Filter = "Designs (*.qul)";
    dialog.InitialDir = dir.path();
    // Opens the dialog, notes the name it offers, types `typed` into the
    // name field and presses Enter. A name the dialog refuses (with a
    // message, or an Open button that stays disabled) ends it with Cancel.
    const auto openTyping = [&](const QString& typed, QString* offered, QString* refusal) {
        const auto done = std::make_shared<bool>(false);
        onModal([&, typed, offered, refusal, done](TPreviewDialog* d) {
            // Typed as into the focused field of the active dialog.
            auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            if (edit && QTest::qWaitForWindowActive(d))
                edit->setFocus();
            if (!edit || !edit->hasFocus()) {
                ADD_FAILURE() << "no focused name field";
                d->reject();
                return;
            }
            *offered = edit->text();
            testutil::typeText(edit, typed);
            // Open is enabled once the dialog has listed the named file's folder.
            QPushButton* open = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
            (void)QTest::qWaitFor([open] { return open->isEnabled(); }, 10000);
            const auto poll = std::make_shared<std::function<void(int)>>();
            *poll = [d, refusal, done, weak = std::weak_ptr(poll)](int triesLeft) {
                if (*done)
                    return;
                if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                    *refusal = box->text();
                    box->accept();
                    QTimer::singleShot(0, d, [d] { d->reject(); });
                } else if (triesLeft == 0) {
                    *refusal = QStringLiteral("the dialog stayed open");
                    d->reject();
                } else if (auto self = weak.lock()) {
                    QTimer::singleShot(10, d, [self, triesLeft] { (*self)(triesLeft - 1); });
                }
            };
            QTimer::singleShot(0, d, [poll] { (*poll)(1000); });
            QTest::keyClick(edit, Qt::Key_Return);
        });
        const bool chosen = dialog.Execute();
        *done = true;
        return chosen;
    };

    QString offered, refusal;
    ASSERT_TRUE(openTyping(first, &offered, &refusal)) << refusal.toStdString();
    EXPECT_EQ(offered, QString());
    EXPECT_EQ(dialog.FileName, first);

    // Opened again with no name: the field is empty, so a whole path typed
    // there is the file opened.
    dialog.FileName.clear();
    EXPECT_TRUE(openTyping(second, &offered, &refusal)) << refusal.toStdString();
    EXPECT_EQ(offered, QString());
    EXPECT_EQ(dialog.FileName, second);

    // A name given is offered.
    dialog.FileName = first;
    onModal([&](TPreviewDialog* d) {
        offered = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
        d->reject();
    });
    EXPECT_FALSE(dialog.Execute());
    EXPECT_TRUE(offered.endsWith(QStringLiteral("labels.qul"))) << offered.toStdString();
}

TEST(PreviewDialog, AWholePathTypedOpensThatFileWhateverTheListHighlights)
{
    // Typing a path through a folder of the list highlights that folder on
    // the way; the file typed in full is still the one opened.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("other"));
    const QString file = dir.filePath("other/card.qul");
    testutil::writeFile(file, "b");
    TPreviewDialog dialog;
    dialog.Filter = "Designs (*.qul)";
    dialog.InitialDir = dir.path();
    QString shownFolder;
    onModal([&](TPreviewDialog* d) {
        const auto stop = [d](const char* why) {
            ADD_FAILURE() << why;
            d->reject();
        };
        if (!clickItem(d, dir.filePath("other")))
            return stop("folder not listed");
        auto* edit = d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit)
            return stop("no name field");
        edit->setText(file);
        QPushButton* open = d->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Open);
        if (!QTest::qWaitFor([open] { return open->isEnabled(); }, 10000))
            return stop("Open stays disabled");
        open->click();
        // Not opened: the dialog went into the folder instead.
        if (d->isVisible()) {
            shownFolder = d->directory().path();
            d->reject();
        }
    });
    EXPECT_TRUE(dialog.Execute()) << "shows " << shownFolder.toStdString();
    EXPECT_EQ(dialog.FileName, file);
}

} // namespace
