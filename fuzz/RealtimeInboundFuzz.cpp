// Inbound realtime frames on any bytes: a frame decodes, or fails with the wire's own errors.

#include "core/Error.h"
#include "live/RealtimeInbound.h"

using namespace pelorin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const RealtimeInbound frame = RealtimeInbound::decode(bytes);
        if (!(RealtimeInbound::decode(bytes) == frame)) {
            std::abort();
        }
    } catch (const Error&) {
    }
    return 0;
}
