#include "Layouts.h"

#include "Codepage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <utility>

QString ProgramFolder()
{
    QString dir = QCoreApplication::applicationDirPath();
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    return dir;
}

QStringList LayoutGroups(const QString& folder)
{
    // Layout files carry the extension in capitals; other spellings are
    // accepted too, as on the file systems the files come from.
    const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.LYT")}, QDir::Files | QDir::Readable, QDir::NoSort);
    QStringList groups;
    for (const QFileInfo& f : files) {
        const QString name = f.fileName();
        if (name.size() > 4 && name.right(4).compare(QLatin1String(".LYT"), Qt::CaseInsensitive) == 0)
            groups << name.left(name.size() - 4);
    }
    std::sort(groups.begin(), groups.end(), [](const QString& a, const QString& b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    return groups;
}

QString LayoutGroupPath(const QString& folder, const QString& group)
{
    QString path = folder;
    if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // A file found with another spelling of the extension keeps its own name.
    const QString exact = path + group + QStringLiteral(".LYT");
    if (!QFileInfo::exists(exact)) {
        const QDir dir(folder.isEmpty() ? QStringLiteral(".") : folder);
        for (const QString& name : dir.entryList({group + QStringLiteral(".LYT")}, QDir::Files)) {
            if (name.left(name.size() - 4) == group)
                return path + name;
        }
    }
    return exact;
}

QList<QByteArray> ReadLayoutFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ELayoutFileError(QStringLiteral("Cannot open file \"%1\". %2")
                                   .arg(QDir::toNativeSeparators(path), f.errorString())
                                   .toStdString());
    QList<QByteArray> records;
    for (;;) {
        QByteArray block = f.read(LayoutRecord::kSize);
        if (block.size() < LayoutRecord::kSize)
            break;
        records << block;
    }
    return records;
}

void WriteLayoutFile(const QString& path, const QList<QByteArray>& records)
{
    QByteArray data;
    data.reserve(records.size() * LayoutRecord::kSize);
    for (const QByteArray& r : records) {
        const QByteArray block = r.left(LayoutRecord::kSize);
        data += block;
        if (block.size() < LayoutRecord::kSize)
            data.append(LayoutRecord::kSize - block.size(), '\0');
    }
    QSaveFile f(path);
    bool ok = f.open(QIODevice::WriteOnly);
    if (ok)
        ok = f.write(data) == data.size() && f.flush() && f.error() == QFileDevice::NoError;
    if (ok)
        ok = f.commit();
    else
        f.cancelWriting();
    if (!ok)
        throw ELayoutFileError(QStringLiteral("Cannot create file \"%1\". %2")
                                   .arg(QDir::toNativeSeparators(path), f.errorString())
                                   .toStdString());
}

void TransposeLayout(LayoutRecord& l)
{
    std::swap(l.Rows, l.Columns);
    std::swap(l.Width, l.Height);
    std::swap(l.TopMargin, l.LeftMargin);
    std::swap(l.ColumnSpace, l.RowSpace);
    switch (l.RegionType) {
    case rtSideFoldTallCard: l.RegionType = rtTopFoldWideCard; break;
    case rtTopFoldWideCard: l.RegionType = rtSideFoldTallCard; break;
    case rtSideFoldWideCard: l.RegionType = rtTopFoldTallCard; break;
    case rtTopFoldTallCard: l.RegionType = rtSideFoldWideCard; break;
    default: break;
    }
    if (l.StockType == 1)
        l.StockType = 2;
    else if (l.StockType == 2)
        l.StockType = 1;
}

QString LayoutListText(const LayoutRecord& layout)
{
    if (layout.Name.startsWith("....."))
        return QString();
    const qsizetype at = layout.Name.indexOf("<>");
    return codepage::fromAnsi(at < 0 ? layout.Name : layout.Name.left(at));
}

QString LayoutNotes(const LayoutRecord& layout)
{
    const qsizetype at = layout.Name.indexOf("<>");
    return at < 0 ? QString() : codepage::fromAnsi(layout.Name.mid(at + 2));
}

bool IsLayoutText(const QString& listText)
{
    return !listText.isEmpty() && !listText.startsWith(QLatin1String("=====")) &&
           !listText.startsWith(QLatin1String("-----"));
}

namespace {
// A layout length in 1/100 inch, without overflow for any stored value.
double hundredthsInch(int unit, int64_t length)
{
    if (unit != 1)
        return static_cast<double>(length);
    return static_cast<double>(length * 5 / 127);
}

int clampPixels(double v)
{
    if (!(v > -1e6))
        return -1000000;
    if (v > 1e6)
        return 1000000;
    return static_cast<int>(std::lround(v));
}
} // namespace

LayoutPreview ComputeLayoutPreview(const LayoutRecord& stored, bool opposite, QSize boxSize)
{
    LayoutPreview p;
    LayoutRecord l = stored;
    int paperWidth = 0;
    int paperHeight = 0;
    PaperSizeLookup(l.PaperType, nullptr, &paperWidth, &paperHeight);

    const int64_t usedWidth = int64_t(l.Columns) * l.Width + l.LeftMargin + (int64_t(l.Columns) - 1) * l.ColumnSpace;
    if (hundredthsInch(l.Units, usedWidth) > paperWidth) {
        std::swap(paperWidth, paperHeight);
        p.Landscape = true;
    }
    if (opposite) {
        TransposeLayout(l);
        std::swap(paperWidth, paperHeight);
        p.Landscape = !p.Landscape;
    }
    paperWidth /= 6;
    paperHeight /= 6;

    p.Notes = LayoutNotes(l);
    p.SizeText = QStringLiteral("%1 x %2%3")
                     .arg(l.Width * 0.01, 0, 'f', 2)
                     .arg(l.Height * 0.01, 0, 'f', 2)
                     .arg(l.Units == 1 ? QStringLiteral(" mm") : QStringLiteral(" in"));

    const double w = clampPixels(hundredthsInch(l.Units, l.Width) / 6.0);
    const double h = clampPixels(hundredthsInch(l.Units, l.Height) / 6.0);
    const double top = clampPixels(hundredthsInch(l.Units, l.TopMargin) / 6.0);
    const double left = clampPixels(hundredthsInch(l.Units, l.LeftMargin) / 6.0);
    const double columnStep = hundredthsInch(l.Units, l.ColumnSpace) / 6.0 + w;
    const double rowStep = hundredthsInch(l.Units, l.RowSpace) / 6.0 + h;

    const int x0 = (boxSize.width() - paperWidth) / 2;
    const int y0 = (boxSize.height() - paperHeight) / 2;
    p.Sheet = QRect(x0, y0, paperWidth + 1, paperHeight + 1);

    // Only elements that can show in the box are laid out, so a damaged
    // record with a huge count of rows or columns cannot stall the dialog.
    const QRect box(QPoint(0, 0), boxSize);
    const int64_t maxCount = int64_t(std::max(boxSize.width(), boxSize.height())) + 2;
    const int64_t rows = std::min<int64_t>(l.Rows, maxCount);
    const int64_t columns = std::min<int64_t>(l.Columns, maxCount);
    for (int64_t r = 0; r < rows; ++r) {
        const int y = clampPixels(rowStep * double(r) + y0 + top + 1);
        for (int64_t c = 0; c < columns; ++c) {
            const int x = clampPixels(columnStep * double(c) + x0 + left + 1);
            const QRect e(x, y, int(w), int(h));
            if (e.intersects(box))
                p.Elements << e;
        }
    }
    return p;
}
