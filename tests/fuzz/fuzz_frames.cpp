// The application-server stream decoder on any bytes: frames are cut without overrunning, a
// payload read as a data packet by the stream reader reads the same through the value
// reader, and a packet written out reads back equal.
#include "platform/datapacket.h"
#include "platform/rpcframing.h"

#include <QCborStreamReader>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    Rpc::FrameReader frames(1 << 16);
    // Feed in two pieces, as a socket would deliver them.
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    frames.append(bytes.left(bytes.size() / 2));
    QByteArray payload;
    int rounds = 0;
    auto drain = [&] {
        while (frames.nextPayload(payload) == Rpc::FrameReader::Status::Frame && ++rounds < 1000) {
            QCborStreamReader reader(payload);
            DataPacket streamed;
            if (DataPacket::read(reader, streamed)) {
                DataPacket viaValue;
                if (!DataPacket::fromCbor(QCborValue::fromCbor(payload), viaValue) ||
                    !(viaValue == streamed)) {
                    std::abort();
                }
                const QByteArray again = streamed.toCbor().toCbor();
                QCborStreamReader reread(again);
                DataPacket roundTrip;
                if (!DataPacket::read(reread, roundTrip) || !(roundTrip == streamed)) {
                    std::abort();
                }
            }
        }
    };
    drain();
    frames.append(bytes.mid(bytes.size() / 2));
    drain();
    return 0;
}
