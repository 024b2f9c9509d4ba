#pragma once
// Metafile pictures: a Windows metafile (with or without the placeable
// header) or an enhanced metafile, kept as its original bytes. The player
// draws its records onto a QPainter; a Windows metafile can be converted to
// an enhanced one. Every record is bounded by the bytes present: a damaged
// picture is refused when it is loaded or stops playing at the bad record.
#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>
#include <cstdint>
#include <initializer_list>
#include <optional>

class QPainter;

class Metafile {
public:
    enum class Type { None, Wmf, PlaceableWmf, Emf };

    // Metafiles larger than this are not read.
    static constexpr qint64 kMaxSize = qint64(64) << 20;

    // The metafile type the bytes' header announces (not yet validated).
    static Type typeOf(const QByteArray& bytes);

    // Checks the header and every record's size; none with a message when
    // the bytes are not a metafile or are damaged.
    static std::optional<Metafile> fromBytes(const QByteArray& bytes, QString* error = nullptr);

    Type type() const { return m_type; }
    const QByteArray& bytes() const { return m_bytes; }

    // The picture's frame in logical units of its records: an enhanced
    // metafile's frame converted to device units of its reference device,
    // a placeable metafile's bounding box, or a plain Windows metafile's
    // first window origin and extent.
    QRectF logicalFrame() const { return m_frame; }
    // The natural size in pixels at 100 pixels per inch.
    QSize size() const { return m_size; }

    // Plays the records so that the frame fills `target`.
    void play(QPainter& painter, const QRectF& target) const;
    // The picture rendered into an image of `size` (its natural size when
    // empty) over a white background.
    QImage toImage(QSize size = QSize()) const;

    // The picture as an enhanced metafile: an enhanced metafile's own bytes
    // (up to its end-of-file record, with the header's byte count set to
    // them; the bytes as read when they are just that), or a Windows
    // metafile's records converted. Empty when conversion fails.
    QByteArray toEmf() const;

private:
    Type m_type = Type::None;
    QByteArray m_bytes;
    qint64 m_recordsStart = 0;  // offset of the first record after the headers
    qint64 m_end = 0;           // offset after the end-of-file record
    QRectF m_frame;
    QSize m_size;
};

// Builds an enhanced metafile record by record. Records draw in pixels of a
// reference device of 100 pixels per inch.
class EmfWriter {
public:
    // Starts the metafile with room for its header record.
    EmfWriter();
    // Appends a record of `type` with `payload` zero bytes after its 8-byte
    // head (padded to a multiple of 4) and returns where it starts.
    char* record(uint32_t type, qint64 payload);
    // Appends a record whose payload is `values`.
    void simple(uint32_t type, std::initializer_list<int32_t> values);
    // Ends the metafile and fills its header for a picture of `size` pixels
    // whose records use `handles` object slots; returns the bytes.
    QByteArray finish(QSize size, int handles);

    QByteArray out;
    uint32_t records = 0;
};
