#pragma once
// Picture fixtures for the picture tests: source pictures written as PPM,
// encoded and decoded by independent tools (ImageMagick, netpbm).
#include "TestUtil.h"

#include <QDir>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace fixtures {

// A 13 x 7 picture of many colours (odd width, so rows need padding).
inline QImage truecolour(int w = 13, int h = 7)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * 19 + 7) & 255, (y * 36 + 3) & 255, (x * y * 7 + 40) & 255));
    return img;
}

// A 13 x 7 picture of `n` colours.
inline QImage fewColours(int n, int w = 13, int h = 7)
{
    static const QRgb palette[] = {qRgb(0, 0, 0),     qRgb(255, 255, 255), qRgb(200, 30, 40),
                                   qRgb(20, 160, 60), qRgb(30, 40, 210),   qRgb(250, 220, 10),
                                   qRgb(90, 90, 90),  qRgb(0, 200, 200)};
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, palette[(x + 2 * y + x * y) % n]);
    return img;
}

inline QByteArray toPpm(const QImage& img)
{
    QByteArray out = QStringLiteral("P6\n%1 %2\n255\n").arg(img.width()).arg(img.height()).toLatin1();
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            out.append(char(qRed(c))).append(char(qGreen(c))).append(char(qBlue(c)));
        }
    return out;
}

// Parses a binary PPM (P6, maxval 255) as a tool writes it.
inline QImage fromPpm(const QByteArray& b)
{
    QList<QByteArray> fields;
    qsizetype i = 0;
    while (fields.size() < 4 && i < b.size()) {
        while (i < b.size() && (b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t'))
            ++i;
        if (i < b.size() && b[i] == '#') {
            while (i < b.size() && b[i] != '\n')
                ++i;
            continue;
        }
        const qsizetype s = i;
        while (i < b.size() && !(b[i] == ' ' || b[i] == '\n' || b[i] == '\r' || b[i] == '\t'))
            ++i;
        fields.append(b.mid(s, i - s));
    }
    ++i;
    if (fields.size() < 4 || fields[0] != "P6" || fields[3] != "255")
        return QImage();
    const int w = fields[1].toInt(), h = fields[2].toInt();
    if (b.size() - i < qsizetype(w) * h * 3)
        return QImage();
    QImage img(w, h, QImage::Format_RGB32);
    const auto* p = reinterpret_cast<const uchar*>(b.constData() + i);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x, p += 3)
            img.setPixel(x, y, qRgb(p[0], p[1], p[2]));
    return img;
}

// Runs a shell pipeline in `dir` and returns its output.
inline QByteArray shell(const QString& dir, const QString& command)
{
    return testutil::runTool(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("cd '%1' && %2").arg(dir, command)});
}

// The largest difference of any channel of any pixel; -1 when the sizes
// differ or either picture is null.
inline int maxDifference(const QImage& a, const QImage& b)
{
    if (a.isNull() || b.isNull() || a.size() != b.size())
        return -1;
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

} // namespace fixtures
