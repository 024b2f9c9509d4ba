#include "SaneTestUtil.h"

#include "TestUtil.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace sanetest {

// SANE reads the configuration folder's name once in a process and keeps
// it, so every configuration of the process lives in the same folder.
QTemporaryDir& SaneConfig::folder()
{
    static QTemporaryDir dir;
    return dir;
}

SaneConfig::SaneConfig()
{
    m_previous = qgetenv("SANE_CONFIG_DIR");
    setBackends({"test"});
    write({});
    qputenv("SANE_CONFIG_DIR", folder().path().toLocal8Bit());
}

SaneConfig::~SaneConfig()
{
    if (m_previous.isNull())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", m_previous);
}

void SaneConfig::write(const QStringList& extra)
{
    QStringList lines = {"number_of_devices 2", "resolution 25.0", "test-picture \"Color pattern\""};
    writeExactly(lines + extra);
}

void SaneConfig::writeExactly(const QStringList& lines)
{
    testutil::writeFile(folder().filePath("test.conf"), lines.join('\n').toUtf8() + '\n');
}

void SaneConfig::setBackends(const QStringList& backends)
{
    testutil::writeFile(folder().filePath("dll.conf"), backends.join('\n').toUtf8() + '\n');
}

QImage SaneConfig::reference(const QStringList& options) const
{
    QByteArray out = testutil::runTool("scanimage", QStringList{"-d", "test:0", "--format=pnm"} + options);
    return readPnm(out);
}

QImage readPnm(const QByteArray& bytes)
{
    // Header: magic, width, height, (maxval), one whitespace, then samples.
    int pos = 0;
    auto token = [&]() -> QByteArray {
        while (pos < bytes.size()) {
            if (bytes[pos] == '#') {
                while (pos < bytes.size() && bytes[pos] != '\n')
                    ++pos;
            } else if (QChar(bytes[pos]).isSpace()) {
                ++pos;
            } else {
                break;
            }
        }
        int start = pos;
        while (pos < bytes.size() && !QChar(bytes[pos]).isSpace())
            ++pos;
        return bytes.mid(start, pos - start);
    };
    QByteArray magic = token();
    int width = token().toInt();
    int height = token().toInt();
    int maxval = magic == "P4" ? 1 : token().toInt();
    ++pos;
    if (width <= 0 || height <= 0 || maxval <= 0)
        return {};
    int bytesPerSample = maxval > 255 ? 2 : 1;
    QImage image(width, height, QImage::Format_RGB32);
    const uchar* p = reinterpret_cast<const uchar*>(bytes.constData()) + pos;
    qint64 left = bytes.size() - pos;
    auto sample = [&](qint64 index) -> int { return p[index * bytesPerSample]; }; // high byte first
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (magic == "P4") {
                qint64 rowBytes = (width + 7) / 8;
                if (rowBytes * height > left)
                    return {};
                bool black = (p[rowBytes * y + x / 8] >> (7 - x % 8)) & 1;
                image.setPixel(x, y, black ? qRgb(0, 0, 0) : qRgb(255, 255, 255));
            } else if (magic == "P5") {
                if (qint64(width) * height * bytesPerSample > left)
                    return {};
                int v = sample(qint64(y) * width + x);
                image.setPixel(x, y, qRgb(v, v, v));
            } else if (magic == "P6") {
                if (qint64(width) * height * 3 * bytesPerSample > left)
                    return {};
                qint64 i = (qint64(y) * width + x) * 3;
                image.setPixel(x, y, qRgb(sample(i), sample(i + 1), sample(i + 2)));
            } else {
                return {};
            }
        }
    }
    return image;
}

void expectSamePixels(const QImage& actual, const QImage& expected)
{
    ASSERT_FALSE(actual.isNull());
    ASSERT_FALSE(expected.isNull());
    ASSERT_EQ(actual.size(), expected.size());
    QImage a = actual.convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    QString first;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != expected.pixel(x, y)) {
                if (differing++ == 0)
                    first = QStringLiteral("(%1, %2): %3 instead of %4")
                                .arg(x).arg(y).arg(a.pixel(x, y), 8, 16).arg(expected.pixel(x, y), 8, 16);
            }
    EXPECT_EQ(differing, 0) << "first at " << first.toStdString();
    // The pattern is not one flat colour: the comparison means something.
    bool varied = false;
    for (int y = 0; y < a.height() && !varied; ++y)
        for (int x = 0; x < a.width() && !varied; ++x)
            varied = a.pixel(x, y) != a.pixel(0, 0);
    EXPECT_TRUE(varied);
}

QWidget* visibleWindow(const char* objectName)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->objectName() == QLatin1String(objectName))
            return w;
    return nullptr;
}

void whenVisible(const char* objectName, std::function<void(QWidget*)> act)
{
    auto* timer = new QTimer;
    QByteArray name(objectName);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, name, act] {
        if (QWidget* w = visibleWindow(name.constData())) {
            timer->stop();
            timer->deleteLater();
            act(w);
        }
    });
    timer->start(10);
}

} // namespace sanetest
