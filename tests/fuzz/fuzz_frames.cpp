// The application-server stream decoder on any bytes: frames are cut without overrunning; a
// payload read as a data packet by the stream reader reads the same through the value reader,
// and a packet written out reads back equal; the protocol's own text readers agree with the
// CBOR reader on every text item, refusing the same bad UTF-8; and a packet built from the
// bytes, cell by cell, reads back as it was built.
#include "platform/datapacket.h"
#include "platform/rpcframing.h"

#include <QCborStreamReader>
#include <QtEndian>

#include <algorithm>
#include <cstdlib>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void packetReadsAlike(const QByteArray &payload) {
    QCborStreamReader reader(payload);
    DataPacket streamed;
    if (!DataPacket::read(reader, streamed)) {
        return;
    }
    DataPacket viaValue;
    check(DataPacket::fromCbor(QCborValue::fromCbor(payload), viaValue) && viaValue == streamed);
    const QByteArray again = streamed.toCbor().toCbor();
    QCborStreamReader reread(again);
    DataPacket roundTrip;
    check(DataPacket::read(reread, roundTrip) && roundTrip == streamed);
}

// Walks the payload with two readers in step: at each text item one of them takes it the
// protocol's way (the whole text, or as a keyword), the other the CBOR reader's own way.
void textReadersAgree(const QByteArray &payload) {
    QCborStreamReader own(payload);
    QCborStreamReader reference(payload);
    const std::initializer_list<QLatin1String> words{QLatin1String("columns"),
                                                     QLatin1String("rows"), QLatin1String("data"),
                                                     QLatin1String("id"), QLatin1String("")};
    for (int items = 0; items < 10000 && reference.lastError() == QCborError::NoError; ++items) {
        if (reference.isString()) {
            QString expected;
            bool ok = true;
            for (auto chunk = reference.readString();; chunk = reference.readString()) {
                if (chunk.status != QCborStreamReader::Ok) {
                    ok = chunk.status == QCborStreamReader::EndOfString;
                    break;
                }
                expected += chunk.data;
            }
            if (items % 2 == 0) {
                QString text;
                check(Rpc::readText(own, text) == ok);
                check(!ok || text == expected);
            } else {
                const int word = Rpc::readKeyword(own, words);
                const auto found = std::find(words.begin(), words.end(), expected);
                check(!ok ? word == Rpc::kMalformed
                          : word == (found == words.end() ? Rpc::kOtherItem
                                                          : int(found - words.begin())));
            }
            if (!ok) {
                return;
            }
        } else if (reference.isContainer()) {
            check(own.isContainer());
            if (!reference.enterContainer() || !own.enterContainer()) {
                return;
            }
        } else if (!reference.hasNext()) {
            if (reference.containerDepth() == 0) {
                return;
            }
            if (!reference.leaveContainer() || !own.leaveContainer()) {
                return;
            }
        } else {
            check(reference.type() == own.type());
            if (!reference.next() || !own.next()) {
                return;
            }
        }
    }
}

// A packet of up to four columns, typed by the first byte, with cells cut from the rest.
void builtPacketReadsBack(const QByteArray &bytes) {
    if (bytes.isEmpty()) {
        return;
    }
    using Type = DataPacket::ColumnType;
    const Type types[] = {Type::Integer, Type::Text, Type::Boolean, Type::Bytes};
    QList<DataPacket::Column> columns;
    const int count = quint8(bytes[0]) % 5;
    for (int c = 0; c < count; ++c) {
        columns.append({QStringLiteral("C%1").arg(c), types[(quint8(bytes[0]) >> (c * 2)) % 4]});
    }
    DataPacket packet(columns);
    qsizetype at = 1;
    auto take = [&](qsizetype n) {
        const QByteArray piece = bytes.mid(at, n);
        at += n;
        return piece;
    };
    for (int row = 0; row < 64 && at < bytes.size(); ++row) {
        QVariantList cells;
        for (const auto &column : std::as_const(columns)) {
            const quint8 head = at < bytes.size() ? quint8(bytes[at++]) : 0;
            const qsizetype size = head & 0x0F;
            if (head >> 7) {
                cells.append(QVariant());
            } else if (column.type == Type::Integer) {
                const QByteArray raw = take(8).leftJustified(8, '\0');
                cells.append(qint64(qFromLittleEndian<quint64>(raw.constData())));
            } else if (column.type == Type::Boolean) {
                cells.append(bool(head & 1));
            } else if (column.type == Type::Text) {
                cells.append(QString::fromUtf8(take(size)));  // any bytes, made text
            } else {
                cells.append(take(size));
            }
        }
        check(packet.appendRow(cells));
    }
    const QByteArray encoded = packet.toCbor().toCbor();
    QCborStreamReader reader(encoded);
    DataPacket streamed;
    check(DataPacket::read(reader, streamed) && streamed == packet);
    DataPacket viaValue;
    check(DataPacket::fromCbor(QCborValue::fromCbor(encoded), viaValue) && viaValue == packet);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Rpc::FrameReader frames(1 << 16);
    // Feed in two pieces, as a socket would deliver them.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    frames.append(bytes.left(bytes.size() / 2));
    QByteArray payload;
    int rounds = 0;
    auto drain = [&] {
        while (frames.nextPayload(payload) == Rpc::FrameReader::Status::Frame && ++rounds < 1000) {
            packetReadsAlike(payload);
            textReadersAgree(payload);
        }
    };
    drain();
    frames.append(bytes.mid(bytes.size() / 2));
    drain();
    builtPacketReadsBack(bytes);
    return 0;
}
