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

FrameReader::Status FrameReader::next(QCborValue &message, QString *error) {
    if (m_buffer.size() < kLengthBytes) {
        return Status::NeedMore;
    }
    const qint64 length = qFromBigEndian<quint32>(m_buffer.constData());
    if (length > m_maxFrameBytes) {
        setOutError(error, QStringLiteral("frame of %1 bytes exceeds the limit of %2 bytes")
                               .arg(length)
                               .arg(m_maxFrameBytes));
        return Status::Error;
    }
    if (m_buffer.size() < kLengthBytes + length) {
        return Status::NeedMore;
    }
    const QByteArray payload = m_buffer.mid(kLengthBytes, length);
    m_buffer.remove(0, kLengthBytes + length);
    QCborParserError parseError;
    message = QCborValue::fromCbor(payload, &parseError);
    if (parseError.error != QCborError::NoError) {
        setOutError(error, QStringLiteral("frame is not CBOR: %1").arg(parseError.errorString()));
        return Status::Error;
    }
    return Status::Frame;
}

}  // namespace Rpc
