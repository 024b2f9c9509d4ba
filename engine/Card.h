#pragma once
// The document of one design window: every region's objects in serialised
// form, their background pictures and margins, the defaults of new objects,
// the counters that name them, the protection password and the undo history.
// Only the region on show exists as live controls on the design surface.
#include "Gdi.h"
#include "Graphic.h"
#include "Objects.h"
#include "Undo.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <stdexcept>

class TGridPanel;
class QWidget;

// Raised when a region's serialised objects cannot be shown.
class ECardError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Card {
public:
    static constexpr int kSides = 2;
    static constexpr int kFaces = 4;
    static constexpr int kPasswordSize = 8;
    static constexpr int32_t kDefaultMargin = 8;

    Card(QWidget* owner, TGridPanel* panel);
    ~Card();
    Card(const Card&) = delete;
    Card& operator=(const Card&) = delete;

    QWidget* Owner;
    TGridPanel* Panel;

    // Defaults of new objects.
    gdi::COLORREF ForeColor = gdi::clBlack;
    gdi::COLORREF BackColor = gdi::clWhite;
    int32_t TextJustify = 0;
    int32_t ShapeStyle = 0;
    int32_t LineSize = 1;
    int32_t PenStyle = 0;
    uint32_t TextStyle = 1;
    int8_t ShadowDX = 0;
    int8_t ShadowDY = 0;
    int32_t Rotation = 0;
    gdi::LogFont Font = gdi::defaultFont();

    // The protection password in its stored form (each byte XOR 0x5C);
    // all zero means none.
    std::array<uint8_t, kPasswordSize> Password{};

    int32_t ShownFace = -1;
    int32_t ShownSide = -1;

    // Per region [side][face].
    QByteArray Objects[kSides][kFaces];   // DiskObjectRecords back to back
    int32_t ObjectCount[kSides][kFaces] = {};
    int32_t ObjectBytes[kSides][kFaces] = {};
    int32_t Margins[kSides][kFaces][4];   // left, right, top, bottom
    Graphic Backgrounds[kSides][kFaces];

    UndoHistory Undo;

    int32_t GraphicCount = 0;
    int32_t SpareCount = 0;
    int32_t TextCount = 0;
    int32_t ShapeCount = 0;

    // Saves the region on show into (saveSide, saveFace) and shows
    // (showSide, showFace); a negative side or face skips that half. Returns
    // false (after the message "EXCEPTION: ChangeRegion") when saving
    // failed; the region's stored data is then unchanged and nothing else
    // is shown. A damaged stored region raises ECardError while it is shown.
    // Showing another region clears the undo history.
    bool ChangeRegion(int saveSide, int saveFace, int showSide, int showFace, int zoom,
                      const ObjectHandlers& handlers);
    // Serialises the objects on the panel at `zoom` (panel order); false when
    // an object cannot be written.
    bool SerializePanel(int zoom, QByteArray* bytes, int32_t* count) const;

    // Creates one object on the panel from the serialised record at `rec`
    // (`available` bytes present) and returns the bytes the record occupies;
    // 0 (creating nothing) when the bytes do not hold a whole record. With
    // `keepInside`, an object beyond the panel's right or bottom edge is
    // moved back inside (pasted objects).
    qsizetype CreateObjectFromDisk(const char* rec, qsizetype available, int zoom, const ObjectHandlers& handlers,
                                   bool keepInside = false);

    // Object creators at (x, y) in panel pixels. They assign no handlers.
    TPaintBox* CreatePaintBoxControl(int x, int y);
    TImage* CreateGraphicObject(const Graphic* graphic, int x, int y, bool makeRecord);
    TPaintBox* CreateTextObject(int x, int y);
    TPaintBox* CreateLineObject(int x, int y);
    TPaintBox* CreateBoxObject(int x, int y);
    TPaintBox* CreateRoundBoxObject(int x, int y);
    TPaintBox* CreateEllipseObject(int x, int y);

    void RememberObjectDefaults(char kind, gdi::COLORREF foreColor, gdi::COLORREF backColor, int32_t style,
                                int32_t lineSize, int32_t penStyle, const gdi::LogFont& font, uint32_t textStyle,
                                int8_t shadowDX, int8_t shadowDY, int32_t rotation);

    // True when no password is set or `entered` equals it (case-sensitive).
    bool CheckProtectionPassword(const QByteArray& entered) const;
    // Stores `password` (at most 8 characters are kept) in its scrambled
    // form; an empty password removes the protection.
    void SetProtectionPassword(const QByteArray& password);
    bool HasProtectionPassword() const;

    // Re-creates an object from a serialised copy at (10, 10) and places it
    // at the copy's bounds, named and wired like the objects of a region.
    ObjectControl* RecreateObject(const QByteArray& copy, int zoom, const ObjectHandlers& handlers);
    // Destroys every object control on the panel, last first.
    void DestroyObjectControls();

private:
    TPaintBox* newShape(char kind, int x, int y);
    void nameControl(ObjectControl* c);
    void wire(ObjectControl* c, const ObjectHandlers& handlers);
};
