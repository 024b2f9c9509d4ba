#pragma once
// Helpers shared by the test executables.
#include <QApplication>
#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace testutil {

// Folder of the source tree's tools/ scripts.
QString toolsDir();
// Runs a program and returns its standard output; fails the current test
// (and returns an empty array) when it cannot start or exits non-zero.
QByteArray runTool(const QString& program, const QStringList& args,
                   const QByteArray& input = {}, int timeoutMs = 60000);
// Runs python3 with a script from tools/ (or inline code with "-c").
QByteArray runPython(const QStringList& args, const QByteArray& input = {});
// Whether a program can be found on PATH.
bool haveProgram(const QString& program);

QByteArray readFile(const QString& path);
void writeFile(const QString& path, const QByteArray& bytes);

// The bounding box of the pixels of one colour (empty when there are none).
QRect boxOf(const QImage& img, QRgb colour);
// The bounding box of the pixels that are not white.
QRect inkOf(const QImage& img);

// Runs `act` on the next modal dialog of type D once it is open (call it
// before the code that opens the dialog); fails the test when none opens.
template <typename D>
void onModal(std::function<void(D*)> act, int triesLeft = 200)
{
    QTimer::singleShot(triesLeft == 200 ? 0 : 10, [act, triesLeft] {
        if (auto* d = qobject_cast<D*>(QApplication::activeModalWidget())) {
            act(d);
        } else if (triesLeft > 0) {
            onModal<D>(act, triesLeft - 1);
        } else {
            ADD_FAILURE() << "no dialog opened";
        }
    });
}

} // namespace testutil
