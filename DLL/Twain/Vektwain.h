#pragma once
// The scanner module: drives a scanner through the scanning source manager,
// a shared library loaded at run time from the program folder, and hands back
// one scanned image as a packed device-independent bitmap (see Dib.h).
//
// Plain functions over one set of module-wide variables, all on the GUI
// thread. The session moves through seven states: 1 manager not loaded,
// 2 loaded, 3 open, 4 a source open, 5 the source enabled, 6 a transfer
// ready, 7 transferring. Every change is written to the debug messages of
// the logging category "quillane.twain", which is off unless switched on
// (QT_LOGGING_RULES="quillane.twain.debug=true").
#include "platform/twain/Twaindef.h"

#include <QLoggingCategory>

#include <QByteArray>
#include <QRgb>
#include <QString>
#include <QVector>

class QIODevice;
class QPainter;
class QWidget;

// A packed DIB: the bitmap information header, its colour table, then the
// pixel rows (bottom-up, each padded to 4 bytes). Whoever holds one owns it.
using TwainDib = QByteArray;

enum TwainState {
    TWAIN_PRESESSION = 1,
    TWAIN_SM_LOADED = 2,
    TWAIN_SM_OPEN = 3,
    TWAIN_SOURCE_OPEN = 4,
    TWAIN_SOURCE_ENABLED = 5,
    TWAIN_TRANSFER_READY = 6,
    TWAIN_TRANSFERRING = 7,
};

// The scanner module's debug messages; only warnings are on by default.
Q_DECLARE_LOGGING_CATEGORY(lcTwain)

// The file name of the source manager library, looked for in the program
// folder.
extern const char* const kSourceManagerFile;
// The folder the source manager is loaded from: the program folder unless
// another was set (the test suite points it at a source manager of its own).
QString TWAIN_SourceManagerFolder();
// Sets the folder (empty: the program folder again); availability is looked
// up afresh in a folder other than the one set before.
void TWAIN_SetSourceManagerFolder(const QString& folder);

// ---- used by the program ----

// Sets the application's identity; texts longer than an identity field holds
// (33 characters) are cut.
void TWAIN_RegisterApp(int major, int minor, int language, int country, const char* versionText,
                       const char* manufacturer, const char* family, const char* product);
// Whether the source manager can be used. The first call loads and at once
// unloads it; the answer is kept until the program ends. Quick: no scanner
// is looked for.
bool TWAIN_IsAvailable();
// Lets the user choose the scanner in the source manager's dialog.
bool TWAIN_SelectImageSource(QWidget* window);
// Acquires one image (pixel types allowed by the mask, bit n for pixel type
// n; 0 for any). window (or a hidden proxy when null) is disabled while the
// source works. Empty when no image arrived.
TwainDib TWAIN_AcquireNative(QWidget* window, unsigned pixelTypeMask);

// ---- the session, step by step (each returns whether the state named was reached) ----
int TWAIN_State();
bool TWAIN_LoadSourceManager();
bool TWAIN_OpenSourceManager(QWidget* window);
bool TWAIN_OpenDefaultSource();
bool TWAIN_EnableSource(QWidget* window);
bool TWAIN_DisableSource();
bool TWAIN_CloseSource();
bool TWAIN_CloseSourceManager(QWidget* window);
bool TWAIN_UnloadSourceManager();
bool TWAIN_EndXfer();
void TWAIN_AbortAllPendingXfers();
// Sends a triplet to the source manager / to the open source.
bool TWAIN_Mgr(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
bool TWAIN_DS(TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg, TW_MEMREF data);
// Restricts the source's pixel types to the mask (0 accepts anything).
bool TWAIN_NegotiatePixelTypes(unsigned mask);
// The modal loop that waits for the source while it is enabled.
void TWAIN_ModalEventLoop();
// Offers the source a chance to act (on the events just processed); true
// when the source had something for the module.
bool TWAIN_MessageHook();

bool TWAIN_GetHideUI();
void TWAIN_SetHideUI(bool hide);
int TWAIN_GetResultCode();
int TWAIN_GetConditionCode();
// Reports the recorded failure with a message (see the .cpp for the rules).
void TWAIN_ReportLastError(const QString& message);
void TWAIN_ClearError();
void TWAIN_RecordError(int failureCode);
// The text of a failure code, result code or condition code.
QString TWAIN_FailureText(int failureCode);
QString TWAIN_ResultCodeName(int rc);
QString TWAIN_ConditionCodeName(int cc);

// ---- capabilities ----
bool TWAIN_SetCapOneValue(TW_UINT16 cap, TW_UINT16 itemType, TW_UINT32 value);
// Reads a capability's current value into *value (of itemType's size).
bool TWAIN_GetCapCurrent(TW_UINT16 cap, TW_UINT16 itemType, void* value);
bool TWAIN_NegotiateXferCount(int n);
int TWAIN_GetCurrentUnits();     // -1 when it cannot be read
bool TWAIN_SetCurrentUnits(int units);
int TWAIN_GetBitDepth();
bool TWAIN_SetBitDepth(int bits);
int TWAIN_GetPixelType();
bool TWAIN_SetCurrentPixelType(int pixelType);
int TWAIN_XferMech();
bool TWAIN_SetXferMech(int mech);
double TWAIN_GetCurrentResolution(); // -1 when it cannot be read
double TWAIN_GetYResolution();
bool TWAIN_SetCurrentResolution(double dpi);
bool TWAIN_SetContrast(double contrast);
bool TWAIN_SetBrightness(double brightness);
TW_FIX32 TWAIN_ToFix32(double value);
double TWAIN_Fix32ToFloat(TW_FIX32 fix);

// ---- acquiring elsewhere ----
// Acquires and puts the image on the clipboard; true on success.
bool TWAIN_AcquireToClipboard(QWidget* window, unsigned pixelTypeMask);
// Acquires (any pixel type) and writes a .bmp file: -1 when nothing was
// acquired, else as TWAIN_WriteNativeToFilename.
int TWAIN_AcquireToFilename(QWidget* window, const QString& fileName);

// ---- DIB helpers ----
void TWAIN_FreeNative(TwainDib& dib);
int TWAIN_DibDepth(const TwainDib& dib);
int TWAIN_DibWidth(const TwainDib& dib);
int TWAIN_DibHeight(const TwainDib& dib);
int TWAIN_DibNumColors(const TwainDib& dib);
int TWAIN_RowBytes(const TwainDib& dib);
// Copies row `row` counted from the top into buffer (TWAIN_RowBytes bytes);
// false for a row outside the picture.
bool TWAIN_ReadRow(const TwainDib& dib, int row, char* buffer);
// The colour table as a palette, or a built-in 256-entry palette when the
// DIB has none.
QVector<QRgb> TWAIN_CreateDibPalette(const TwainDib& dib);
// Draws the DIB from (srcX, srcY) into (x, y, w, h).
void TWAIN_DrawDibToDC(QPainter& dc, int x, int y, int w, int h, const TwainDib& dib, int srcX, int srcY);
// Writes a .bmp file; an empty name asks with the save dialog. 0 written,
// -1 cancelled, -2 cannot create, -3 cannot read the DIB, -4 write failed.
int TWAIN_WriteNativeToFilename(const TwainDib& dib, const QString& fileName);
int TWAIN_WriteNativeToFile(const TwainDib& dib, QIODevice& file);
int TWAIN_WriteDibToFile(const TwainDib& dib, QIODevice& file);
// Reads a .bmp file (an empty name asks with the open dialog); empty when
// the file cannot be read or is not a bitmap file.
TwainDib TWAIN_LoadNativeFromFilename(const QString& fileName);
TwainDib TWAIN_LoadNativeFromFile(QIODevice& file);
