// Draws the background pictures the program ships from their readable
// description.
//
// Usage: makebackgrounds DESCRIPTION.json OUTPUT_FOLDER
//
// Each picture is {"file": "Blue Sky.jpg", "size": [w, h], "layers": [...]}
// and is drawn layer by layer, in order, then written by its extension
// (".jpg" or ".bmp"). Layers:
//   {"gradient": ["#top", "#bottom"], "angle": degrees}  fills the picture
//   {"fill": "#colour"}
//   {"border": "#colour", "width": fraction, "inset": fraction, "round": fraction}
//   {"stripes": "#colour", "count": n, "angle": degrees, "width": fraction}
//   {"dots": "#colour", "spacing": fraction, "radius": fraction}
//   {"motif": "star"|"heart"|"circle"|"leaf", "color": "#colour", "count": n,
//    "size": fraction, "seed": n, "area": [x, y, w, h]}   scattered shapes
//   {"band": "#colour", "at": [x, y, w, h]}               a plain rectangle
// Lengths are fractions of the picture's shorter side; areas fractions of
// its width and height.
#include <QColor>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QtMath>
#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "makebackgrounds: %s\n", qPrintable(message));
    return 1;
}

QColor colour(const QJsonValue& v) { return QColor(v.toString()); }

// Builds the outline of one motif centred on c with radius r; any kind other than star, heart or
// leaf falls back to a circle.
QPainterPath motifPath(const QString& kind, const QPointF& c, double r)
{
    QPainterPath path;
    if (kind == QLatin1String("star")) {
        // Ten points, 36 degrees apart and starting straight up at -90 degrees, alternate between
        // the outer radius r and the inner radius 0.45r to make a five-pointed star; for example,
        // i=1 lies at -54 degrees on the inner radius.
        for (int i = 0; i < 10; ++i) {
            const double a = -M_PI / 2 + i * M_PI / 5;
            const double rr = i % 2 == 0 ? r : r * 0.45;
            const QPointF p(c.x() + rr * std::cos(a), c.y() + rr * std::sin(a));
            // The first point starts the subpath and each later point is joined to it by a
            // straight edge.
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        path.closeSubpath();
    } else if (kind == QLatin1String("heart")) {
        // Starts at the bottom tip, c+(0,r); two mirrored cubic curves rise through the lobes to
        // the notch at c.y()-0.45r and come back down to the tip.
        path.moveTo(c.x(), c.y() + r);
        path.cubicTo(c.x() - 1.6 * r, c.y() - 0.1 * r, c.x() - 0.8 * r, c.y() - 1.3 * r, c.x(), c.y() - 0.45 * r);
        path.cubicTo(c.x() + 0.8 * r, c.y() - 1.3 * r, c.x() + 1.6 * r, c.y() - 0.1 * r, c.x(), c.y() + r);
    } else if (kind == QLatin1String("leaf")) {
        // Two quadratic curves, one bulging upward and one downward, join the opposite points (-r,
        // 0.3r) and (r, -0.3r) into a slanted leaf.
        path.moveTo(c.x() - r, c.y() + r * 0.3);
        path.quadTo(c.x(), c.y() - r * 1.1, c.x() + r, c.y() - r * 0.3);
        path.quadTo(c.x(), c.y() + r * 1.1, c.x() - r, c.y() + r * 0.3);
    } else {
        path.addEllipse(c, r, r);
    }
    return path;
}

// Only the first key found, in the order gradient, fill, band, border, stripes, dots, motif,
// decides the layer; an object with none of these keys draws nothing.
void drawLayer(QPainter& p, const QJsonObject& l, const QSize& size)
{
    // Lengths scale with the shorter side: on an 800x600 picture, a border width of 0.03 becomes
    // 18 pixels.
    const double unit = std::min(size.width(), size.height());
    const QRectF all(0, 0, size.width(), size.height());
    // Turns an [x, y, w, h] array of fractions into pixels; any array without exactly four entries
    // means the whole picture.
    const auto area = [&](const QJsonValue& v) {
        const QJsonArray a = v.toArray();
        if (a.size() != 4)
            return all;
        return QRectF(a[0].toDouble() * size.width(), a[1].toDouble() * size.height(),
                      a[2].toDouble() * size.width(), a[3].toDouble() * size.height());
    };
    // The pen is cleared so fills get no outline; only the border layer sets a pen.
    p.setPen(Qt::NoPen);
    if (l.contains(QStringLiteral("gradient"))) {
        const QJsonArray stops = l.value(QStringLiteral("gradient")).toArray();
        // The angle defaults to 90 degrees, which runs the gradient from top to bottom because y
        // grows downward.
        const double a = qDegreesToRadians(l.value(QStringLiteral("angle")).toDouble(90));
        const QPointF c = all.center();
        // This is half the picture's extent along the gradient's direction, so the end points land
        // on the picture's edges; at 90 degrees on 800x600, reach is 300 and the gradient runs
        // from y=0 to y=600.
        const double reach = 0.5 * (std::abs(std::cos(a)) * size.width() + std::abs(std::sin(a)) * size.height());
        QLinearGradient g(c - QPointF(std::cos(a), std::sin(a)) * reach, c + QPointF(std::cos(a), std::sin(a)) * reach);
        // Stops are spread evenly from 0 to 1; a lone stop is put at 0, which avoids dividing by
        // zero.
        for (int i = 0; i < stops.size(); ++i)
            g.setColorAt(stops.size() == 1 ? 0 : double(i) / (stops.size() - 1), colour(stops[i]));
        p.fillRect(all, g);
    } else if (l.contains(QStringLiteral("fill"))) {
        p.fillRect(all, colour(l.value(QStringLiteral("fill"))));
    } else if (l.contains(QStringLiteral("band"))) {
        p.fillRect(area(l.value(QStringLiteral("at"))), colour(l.value(QStringLiteral("band"))));
    } else if (l.contains(QStringLiteral("border"))) {
        const double w = l.value(QStringLiteral("width")).toDouble(0.03) * unit;
        // A pen straddles its path, so half the width is added to keep the stroke's outer edge at
        // the requested inset.
        const double inset = l.value(QStringLiteral("inset")).toDouble(0.04) * unit + w / 2;
        const double round = l.value(QStringLiteral("round")).toDouble(0) * unit;
        p.setPen(QPen(colour(l.value(QStringLiteral("border"))), w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(all.adjusted(inset, inset, -inset, -inset), round, round);
    } else if (l.contains(QStringLiteral("stripes"))) {
        const int count = std::max(1, l.value(QStringLiteral("count")).toInt(12));
        const double w = l.value(QStringLiteral("width")).toDouble(0.04) * unit;
        // The translation and rotation are undone by restore, so later layers draw unrotated.
        p.save();
        p.translate(all.center());
        p.rotate(l.value(QStringLiteral("angle")).toDouble(45));
        // The diagonal is used as both stripe length and spread, so the rotated stripes still
        // reach every corner at any angle.
        const double span = std::hypot(size.width(), size.height());
        const double step = span / count;
        // Draws count+1 stripes; for example, count 12 over a 1000-pixel diagonal gives a step of
        // about 83 pixels, with stripes from -500 to +500.
        for (int i = 0; i <= count; ++i)
            p.fillRect(QRectF(-span / 2 + i * step, -span / 2, w, span), colour(l.value(QStringLiteral("stripes"))));
        p.restore();
    } else if (l.contains(QStringLiteral("dots"))) {
        // The spacing is kept to at least 2 pixels so that both loops always advance.
        const double step = std::max(2.0, l.value(QStringLiteral("spacing")).toDouble(0.1) * unit);
        const double r = l.value(QStringLiteral("radius")).toDouble(0.015) * unit;
        p.setBrush(colour(l.value(QStringLiteral("dots"))));
        int row = 0;
        // Odd rows start half a step further right, which staggers the grid.
        for (double y = step / 2; y < size.height(); y += step, ++row)
            for (double x = (row % 2 ? step : step / 2); x < size.width(); x += step)
                p.drawEllipse(QPointF(x, y), r, r);
    } else if (l.contains(QStringLiteral("motif"))) {
        // A fixed seed, 1 by default, gives the same scatter on every run, and raising the count
        // leaves the earlier shapes where they were.
        QRandomGenerator random(static_cast<quint32>(l.value(QStringLiteral("seed")).toInt(1)));
        const QRectF in = area(l.value(QStringLiteral("area")));
        const double r = l.value(QStringLiteral("size")).toDouble(0.05) * unit;
        QColor c = colour(l.value(QStringLiteral("color")));
        p.setRenderHint(QPainter::Antialiasing);
        for (int i = l.value(QStringLiteral("count")).toInt(10); i > 0; --i) {
            // Each shape gets a random point inside the area, a scale from 0.6 to 1.4 of the size,
            // and a tilt from -30 to +30 degrees.
            const QPointF at(in.left() + random.bounded(1.0) * in.width(), in.top() + random.bounded(1.0) * in.height());
            const double scale = 0.6 + random.bounded(0.8);
            p.save();
            p.translate(at);
            p.rotate(random.bounded(60.0) - 30);
            p.fillPath(motifPath(l.value(QStringLiteral("motif")).toString(), QPointF(0, 0), r * scale), c);
            p.restore();
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    // The offscreen platform lets the tool run without a display; it must be set before
    // QGuiApplication is created to take effect.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    if (argc != 3)
        return fail(QStringLiteral("usage: makebackgrounds DESCRIPTION.json OUTPUT_FOLDER"));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    QJsonParseError error;
    // If the top level of the document is not an array, the result is an empty list and no
    // pictures are drawn.
    const QJsonArray pictures = QJsonDocument::fromJson(file.readAll(), &error).array();
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1: %2").arg(file.fileName(), error.errorString()));
    // Pictures go into a Background subfolder, and mkpath also creates any missing parent folders.
    const QString out = QString::fromLocal8Bit(argv[2]) + QStringLiteral("/Background");
    if (!QDir().mkpath(out))
        return fail(QStringLiteral("cannot make %1").arg(out));
    for (const QJsonValue& v : pictures) {
        const QJsonObject pic = v.toObject();
        const QJsonArray s = pic.value(QStringLiteral("size")).toArray();
        // Missing size entries read as 0, which makes the size empty so the picture is rejected
        // below.
        const QSize size(s.at(0).toInt(), s.at(1).toInt());
        const QString name = pic.value(QStringLiteral("file")).toString();
        // The first faulty picture stops the run; pictures already written are kept.
        if (name.isEmpty() || size.isEmpty())
            return fail(QStringLiteral("a picture lacks its file name or size"));
        // The image is filled white first, so any part no layer covers stays white.
        QImage image(size, QImage::Format_RGB32);
        image.fill(Qt::white);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (const QJsonValue& layer : pic.value(QStringLiteral("layers")).toArray())
            drawLayer(p, layer.toObject(), size);
        // The painter is ended before saving so that all drawing is finished in the image.
        p.end();
        // A null format lets QImage choose the file format from the name's suffix; 92 is the
        // quality passed to the writer.
        if (!image.save(out + QLatin1Char('/') + name, nullptr, 92))
            return fail(QStringLiteral("cannot write %1").arg(name));
    }
    // Reports the number of pictures, which is reached only after every picture was written.
    std::printf("makebackgrounds: %lld pictures\n", static_cast<long long>(pictures.size()));
    return 0;
}
