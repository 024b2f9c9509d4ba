#pragma once
// Layouts of label stock, paper sizes, region geometry and the unit
// conversions shared by the whole program.
//
// Lengths: a layout's lengths are hundredths of its own unit (inch or mm);
// paper sizes, the design surface, object bounds and region margins are
// 1/100 inch (one surface pixel per 1/100 inch at 100 % zoom).
#include <QByteArray>
#include <QStringList>
#include <array>
#include <cstdint>

// One layout of label stock as layout, design and template files store it.
struct LayoutRecord {
    static constexpr int kSize = 122;
    static constexpr int kNameSize = 50;

    QByteArray Name;           // 8-bit, at most 49 characters
    int32_t Rows = 0;
    int32_t Columns = 0;
    int32_t Width = 0;         // one element, hundredths of Units
    int32_t Height = 0;
    int32_t TopMargin = 0;
    int32_t LeftMargin = 0;
    int32_t ColumnSpace = 0;
    int32_t RowSpace = 0;
    uint8_t RegionType = 0;    // 0..4, see RegionTypes
    uint8_t BackPrintable = 0; // 1: the stock's back can be printed
    uint8_t PaperType = 0;     // index into the paper size table
    uint8_t TemplateKind = 0;  // 0 none, 1 address, 2 return address, 3 both, 4 business card, 5 greeting card
    uint8_t Units = 0;         // 0 inch, 1 millimetre
    uint8_t StockType = 0;     // 0 normal, 1..3 CD stock guide pictures

    // Bytes no operation reads, kept exactly as read (zero in new records):
    // 82..89, 96..119 and 120..121.
    std::array<char, 8> Reserved1{};
    std::array<char, 24> Reserved2{};
    std::array<char, 2> Reserved3{};
    // The name field's 50 bytes as read (zero in new records): while Name is
    // the name they hold, they are written back as they are, bytes after the
    // name's NUL included; another name is written NUL-padded.
    std::array<char, kNameSize> NameBytes{};

    // Decodes exactly kSize bytes at p.
    static LayoutRecord decode(const char* p);
    // Decodes the first kSize bytes of `bytes`; false when fewer are present.
    static bool decode(const QByteArray& bytes, LayoutRecord* out);
    void encode(char* p) const;
    QByteArray encoded() const;

    bool isBackPrintable() const { return BackPrintable == 1; }
    bool isMetric() const { return Units == 1; }

    // Two records are equal when they are stored as the same bytes.
    bool operator==(const LayoutRecord& o) const { return encoded() == o.encoded(); }
};

enum RegionTypes : uint8_t {
    rtNone = 0,
    rtSideFoldTallCard = 1,
    rtTopFoldWideCard = 2,
    rtSideFoldWideCard = 3,
    rtTopFoldTallCard = 4,
};
// The names of the region types 0..4 as the layout editor lists them.
const QStringList& RegionTypeNames();
// The names of the stock types 0..3.
const QStringList& StockTypeNames();

// One row of the paper size table.
struct PaperSize {
    const char* Name;
    int PaperCode; // the printer's paper number
    int Width;     // 1/100 inch, portrait
    int Height;
};
constexpr int kPaperSizeCount = 17;
const std::array<PaperSize, kPaperSizeCount>& PaperSizeTable();
// Looks up a paper size; an index outside 0..16 gives Letter and false.
bool PaperSizeLookup(int index, int* paperCode, int* width, int* height);

// A length in hundredths of `layoutUnit` (1 mm, any other value inch) as
// shown to the user: inches, or millimetres when `metricShown`.
double FromInternalUnits(int32_t length, bool metricShown, int layoutUnit);
// A value typed by the user (inches, or millimetres when `metricShown`) in
// 1/100 inch, truncated toward zero after a small nudge in the value's own
// direction (so 1.15 in gives 115 and 25.4 mm gives 100).
int32_t ToInternalUnits(double shown, bool metricShown);
// A layout length in 1/100 inch: unchanged for inch layouts, converted
// exactly (truncated toward zero) for millimetre layouts.
int32_t MmToInternal(int layoutUnit, int32_t length);

// Flags of GetRegionGeometry, in argument order.
struct RegionFlags {
    int A = 0; // always 0
    int B = 0; // 1 when the faces lie side by side (types 1 and 3)
    int C = 0; // 1 for flat stock (type 0)
};

// Region size and faces for a layout. Returns the faces drawn on one
// printed side (1 flat, 2 folded, 1 folded with singleFace, 0 for an
// unknown type). Every output may be null. For an unknown type the names
// list is left empty and the sizes and flags are zero.
int GetRegionGeometry(int layoutUnit, int regionType, bool singleFace, int32_t elementWidth,
                      int32_t elementHeight, QStringList* faceNames, int32_t* regionWidth,
                      int32_t* regionHeight, RegionFlags* flags);
inline int GetRegionGeometry(const LayoutRecord& l, bool singleFace, QStringList* faceNames,
                             int32_t* regionWidth, int32_t* regionHeight, RegionFlags* flags = nullptr)
{
    return GetRegionGeometry(l.Units, l.RegionType, singleFace, l.Width, l.Height, faceNames, regionWidth,
                             regionHeight, flags);
}

// Maps an index of the region list to the design's (side, face). An unknown
// region type leaves both outputs unchanged. Always succeeds.
bool GetRegionSlot(int regionType, int listIndex, int* side, int* face);
// The name of the region (side, face) of a layout ("Front", "Back",
// "Inside", "Inside Cover", "Cover"); empty when the layout has no such region.
QString RegionName(const LayoutRecord& layout, int side, int face);

// The smallest and largest region width or height, 1/100 inch.
constexpr int32_t kMinRegionSize = 10;
constexpr int32_t kMaxRegionSize = 1700;
