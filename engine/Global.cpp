/*
 * Decodes and encodes the 122-byte layout record, holds the region, stock and paper size tables,
 * converts lengths between layout units, shown units and 1/100 inch, and works out a layout's
 * region size and face names. RegionName pairs GetRegionGeometry's name list with GetRegionSlot's
 * index mapping, so the two switches must list the faces in the same order.
 */
#include "Global.h"

#include "Bytes.h"

#include <cmath>
#include <cstring>

LayoutRecord LayoutRecord::decode(const char* p)
{
    LayoutRecord l;
    // The raw 50 name bytes are kept beside the decoded name so encode can write them back
    // unchanged. The other fields sit at fixed offsets: 32-bit values from 50 to 81 and single
    // bytes from 90 to 95.
    l.Name = le::cstr(p, kNameSize);
    std::memcpy(l.NameBytes.data(), p, l.NameBytes.size());
    l.Rows = le::i32(p + 50);
    l.Columns = le::i32(p + 54);
    l.Width = le::i32(p + 58);
    l.Height = le::i32(p + 62);
    l.TopMargin = le::i32(p + 66);
    l.LeftMargin = le::i32(p + 70);
    l.ColumnSpace = le::i32(p + 74);
    l.RowSpace = le::i32(p + 78);
    std::memcpy(l.Reserved1.data(), p + 82, l.Reserved1.size());
    l.RegionType = le::u8(p + 90);
    l.BackPrintable = le::u8(p + 91);
    l.PaperType = le::u8(p + 92);
    l.TemplateKind = le::u8(p + 93);
    l.Units = le::u8(p + 94);
    l.StockType = le::u8(p + 95);
    std::memcpy(l.Reserved2.data(), p + 96, l.Reserved2.size());
    std::memcpy(l.Reserved3.data(), p + 120, l.Reserved3.size());
    return l;
}

bool LayoutRecord::decode(const QByteArray& bytes, LayoutRecord* out)
{
    // Only a short input is refused, and *out is then untouched; bytes past kSize are ignored.
    if (bytes.size() < kSize)
        return false;
    *out = decode(bytes.constData());
    return true;
}

void LayoutRecord::encode(char* p) const
{
    // Decoding NameBytes afresh tells whether Name changed since reading; a changed name is
    // written NUL-padded, dropping the old bytes after the NUL.
    if (Name == le::cstr(NameBytes.data(), kNameSize))
        std::memcpy(p, NameBytes.data(), NameBytes.size());
    else
        le::putCstr(p, kNameSize, Name);
    le::putI32(p + 50, Rows);
    le::putI32(p + 54, Columns);
    le::putI32(p + 58, Width);
    le::putI32(p + 62, Height);
    le::putI32(p + 66, TopMargin);
    le::putI32(p + 70, LeftMargin);
    le::putI32(p + 74, ColumnSpace);
    le::putI32(p + 78, RowSpace);
    std::memcpy(p + 82, Reserved1.data(), Reserved1.size());
    le::put8(p + 90, RegionType);
    le::put8(p + 91, BackPrintable);
    le::put8(p + 92, PaperType);
    le::put8(p + 93, TemplateKind);
    le::put8(p + 94, Units);
    le::put8(p + 95, StockType);
    std::memcpy(p + 96, Reserved2.data(), Reserved2.size());
    std::memcpy(p + 120, Reserved3.data(), Reserved3.size());
}

QByteArray LayoutRecord::encoded() const
{
    QByteArray b(kSize, '\0');
    encode(b.data());
    return b;
}

const QStringList& RegionTypeNames()
{
    static const QStringList names = {
        QStringLiteral("None"), QStringLiteral("Side Fold Tall Card"), QStringLiteral("Top Fold Wide Card"),
        QStringLiteral("Side Fold Wide Card"), QStringLiteral("Top Fold Tall Card"),
    };
    return names;
}

const QStringList& StockTypeNames()
{
    static const QStringList names = {
        QStringLiteral("Normal"), QStringLiteral("CD-R Business Card - High"),
        QStringLiteral("CD-R Business Card - Wide"), QStringLiteral("Full Size CD"),
    };
    return names;
}

const std::array<PaperSize, kPaperSizeCount>& PaperSizeTable()
{
    static const std::array<PaperSize, kPaperSizeCount> table = {{
        {"Letter (8 1/2 x 11 in)", 1, 850, 1100},
        {"Legal (8 1/2 x 14 in)", 5, 850, 1400},
        {"Executive (7 1/4 x 10 1/2 in)", 7, 725, 1050},
        {"A3 (297 x 420 mm)", 8, 1169, 1654},
        {"A4 (210 x 297 mm)", 9, 827, 1169},
        {"A5 (148 x 210 mm)", 11, 583, 827},
        {"#9 Envelope (3 7/7 x 8 7/8 in)", 19, 388, 888},
        {"#10 Envelope (4 1/8 x 9 1/2 in)", 20, 413, 950},
        {"#11 Envelope (4 1/2 10 3/8 in)", 21, 450, 1038},
        {"#12 Envelope (4 3/4 x 11 in)", 22, 475, 1100},
        {"Monarch Envelope (3 7/8 x 7 1/2 in)", 37, 388, 750},
        {"6 3/4 Envelope (3 5/8 x 6 1/2 in)", 38, 363, 650},
        {"DL Envelope (110 x 220 mm)", 27, 433, 866},
        {"C4 Envelope (229 x 324 mm)", 30, 902, 1276},
        {"C5 Envelope (162 x 229 mm)", 28, 638, 902},
        {"C6 Envelope (114 x 162 mm)", 31, 449, 638},
        {"C65 Envelope 114 x 229 mm)", 32, 449, 902},
    }};
    return table;
}

bool PaperSizeLookup(int index, int* paperCode, int* width, int* height)
{
    // An out-of-range index still fills every output, from row 0 (Letter: code 1, 850 x 1100).
    const bool ok = index >= 0 && index < kPaperSizeCount;
    const PaperSize& p = PaperSizeTable()[ok ? static_cast<size_t>(index) : 0];
    if (paperCode)
        *paperCode = p.PaperCode;
    if (width)
        *width = p.Width;
    if (height)
        *height = p.Height;
    return ok;
}

double FromInternalUnits(int32_t length, bool metricShown, int layoutUnit)
{
    // Example: 250 in an inch layout shows as 2.5 in, or 250 x 0.254 = 63.5 mm; 2540 in a
    // millimetre layout shows as 25.4 mm, or 2540 / 2540 = 1 in.
    const long double v = length;
    if (layoutUnit == 1)
        return static_cast<double>(metricShown ? v / 100.0L : v / 2540.0L);
    return static_cast<double>(metricShown ? v * 0.254L : v / 100.0L);
}

int32_t ToInternalUnits(double shown, bool metricShown)
{
    // The nudge follows the sign, so -1.15 in gives -115 as 1.15 gives 115.
    const long double nudge = shown < 0 ? -0.00001L : 0.00001L;
    // Without the nudge, 1.15 x 100 may land just below 115 and truncate to 114; with it, 115.001
    // truncates to 115. For 25.4 mm: 2540.001 / 25.4 = 100.00004, giving 100.
    long double v = (static_cast<long double>(shown) + nudge) * 100.0L;
    if (metricShown)
        v /= 25.4L;
    v = std::trunc(v);
    // The negated test also catches NaN, which compares false with everything. NaN gives 0, larger
    // values INT32_MAX.
    if (!(v <= INT32_MAX))
        return v != v ? 0 : INT32_MAX;
    if (v < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(v);
}

int32_t MmToInternal(int layoutUnit, int32_t length)
{
    // Example: 2540 (25.40 mm) gives 2540 x 5 / 127 = 100. The product is taken in 64 bits, so it
    // cannot overflow before the division.
    if (layoutUnit != 1)
        return length;
    // 1/100 mm to 1/100 inch is x 100 / 2540 = x 5 / 127, exact in integers.
    return static_cast<int32_t>(static_cast<int64_t>(length) * 5 / 127);
}

int GetRegionGeometry(int layoutUnit, int regionType, bool singleFace, int32_t elementWidth,
                      int32_t elementHeight, QStringList* faceNames, int32_t* regionWidth,
                      int32_t* regionHeight, RegionFlags* flags)
{
    if (faceNames)
        faceNames->clear();
    int32_t w = 0;
    int32_t h = 0;
    RegionFlags f;
    int faces = 0;
    switch (regionType) {
    case rtNone:
        // Flat stock lists two names but reports one face, because Back is the other printed side,
        // not a second face.
        if (faceNames)
            *faceNames << QStringLiteral("Front") << QStringLiteral("Back");
        w = elementWidth;
        h = elementHeight;
        f.C = 1;
        faces = 1;
        break;
    case rtSideFoldTallCard:
    case rtTopFoldWideCard:
    case rtSideFoldWideCard:
    case rtTopFoldTallCard:
        if (faceNames)
            *faceNames << QStringLiteral("Inside") << QStringLiteral("Inside Cover") << QStringLiteral("Cover");
        // Halving happens in layout units, before MmToInternal, and truncates. Example: a
        // side-fold inch layout 851 x 550 gives a region 425 x 550.
        if (regionType == rtSideFoldTallCard || regionType == rtSideFoldWideCard) {
            w = elementWidth / 2;
            h = elementHeight;
            f.B = 1;
        } else {
            w = elementWidth;
            h = elementHeight / 2;
        }
        faces = singleFace ? 1 : 2;
        break;
    default:
        break;
    }
    if (regionWidth)
        *regionWidth = MmToInternal(layoutUnit, w);
    if (regionHeight)
        *regionHeight = MmToInternal(layoutUnit, h);
    if (flags)
        *flags = f;
    return faces;
}

bool GetRegionSlot(int regionType, int listIndex, int* side, int* face)
{
    int s = 0;
    int f = 0;
    if (regionType == rtNone) {
        s = listIndex == 0 ? 0 : 1;
    } else if (regionType >= rtSideFoldTallCard && regionType <= rtTopFoldTallCard) {
        // Folded stock maps index 0 (Inside) to side 0 face 1, index 1 (Inside Cover) to side 0
        // face 0, and index 2 or more (Cover) to side 1 face 0.
        if (listIndex == 0)
            f = 1;
        else if (listIndex != 1)
            s = 1;
    } else {
        // An unknown type returns before writing, so the caller's values stand.
        return true;
    }
    if (side)
        *side = s;
    if (face)
        *face = f;
    return true;
}

QString RegionName(const LayoutRecord& layout, int side, int face)
{
    QStringList names;
    GetRegionGeometry(layout, false, &names, nullptr, nullptr);
    for (int i = 0; i < names.size(); ++i) {
        // Starting at -1 keeps an unwritten slot from matching any real side or face; the first
        // matching name wins.
        int s = -1, f = -1;
        GetRegionSlot(layout.RegionType, i, &s, &f);
        if (s == side && f == face)
            return names[i];
    }
    return {};
}
