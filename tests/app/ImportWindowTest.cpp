/*
 * Checks how Marrowby documents are imported, by creating design windows in the main frame from
 * compound files built on disk. marrowbyStream assembles the stream bytes. Fixture writes them as
 * the named stream of a compound file in a temporary folder, then asks the frame for a new design
 * window from that path. Each check reads the window that comes back or, when none does, the last
 * message the scripted prompter logged.
 */
#include "CompoundFixture.h"

#include "Bytes.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Import.h"
#include "Main.h"
#include "Mdichild.h"
#include "Prompter.h"
#include "Strings.h"
#include "TestUtil.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A Marrowby document of `version` with one text record.
QByteArray marrowbyStream(uint32_t version)
{
    QByteArray header(mrb::kHeaderSize, '\0');
    le::put32(header.data(), version);
    le::put32(header.data() + 4, 1);
    QByteArray margins(mrb::kMarginsSize, '\0');
    // All four margin values are 20; the import test reads the left one back from the card panel.
    for (int i = 0; i < 4; ++i)
        le::putI32(margins.data() + 4 * i, 20);
    LayoutRecord l;
    l.Name = "Imported";
    l.Rows = 2;
    l.Columns = 1;
    l.Width = 500;
    l.Height = 300;
    l.RegionType = rtTopFoldWideCard;
    QByteArray block(mrb::kDataFileBlockSize, '\0');
    QByteArray rec(mrb::kRecordSize, '\0');
    // A text record: its kind byte, then the text, the font at offset 100, and four integers at
    // 176 to 188 from which the import test expects the rectangle 30, 40, 205, 55.
    rec[0] = 'T';
    std::memcpy(rec.data() + 1, "Imported text", 13);
    gdi::defaultFont().encode(rec.data() + 100);
    le::putI32(rec.data() + 176, 30);
    le::putI32(rec.data() + 180, 40);
    le::putI32(rec.data() + 184, 230);
    le::putI32(rec.data() + 188, 90);
    // The parts are joined in this order with no padding, so each part's size constant fixes where
    // the next begins.
    return header + margins + l.encoded() + block + rec;
}

// dir is declared first, so the temporary folder is removed only after the frame is destroyed; the
// prompter is built before the frame.
struct Fixture {
    QTemporaryDir dir;
    ScriptedPrompter prompter;
    TMainForm frame;

    Fixture()
    {
        frame.Options.ShowDesignWizard = false;
        frame.resize(1000, 800);
    }
    QString write(const QString& name, const QByteArray& stream)
    {
        const QString path = dir.filePath(name);
        EXPECT_TRUE(fixture::writeCompoundFile(path, {{mrb::kStreamName, stream}}));
        return path;
    }
    TMDIChildForm* import(const QString& path)
    {
        // Passes the current untitled number and then increments it, so the first import in a
        // fresh fixture is titled Untitled 1.
        return frame.CreateDesignWindow(frame.NextUntitledNumber++, nullptr, path, nullptr);
    }
};

} // namespace

TEST(ImportWindow, MarrowbyDocumentOpensAsAModifiedUntitledDesign)
{
    Fixture f;
    TMDIChildForm* w = f.import(f.write(QStringLiteral("card.mrb"), marrowbyStream(120)));
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->Modified);
    EXPECT_TRUE(w->FileName.isEmpty());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Untitled 1"));
    // The stream set a region type, but the imported design gets rtNone.
    EXPECT_EQ(w->Layout.RegionType, rtNone);
    EXPECT_EQ(w->Layout.BackPrintable, 1);
    EXPECT_EQ(w->CardPanel->MarginLeft(), 20);
    const QList<ObjectControl*> objects = ObjectControls(w->CardPanel);
    ASSERT_EQ(objects.size(), 1);
    const ObjectRecord& r = *objects.first()->record();
    EXPECT_EQ(r.Lines, QList<QByteArray>({"Imported text"}));
    EXPECT_EQ(QRect(r.Left, r.Top, r.Width, r.Height), QRect(30, 40, 205, 55));
}

TEST(ImportWindow, RefusedDocumentsShowTheirMessageAndLeaveNoWindow)
{
    struct Case {
        const char* name;
        QByteArray stream;
        int message;
    };
    const Case cases[] = {
        {"card.txt", marrowbyStream(120), sidImportUnsupported},
        {"card", marrowbyStream(120), sidImportUnsupported},
        {"old.mrb", marrowbyStream(99), sidImportBadSignature},
        {"short.mrb", marrowbyStream(120).left(40), sidImportBadSignature},
    };
    // A fresh fixture per case keeps each case's files, messages and untitled number apart.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fixture f;
        // A name not ending in .mrb is refused whatever its contents; version 99 and a stream cut
        // to 40 bytes are both reported as a bad signature.
        EXPECT_EQ(f.import(f.write(QString::fromLatin1(c.name), c.stream)), nullptr);
        ASSERT_FALSE(f.prompter.log.isEmpty());
        EXPECT_EQ(f.prompter.log.last(), QStringLiteral("message: ") + LoadStr(c.message));
    }
    // A file that cannot be opened is named, with the reason.
    Fixture f;
    const QString missing = f.dir.filePath(QStringLiteral("missing.mrb"));
    EXPECT_EQ(f.import(missing), nullptr);
    EXPECT_EQ(f.prompter.log.last(), QStringLiteral("message: ")
                                         + LoadFailureMessage(sidImportError, missing, "The file does not exist."));
}
