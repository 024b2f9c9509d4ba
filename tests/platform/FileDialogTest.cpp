#include "Prompter.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCompleter>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

TEST(FileDialog, ACompletionListClosesWithTheDialog)
{
    // A file dialog kept for the next use (as the open dialog with its
    // preview is) must not leave the completion list of a typed name on
    // screen, where it would take the user's next click.
    QTemporaryDir dir;
    for (const char* name : {"card.qul", "cards.qul"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QFileDialog dialog(nullptr, QStringLiteral("Open"), dir.path());
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setFileMode(QFileDialog::ExistingFile);
    QAbstractItemView* popup = nullptr;
    QTimer::singleShot(0, &dialog, [&] {
        auto* edit = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(edit, nullptr);
        QCompleter* completer = edit->completer();
        ASSERT_NE(completer, nullptr);
        // The list as typing shows it (the folder is read in the background).
        popup = completer->popup();
        popup->show();
        EXPECT_TRUE(popup->isVisible());
        edit->setText(dir.filePath(QStringLiteral("card.qul")));
        QMetaObject::invokeMethod(&dialog, "accept");
    });
    Prompter plain;
    EXPECT_EQ(plain.openFileDialog(dialog), dir.filePath(QStringLiteral("card.qul")));
    ASSERT_NE(popup, nullptr);
    EXPECT_FALSE(popup->isVisible());
}
