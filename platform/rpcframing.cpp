#include "rpcframing.h"

#include "platform/outerror.h"

#include <QCborStreamReader>
#include <QtEndian>

namespace Rpc {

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
