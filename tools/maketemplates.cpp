// Builds the templates the program ships from their readable description.
//
// Usage: maketemplates DESCRIPTION.json LAYOUT_FOLDER OUTPUT_FOLDER
//
// The description names, for each stock a template is made for, the layout
// of the shipped layout collection it uses on Letter ("Standard") and on A4
// paper, and for each template its category, name, stock, kind and objects.
// Each template is written twice by the program's own template writer, as
// OUTPUT_FOLDER/Template/Standard/<category>/<name>.cct and
// OUTPUT_FOLDER/Template/A4/<category>/<name>.cct, its objects placed in
// fractions of the region so that both sizes of stock are laid out alike.
//
// Objects: {"text": "NAME", "x": .., "y": .., "w": .., "h": .., "font":
// "Arial", "pt": 12, "bold": true, "italic": true, "align": "center",
// "color": "#RRGGBB", "wrap": true, "face": "cover"} or {"box"|"round"|
// "ellipse"|"line": [x, y, w, h], "pen": 2, "color": .., "fill": ..}; a line
// runs along the longer side of its rectangle. A text is one text however
// many lines it has ("\n" breaks its line and the whole text prints on every
// card). A folded card's objects go on its inside (the face the wizard
// fills) unless "face" is "cover" (the outside the card is seen by) or
// "inside cover".
#include "Card.h"
#include "Docfile.h"
#include "Global.h"
#include "Gridpnl.h"
#include "Layouts.h"
#include "Objects.h"
#include "Textstyle.h"

#include <QApplication>
#include <QColor>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdio>

namespace {

int fail(const QString& message)
{
    std::fprintf(stderr, "maketemplates: %s\n", qPrintable(message));
    return 1;
}

gdi::COLORREF colour(const QJsonValue& v, gdi::COLORREF fallback)
{
    const QColor c(v.toString());
    return c.isValid() ? gdi::rgb(c.red(), c.green(), c.blue()) : fallback;
}

// The layout of `group` whose shown name begins with `prefix`.
bool findLayout(const QString& folder, const QString& group, const QString& prefix, LayoutRecord* out)
{
    try {
        for (const QByteArray& r : ReadLayoutFile(LayoutGroupPath(folder, group))) {
            const LayoutRecord l = LayoutRecord::decode(r.constData());
            if (IsLayoutText(LayoutListText(l)) && LayoutListText(l).startsWith(prefix)) {
                *out = l;
                return true;
            }
        }
    } catch (const std::exception&) {
    }
    return false;
}

// Places one object of the description on the region on show.
void addObject(Card& card, const QJsonObject& o, int32_t regionWidth, int32_t regionHeight)
{
    const auto place = [&](ObjectRecord* r, double x, double y, double w, double h) {
        r->Left = static_cast<int32_t>(std::lround(x * regionWidth));
        r->Top = static_cast<int32_t>(std::lround(y * regionHeight));
        r->Width = std::max<int32_t>(1, static_cast<int32_t>(std::lround(w * regionWidth)));
        r->Height = std::max<int32_t>(1, static_cast<int32_t>(std::lround(h * regionHeight)));
        r->showAtZoom(100);
    };
    if (o.contains(QStringLiteral("text"))) {
        TPaintBox* box = card.CreateTextObject(0, 0);
        ObjectRecord* r = box->record();
        // One line, broken where the description breaks it: a text of
        // several lines would be a list, one line per card.
        QString text = o.value(QStringLiteral("text")).toString();
        text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
        r->Lines = {text.toLatin1()};
        gdi::LogFont font = r->Font.value_or(gdi::LogFont());
        font.FaceName = o.value(QStringLiteral("font")).toString(QStringLiteral("Arial")).toLatin1();
        font.Height = -static_cast<int32_t>(std::lround(o.value(QStringLiteral("pt")).toDouble(10) * 100.0 / 72.0));
        font.Width = 0;
        font.Weight = o.value(QStringLiteral("bold")).toBool() ? gdi::FW_BOLD : gdi::FW_NORMAL;
        font.Italic = o.value(QStringLiteral("italic")).toBool() ? 1 : 0;
        r->Font = font;
        const QString align = o.value(QStringLiteral("align")).toString();
        r->Style = align == QLatin1String("center") ? 1 : align == QLatin1String("right") ? 2 : 0;
        r->ForeColor = colour(o.value(QStringLiteral("color")), gdi::clBlack);
        TextStyleParts parts;
        parts.style = o.value(QStringLiteral("wrap")).toBool() ? tsTextWrap : tsTextNoWrap;
        r->TextStyle = PackTextStyle(parts);
        place(r, o.value(QStringLiteral("x")).toDouble(), o.value(QStringLiteral("y")).toDouble(),
              o.value(QStringLiteral("w")).toDouble(), o.value(QStringLiteral("h")).toDouble());
        return;
    }
    for (const char* shape : {"box", "round", "ellipse", "line"}) {
        const QJsonArray at = o.value(QLatin1String(shape)).toArray();
        if (at.size() != 4)
            continue;
        const QString s = QLatin1String(shape);
        TPaintBox* box = s == QLatin1String("box")       ? card.CreateBoxObject(0, 0)
                         : s == QLatin1String("round")   ? card.CreateRoundBoxObject(0, 0)
                         : s == QLatin1String("ellipse") ? card.CreateEllipseObject(0, 0)
                                                         : card.CreateLineObject(0, 0);
        ObjectRecord* r = box->record();
        r->ForeColor = colour(o.value(QStringLiteral("color")), gdi::clBlack);
        r->LineSize = o.value(QStringLiteral("pen")).toInt(1);
        if (o.contains(QStringLiteral("fill"))) {
            r->BackColor = colour(o.value(QStringLiteral("fill")), gdi::clWhite);
            r->Style = 1;
        }
        place(r, at[0].toDouble(), at[1].toDouble(), at[2].toDouble(), at[3].toDouble());
        if (s == QLatin1String("line")) {
            // A line is drawn 6 pixels inside its box's top left corner,
            // along the box's width or down its height: the box is widened
            // around the line's place.
            constexpr int32_t inset = 6;
            r->LineType = r->Width >= r->Height ? ltHorizontal : ltVertical;
            r->Left = std::max(0, r->Left - inset);
            r->Top = std::max(0, r->Top - inset);
            if (r->LineType == ltHorizontal) {
                r->Width += 2 * inset;
                r->Height = 2 * inset;
            } else {
                r->Height += 2 * inset;
                r->Width = 2 * inset;
            }
            r->showAtZoom(100);
        }
        return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc != 4)
        return fail(QStringLiteral("usage: maketemplates DESCRIPTION.json LAYOUT_FOLDER OUTPUT_FOLDER"));
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly))
        return fail(QStringLiteral("cannot read %1").arg(file.fileName()));
    QJsonParseError error;
    const QJsonObject root = QJsonDocument::fromJson(file.readAll(), &error).object();
    if (error.error != QJsonParseError::NoError)
        return fail(QStringLiteral("%1: %2").arg(file.fileName(), error.errorString()));
    const QString layoutFolder = QString::fromLocal8Bit(argv[2]);
    const QString out = QString::fromLocal8Bit(argv[3]);
    const QJsonObject stocks = root.value(QStringLiteral("stocks")).toObject();

    int written = 0;
    for (const QJsonValue& tv : root.value(QStringLiteral("templates")).toArray()) {
        const QJsonObject t = tv.toObject();
        const QString category = t.value(QStringLiteral("category")).toString();
        const QString name = t.value(QStringLiteral("name")).toString();
        const QJsonObject stock = stocks.value(t.value(QStringLiteral("stock")).toString()).toObject();
        if (category.isEmpty() || name.isEmpty() || stock.isEmpty())
            return fail(QStringLiteral("template \"%1\" lacks a category, name or known stock").arg(name));
        for (const QString& paper : {QStringLiteral("Standard"), QStringLiteral("A4")}) {
            const QJsonArray where = stock.value(paper).toArray();
            LayoutRecord layout;
            if (where.size() != 2
                || !findLayout(layoutFolder, where[0].toString(), where[1].toString(), &layout))
                return fail(QStringLiteral("no %1 layout for \"%2\"").arg(paper, name));
            layout.TemplateKind = static_cast<uint8_t>(t.value(QStringLiteral("kind")).toInt());
            int32_t regionWidth = 0, regionHeight = 0;
            const bool folded = layout.RegionType != 0;
            GetRegionGeometry(layout, false, nullptr, &regionWidth, &regionHeight);

            QWidget owner;
            auto* panel = new TGridPanel(&owner);
            Card card(&owner, panel);
            ObjectHandlers handlers;
            // The faces of a folded card as (side, face): the cover is the
            // back of the sheet, the inside cover and the inside its front.
            // The inside, which holds the texts the wizard fills, is made
            // last and is the region on show, as a folded design opens.
            struct Face {
                const char* name;
                int side, face;
            };
            const Face faces[] = {{"cover", 1, 0}, {"inside cover", 0, 0}, {"inside", 0, 1}};
            const QJsonArray objects = t.value(QStringLiteral("objects")).toArray();
            for (const QJsonValue& o : objects) {
                const QString face = o.toObject().value(QStringLiteral("face")).toString(QStringLiteral("inside"));
                if (folded && !std::any_of(std::begin(faces), std::end(faces),
                                           [&](const Face& f) { return face == QLatin1String(f.name); }))
                    return fail(QStringLiteral("\"%1\": no face \"%2\" on a folded card").arg(name, face));
            }
            int shownSide = 0, shownFace = 0;
            if (!folded) {
                card.ChangeRegion(-1, -1, 0, 0, 100, handlers);
                for (const QJsonValue& o : objects)
                    addObject(card, o.toObject(), regionWidth, regionHeight);
            } else {
                shownSide = shownFace = -1;
                for (const Face& f : faces) {
                    card.ChangeRegion(shownSide, shownFace, f.side, f.face, 100, handlers);
                    shownSide = f.side;
                    shownFace = f.face;
                    for (const QJsonValue& o : objects)
                        if (o.toObject().value(QStringLiteral("face")).toString(QStringLiteral("inside"))
                            == QLatin1String(f.name))
                            addObject(card, o.toObject(), regionWidth, regionHeight);
                }
            }

            const QString folder = out + QStringLiteral("/Template/") + paper + QLatin1Char('/') + category;
            if (!QDir().mkpath(folder))
                return fail(QStringLiteral("cannot make %1").arg(folder));
            const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".cct");
            if (!DocumentWriter(card, path, layout, QString(), 100, shownSide, shownFace, true))
                return fail(QStringLiteral("cannot write %1").arg(path));
            ++written;
        }
    }
    std::printf("maketemplates: %d templates\n", written);
    return 0;
}
