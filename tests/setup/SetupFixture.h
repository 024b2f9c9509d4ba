#pragma once
// A private home for Setup's tests: HOME, the XDG folders and the settings
// store in a temporary folder, a setup folder with a script and its files,
// and a scripted prompter.
#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "Engine.h"
#include "Inifile.h"
#include "Progress.h"
#include "Prompter.h"
#include "Uninstall.h"

inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os)
{
    *os << "{" << l.join(", ").toStdString() << "}";
}

// Records what the engines show; can press Cancel after a number of steps.
class RecordingProgress : public setup::Progress {
public:
    QMap<int, QString> statuses;
    QStringList texts;
    QString result;
    int steps = 0;
    int cancelAfterSteps = -1;
    setup::Installer* installer = nullptr;

    void setMarker(setup::Row, bool) override {}
    void setStatus(setup::Row row, const QString& s) override { statuses[row] = s; }
    void setText(const QString& t) override { texts << t; }
    void setRange(int, int) override {}
    void stepIt() override
    {
        if (++steps == cancelAfterSteps && installer)
            installer->cancel = true;
    }
    void setResult(const QString& r) override { result = r; }
};

class SetupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tmp.isValid());
        root = tmp.path();
        home = root + "/home";
        src = root + "/setup-folder";
        QDir().mkpath(home);
        QDir().mkpath(src);
        for (const char* var : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "QUIL_REGISTRY_DIR"})
            saved[var] = qgetenv(var);
        qputenv("HOME", home.toLocal8Bit());
        qputenv("XDG_DATA_HOME", (home + "/.local/share").toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (home + "/.config").toLocal8Bit());
        qputenv("QUIL_REGISTRY_DIR", (root + "/registry").toLocal8Bit());
    }
    void TearDown() override
    {
        for (auto it = saved.begin(); it != saved.end(); ++it)
            qputenv(it.key().constData(), it.value());
    }

    void write(const QString& path, const QByteArray& bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    QByteArray read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void setTime(const QString& path, const QDateTime& t)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(t, QFileDevice::FileModificationTime));
    }
    void script(const QByteArray& text) { write(src + "/SETUP.DAT", text); }
    QString log(const QString& key, const QString& logFile)
    {
        return ini::getProfileString("Uninstall", key, "<absent>", logFile);
    }
    // Every file and folder below `folder`, relative to it, sorted.
    QStringList tree(const QString& folder)
    {
        QStringList out;
        QDir d(folder);
        for (const QFileInfo& fi : d.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                                                   QDir::Name)) {
            out << fi.fileName() + (fi.isDir() && !fi.isSymLink() ? "/" : "");
            if (fi.isDir() && !fi.isSymLink())
                for (const QString& sub : tree(fi.filePath()))
                    out << fi.fileName() + "/" + sub;
        }
        return out;
    }

    QTemporaryDir tmp;
    QString root, home, src;
    QMap<QByteArray, QByteArray> saved;
};
