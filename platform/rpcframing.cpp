#include "rpcframing.h"

#include "platform/outerror.h"

#include <QCborStreamReader>
#include <QCborStreamWriter>
#include <QVarLengthArray>
#include <QtEndian>

#include <algorithm>
#include <type_traits>

namespace Rpc {

namespace {

constexpr qsizetype kFastTextBytes = 1 << 20;

// A definite-length string comes as one chunk, which is taken without copying.
template <typename String>
bool readWhole(QCborStreamReader &reader, String &out) {
    constexpr bool text = std::is_same_v<String, QString>;
    if (text ? !reader.isString() : !reader.isByteArray()) {
        return false;
    }
    out.clear();
    for (bool first = true;; first = false) {
        auto chunk = [&] {
            if constexpr (text) {
                return reader.readString();
            } else {
                return reader.readByteArray();
            }
        }();
        if (chunk.status != QCborStreamReader::Ok) {
            return chunk.status == QCborStreamReader::EndOfString;
        }
        if (first) {
            out = std::move(chunk.data);
        } else {
            out += chunk.data;
        }
    }
}

// Converts UTF-8 taken from a text item as it is. The conversion replaces every bad sequence
// with U+FFFD, so a text without it was well-formed; one with it (rare) is checked again by
// the reader itself.
bool fromUtf8(const char *utf8, qsizetype size, QString &text) {
    text = QString::fromUtf8(utf8, size);
    if (!text.contains(QChar::ReplacementCharacter)) {
        return true;
    }
    QByteArray item;
    QCborStreamWriter(&item).appendTextString(utf8, size);
    QCborStreamReader check(item);
    return readWhole(check, text);
}

}  // namespace

bool readText(QCborStreamReader &reader, QString &text) {
    if (!reader.isString() || !reader.isLengthKnown()) {
        return readWhole(reader, text);  // an open-ended text in chunks: the reader's own way
    }
    // The reader's own UTF-8 check and conversion cost several times QString::fromUtf8: the
    // bytes are taken as they are and converted in one go. The length is the sender's claim,
    // which the reader checks against the bytes present only when it reads them: longer texts
    // are left to the reader, so that no claim can make this allocate more than a bounded
    // amount.
    const qsizetype size = reader.currentStringChunkSize();
    if (size < 0 || size > kFastTextBytes) {
        return readWhole(reader, text);
    }
    QVarLengthArray<char, 256> utf8(size);
    if (reader.readStringChunk(utf8.data(), size).status != QCborStreamReader::Ok ||
        reader.readStringChunk(nullptr, 0).status != QCborStreamReader::EndOfString) {
        return false;
    }
    return fromUtf8(utf8.constData(), size, text);
}

bool readBytes(QCborStreamReader &reader, QByteArray &bytes) {
    return readWhole(reader, bytes);
}

int readKeyword(QCborStreamReader &reader, std::initializer_list<QLatin1String> words) {
    if (!reader.isString()) {
        return kOtherItem;
    }
    char buffer[64];
    const qsizetype size = reader.isLengthKnown() ? reader.currentStringChunkSize() : -1;
    QString text;  // to check a text that is no word, or to take one the short way cannot
    if (size >= 0 && size <= qsizetype(sizeof buffer)) {
        if (reader.readStringChunk(buffer, size).status != QCborStreamReader::Ok ||
            reader.readStringChunk(nullptr, 0).status != QCborStreamReader::EndOfString) {
            return kMalformed;
        }
        // Bytes equal to a word are that ASCII text; any other text is checked.
        const QLatin1String word(buffer, size);
        const auto found = std::find(words.begin(), words.end(), word);
        if (found != words.end()) {
            return int(found - words.begin());
        }
        return fromUtf8(buffer, size, text) ? kOtherItem : kMalformed;
    }
    if (!readText(reader, text)) {
        return kMalformed;
    }
    const auto found = std::find(words.begin(), words.end(), text);
    return found != words.end() ? int(found - words.begin()) : kOtherItem;
}

QByteArray encodeFrame(const QCborValue &message) {
    const QByteArray payload = message.toCbor();
    QByteArray frame(kLengthBytes, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    return frame + payload;
}

void FrameReader::append(const QByteArray &bytes) {
    if (m_offset > 0 && m_offset >= m_buffer.size() / 2) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

FrameReader::Status FrameReader::nextPayload(QByteArray &payload, QString *error) {
    if (buffered() < kLengthBytes) {
        return Status::NeedMore;
    }
    const qint64 length = qFromBigEndian<quint32>(m_buffer.constData() + m_offset);
    if (length > m_maxFrameBytes) {
        setOutError(error, QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes")
                               .arg(length)
                               .arg(m_maxFrameBytes));
        return Status::Error;
    }
    if (buffered() < kLengthBytes + length) {
        return Status::NeedMore;
    }
    payload = m_buffer.mid(m_offset + kLengthBytes, length);
    m_offset += kLengthBytes + length;
    if (m_offset == m_buffer.size()) {
        m_buffer.clear();
        m_offset = 0;
    }
    return Status::Frame;
}

FrameReader::Status FrameReader::next(QCborValue &message, QString *error) {
    QByteArray payload;
    const Status status = nextPayload(payload, error);
    if (status != Status::Frame) {
        return status;
    }
    QCborParserError parseError;
    message = QCborValue::fromCbor(payload, &parseError);
    if (parseError.error != QCborError::NoError) {
        setOutError(error, QStringLiteral("frame is not CBOR: %1").arg(parseError.errorString()));
        return Status::Error;
    }
    return Status::Frame;
}

}  // namespace Rpc
