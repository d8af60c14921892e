#pragma once

#include <QByteArray>
#include <QCborStreamReader>
#include <QCborValue>
#include <QString>

#include <initializer_list>

// Framing of the application-server protocol: every message is a CBOR value preceded by its
// length as four bytes, most significant first. Messages:
//   request  {"id": n, "class": "{GUID}", "method": "GetTypeList", "args": [...]}
//   reply    {"id": n, "result": value, "refs": [arguments after the call]}
//   failure  {"id": n, "error": "text"}       (the call failed; the connection goes on)
// Arguments the server fills (ErrCode, ErrText) come back in "refs" at their positions.
namespace Rpc {

inline constexpr qint64 kLengthBytes = 4;

QByteArray encodeFrame(const QCborValue &message);

// Read a whole text or byte string item from a stream and step past it: false when the item
// is something else (not read) or malformed, bad UTF-8 included (the stream cannot be read
// on). Messages are read from the stream item by item, without building a QCborValue tree of
// the whole message.
bool readText(QCborStreamReader &reader, QString &text);
bool readBytes(QCborStreamReader &reader, QByteArray &bytes);
// Reads a text item that should be one of `words` (ASCII keys and names of the protocol) and
// answers its position there, without making a QString of it. kOtherItem: another text (read)
// or an item of another kind (not read); kMalformed: bad UTF-8 (the stream cannot be read on).
inline constexpr int kOtherItem = -1;
inline constexpr int kMalformed = -2;
int readKeyword(QCborStreamReader &reader, std::initializer_list<QLatin1String> words);

// Cuts frames out of a byte stream. An oversized length or a frame that is not CBOR is an
// error after which the stream cannot be trusted.
class FrameReader {
public:
    enum class Status { NeedMore, Frame, Error };

    explicit FrameReader(qint64 maxFrameBytes) : m_maxFrameBytes(maxFrameBytes) {}

    void append(const QByteArray &bytes);
    Status next(QCborValue &message, QString *error = nullptr);
    // The next frame's payload as it is, for readers that parse it themselves.
    Status nextPayload(QByteArray &payload, QString *error = nullptr);
    qint64 buffered() const { return m_buffer.size() - m_offset; }
    // True while a frame has started but not all of it has arrived.
    bool midFrame() const { return buffered() > 0; }

private:
    qint64 m_maxFrameBytes;
    QByteArray m_buffer;
    qint64 m_offset = 0;  // frames before it are consumed; dropped in bulk, not one by one
};

}  // namespace Rpc
