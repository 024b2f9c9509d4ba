/*
 * Builds EMF and placeable WMF byte streams for the metafile tests using the uemf and uwmf record
 * writers. Emf and Wmf each own a temporary folder, a library track that collects records, and a
 * handle table. The constructor writes the header, the drawing helpers append records and return
 * object handles, and finish appends the end-of-file record and copies out the collected bytes.
 * Objects must be created through the same instance before they are selected or removed, and
 * finish comes after every add.
 */
#pragma once
// Metafile fixtures written with the metafile library's own record writers,
// independently of the player under test.
#include <QByteArray>
#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <vector>

extern "C" {
#include <uemf.h>
#include <uemf_safe.h>
#include <uemf_utf.h>
#include <uwmf.h>
}

namespace mffix {

inline U_COLORREF rgb(int r, int g, int b) { return colorref3_set(uint8_t(r), uint8_t(g), uint8_t(b)); }
inline U_RECTL rectl(int l, int t, int r, int b) { return rectl_set(point32_set(l, t), point32_set(r, b)); }
inline U_RECT16 rect16(int l, int t, int r, int b)
{
    // Both corners are cast to int16_t, so coordinates must fit 16 bits.
    return U_RECT16_set(point16_set(int16_t(l), int16_t(t)), point16_set(int16_t(r), int16_t(b)));
}

// A packed 24-bit DIB's parts for the bitmap records: 2 x 2 pixels, top row
// red and green, bottom row blue and yellow (rows stored bottom-up).
struct TinyDib {
    // At 24 bits a 2-pixel row is 6 bytes, padded to 8 because DIB rows must be, so the image size
    // is 2 x 8 = 16. The bitmap records are given the same 16 along with the pixels.
    U_BITMAPINFOHEADER header = bitmapinfoheader_set(2, 2, 1, 24, U_BI_RGB, 16, 2835, 2835, 0, 0);
    char pixels[16] = {
        char(255), 0, 0,   0, char(255), char(255),   0, 0,   // blue, yellow (bottom row)
        0, 0, char(255),   0, char(255), 0,           0, 0,   // red, green (top row)
    };
    // bitmapinfo_set returns a newly allocated block with no colour table; callers free it once
    // their record is built.
    PU_BITMAPINFO info() { return bitmapinfo_set(header, nullptr); }
};

// An enhanced metafile of w x h pixels at 100 per inch, drawn in device
// pixels of a 100 pixels-per-inch reference device.
class Emf {
public:
    Emf(int w, int h)
    {
        // emf_start takes a file path, which the temporary folder supplies.
        const QByteArray path = m_dir.filePath("fixture.emf").toLocal8Bit();
        EXPECT_EQ(emf_start(path.constData(), 1 << 16, 1 << 16, &m_et), 0);
        EXPECT_EQ(emf_htable_create(128, 128, &m_eht), 0);
        // The bounds are inclusive pixels from 0 to w - 1, and the frame is in hundredths of a
        // millimetre. At 100 pixels per inch one pixel is 25.4 of those, so a width of 200 gives
        // 5080. A reference device of 1000 pixels over 254 mm fixes the 100 per inch.
        add(U_EMRHEADER_set(rectl(0, 0, w - 1, h - 1), rectl(0, 0, qRound(w * 25.4), qRound(h * 25.4)), nullptr, 0,
                            nullptr, sizel_set(1000, 1000), sizel_set(254, 254), 0));
    }
    ~Emf()
    {
        // The track and table pointers stay null unless the start calls set them, hence the checks
        // before freeing.
        if (m_et)
            emf_free(&m_et);
        if (m_eht)
            emf_htable_free(&m_eht);
    }
    // U_REC_FREE lets the append release the record, so callers pass freshly built records and
    // never free them. A failed ASSERT_EQ here returns only from this helper, not from the calling
    // test.
    void add(char* record) { ASSERT_EQ(emf_append(reinterpret_cast<PU_ENHMETARECORD>(record), m_et, U_REC_FREE), 0); }

    uint32_t solidBrush(U_COLORREF c, uint32_t style = U_BS_SOLID, int32_t hatch = 0)
    {
        // The create call picks a free slot in the handle table and reports it through ih, which
        // callers later pass to select or remove.
        uint32_t ih = 0;
        add(createbrushindirect_set(&ih, m_eht, logbrush_set(style, c, hatch)));
        return ih;
    }
    uint32_t pen(U_COLORREF c, int width = 1, uint32_t style = U_PS_SOLID)
    {
        uint32_t ih = 0;
        U_POINT w;
        // The pen width goes in x of the point, and y stays 0.
        w.x = width;
        w.y = 0;
        add(createpen_set(&ih, m_eht, logpen_set(style, w, c)));
        return ih;
    }
    uint32_t font(int height, const char* face = "Liberation Sans")
    {
        uint16_t name[U_LF_FACESIZE] = {0};
        // The face name is widened byte by byte to 16-bit characters and cut at U_LF_FACESIZE - 1,
        // so the zeroed last slot always ends the name.
        for (int i = 0; face[i] && i < U_LF_FACESIZE - 1; ++i)
            name[i] = uint16_t(uchar(face[i]));
        const U_LOGFONT lf = logfont_set(height, 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                                         U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, name);
        uint32_t ih = 0;
        add(extcreatefontindirectw_set(&ih, m_eht, reinterpret_cast<const char*>(&lf), nullptr));
        return ih;
    }
    void select(uint32_t ih) { add(selectobject_set(ih, m_eht)); }
    void remove(uint32_t ih) { add(deleteobject_set(&ih, m_eht)); }
    // Text with every character advancing `advance` units.
    void textW(int x, int y, const char* utf8, uint32_t advance = 29)
    {
        // n receives the character count from the conversion. dx holds one advance per character,
        // with at least one entry so that data() points somewhere even for empty text.
        size_t n = 0;
        uint16_t* wide = U_Utf8ToUtf16le(utf8, 0, &n);
        std::vector<uint32_t> dx(n ? n : 1, advance);
        char* text = emrtext_set(point32_set(x, y), U_NUM_STR(n), 2, wide, 0, rectl(0, 0, -1, -1), dx.data());
        add(U_EMREXTTEXTOUTW_set(rectl(0, 0, -1, -1), U_GM_COMPATIBLE, 1.0f, 1.0f, reinterpret_cast<PU_EMRTEXT>(text)));
        // Both library buffers are released here, once the record built from them has been
        // appended.
        free(text);
        free(wide);
    }
    void stretchDib(int x, int y, int w, int h)
    {
        TinyDib d;
        PU_BITMAPINFO bmi = d.info();
        // The destination runs from x to x + w - 1 inclusive, and the whole 2 x 2 source is
        // stretched onto it.
        add(U_EMRSTRETCHDIBITS_set(rectl(x, y, x + w - 1, y + h - 1), point32_set(x, y), point32_set(w, h),
                                   point32_set(0, 0), point32_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16,
                                   d.pixels));
        free(bmi);
    }

    QByteArray finish()
    {
        add(U_EMREOF_set(0, nullptr, m_et));
        EXPECT_EQ(emf_finish(m_et, m_eht), 0);
        // The bytes are copied from the used part of the track buffer, so they outlive this object
        // and its track.
        return QByteArray(m_et->buf, qsizetype(m_et->used));
    }

private:
    QTemporaryDir m_dir;
    EMFTRACK* m_et = nullptr;
    EMFHANDLES* m_eht = nullptr;
};

// A placeable Windows metafile of w x h units at 100 units per inch, whose
// window is (0, 0, w, h).
class Wmf {
public:
    Wmf(int w, int h)
    {
        const QByteArray path = m_dir.filePath("fixture.wmf").toLocal8Bit();
        EXPECT_EQ(wmf_start(path.constData(), 1 << 16, 1 << 16, &m_wt), 0);
        EXPECT_EQ(wmf_htable_create(128, 128, &m_wht), 0);
        // The placeable header takes the size in inches at 100 units per inch, so w = 200 gives
        // 2.0 inches. The window set below then makes one unit one pixel at that size.
        U_PAIRF size{float(w) / 100.0f, float(h) / 100.0f};
        EXPECT_EQ(wmf_header_append(reinterpret_cast<U_METARECORD*>(U_WMRHEADER_set(&size, 100)), m_wt, U_REC_FREE), 0);
        add(U_WMRSETWINDOWORG_set(point16_set(0, 0)));
        add(U_WMRSETWINDOWEXT_set(point16_set(int16_t(w), int16_t(h))));
    }
    ~Wmf()
    {
        if (m_wt)
            wmf_free(&m_wt);
        if (m_wht)
            wmf_htable_free(&m_wht);
    }
    void add(char* record) { ASSERT_EQ(wmf_append(reinterpret_cast<U_METARECORD*>(record), m_wt, U_REC_FREE), 0); }

    uint32_t solidBrush(U_COLORREF c, uint16_t style = U_BS_SOLID, uint16_t hatch = 0)
    {
        uint32_t ih = 0;
        add(wcreatebrushindirect_set(&ih, m_wht, U_WLOGBRUSH_set(style, c, hatch)));
        return ih;
    }
    uint32_t pen(U_COLORREF c, int width = 1, uint16_t style = U_PS_SOLID)
    {
        uint32_t ih = 0;
        add(wcreatepenindirect_set(&ih, m_wht, U_PEN_set(style, uint16_t(width), c)));
        return ih;
    }
    uint32_t font(int height, const char* face = "Liberation Sans")
    {
        // U_FONT_set allocates the font block, which is freed once the creating record has been
        // appended.
        U_FONT* f = U_FONT_set(int16_t(height), 0, 0, 0, U_FW_BOLD, 0, 0, 0, U_ANSI_CHARSET, U_OUT_DEFAULT_PRECIS,
                               U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY, U_DEFAULT_PITCH, const_cast<char*>(face));
        uint32_t ih = 0;
        add(wcreatefontindirect_set(&ih, m_wht, f));
        free(f);
        return ih;
    }
    void select(uint32_t ih) { add(wselectobject_set(ih, m_wht)); }
    void remove(uint32_t ih) { add(wdeleteobject_set(&ih, m_wht)); }
    void stretchDib(int x, int y, int w, int h)
    {
        TinyDib d;
        PU_BITMAPINFO bmi = d.info();
        // WMF positions and sizes are 16-bit fields, so they must fit int16_t.
        add(U_WMRSTRETCHDIB_set(point16_set(int16_t(x), int16_t(y)), point16_set(int16_t(w), int16_t(h)),
                                point16_set(0, 0), point16_set(2, 2), U_DIB_RGB_COLORS, U_SRCCOPY, bmi, 16, d.pixels));
        free(bmi);
    }

    QByteArray finish()
    {
        add(U_WMREOF_set());
        EXPECT_EQ(wmf_finish(m_wt), 0);
        return QByteArray(m_wt->buf, qsizetype(m_wt->used));
    }

private:
    QTemporaryDir m_dir;
    WMFTRACK* m_wt = nullptr;
    WMFHANDLES* m_wht = nullptr;
};

} // namespace mffix
