#pragma once
// One open SANE device as the source manager uses it, through the scanner
// helper: its options by name, the pixel types they offer, and scanning one
// image into a packed DIB.
#include "Saneclient.h"
#include "Twaindef.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>
#include <sane/sane.h>
#include <sane/saneopts.h>

namespace sanedsm {

// A number option's allowed values: a list, or a range (min, max, step).
struct NumberChoices {
    bool valid = false;
    QVector<double> list;  // empty for a range
    double min = 0, max = 0, step = 0;
};

struct ScanResult {
    QByteArray dib;        // the packed DIB; empty when nothing was scanned
    bool cancelled = false;
    QString error;         // why the scan failed
};

// Converts the frames of one scan into a packed DIB (bottom-up, 4-byte rows):
// 1-bit grey as a 1-bit DIB (white, black), 8 and 16-bit grey as an 8-bit
// grey DIB, colour (one RGB frame or red, green and blue frames) as 24 bits.
// 16-bit samples keep their high byte. A frame of unknown height (-1 lines)
// has as many lines as its data holds. Empty with a message on bad frames.
struct Frame {
    SANE_Parameters params;
    QByteArray data;
};
QByteArray framesToDib(const QVector<Frame>& frames, double dpi, QString* error);

// Largest amount of image data one scan may deliver.
constexpr qint64 kMaxScanBytes = qint64(512) << 20;

// Takes the messages of one scan as the helper sends them (frames announced,
// their data, the end) and keeps the frames. Anything out of order or out of
// range is refused: take() answers false and the helper is not to be trusted.
class ScanReceiver {
public:
    bool take(const std::string& body);
    bool finished() const { return m_finished; }
    // The scan's SANE status and its text (valid once finished).
    int status() const { return m_status; }
    QString statusText() const { return m_statusText; }
    // More data than a scan may deliver came: the rest is dropped, and the
    // scan is to be cancelled.
    bool tooLarge() const { return m_tooLarge; }
    const QVector<Frame>& frames() const { return m_frames; }

private:
    QVector<Frame> m_frames;
    bool m_open = false;  // a frame announced as good takes data
    bool m_finished = false;
    bool m_tooLarge = false;
    int m_status = 0;
    QString m_statusText;
    qint64 m_total = 0;
};

class Device {
public:
    // The device the helper has open; its options are read at once.
    explicit Device(SaneClient& helper);
    // Whether the helper still runs (a device whose helper was ended answers nothing).
    bool available() const { return m_helper.alive(); }
    // Why the helper was ended.
    QString failure() const { return m_helper.failure(); }

    int option(const char* name) const;  // index of an active option, or -1
    bool hasOption(const char* name) const { return option(name) >= 0; }
    QString getString(const char* name) const;
    bool setString(const char* name, const QString& value);
    bool getNumber(const char* name, double* value) const;
    // Sets the value nearest to `value` that the option allows.
    bool setNumber(const char* name, double value);
    QStringList stringChoices(const char* name) const;
    NumberChoices numberChoices(const char* name) const;
    QString unitSuffix(const char* name) const;  // "mm", "dpi", ... or empty

    // Pixel types the device offers (bit n for pixel type n) and the current one.
    unsigned pixelTypes() const;
    int pixelType() const;
    bool setPixelType(int type);
    // Bits per pixel of the current pixel type (1, 8, 16, 24, 48).
    int bitDepth() const;
    bool setBitDepth(int bits);
    double resolution() const;
    bool setResolution(double dpi);

    // Scans one image; keepGoing is asked often while the scan runs (false
    // cancels). Returns within the helper's limits, whatever the scanner does;
    // with keepGoing, the wait for a cancelled scan to stop is the helper's
    // waiter's (which the user may stop).
    ScanResult scan(const std::function<bool()>& keepGoing);

private:
    QString modeFor(int type) const;
    const saneproto::OptionWire* descriptor(int index) const;
    void reload();
    SaneClient& m_helper;
    std::vector<saneproto::OptionWire> m_options;
};

} // namespace sanedsm
