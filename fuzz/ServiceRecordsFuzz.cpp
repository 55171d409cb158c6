// The strict decoder of service bodies on any bytes: the first byte picks the record, the rest is
// the body. A body decodes or fails with a DecodeError; nothing else may happen.

#include "client/PelorinProject.h"
#include "client/PelorinProjectLiveSnapshot.h"
#include "client/PortfolioSummary.h"
#include "core/JsonReader.h"
#include "live/ActivityFeedPage.h"
#include "live/LiveTrafficBatchResult.h"
#include "live/WorkPage.h"

using namespace pelorin;

namespace {

template <class T> void decode(const QByteArray& body)
{
    try {
        const T value = JsonReader::decodeBody<T>(body);
        // A decoded record decodes the same way again.
        if (!(JsonReader::decodeBody<T>(body) == value)) {
            std::abort();
        }
    } catch (const DecodeError&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) {
        return 0;
    }
    const QByteArray body(reinterpret_cast<const char*>(data) + 1, static_cast<qsizetype>(size - 1));
    switch (data[0] % 6) {
    case 0:
        decode<QList<PelorinProject>>(body);
        break;
    case 1:
        decode<PortfolioSummary>(body);
        break;
    case 2:
        decode<PelorinProjectLiveSnapshot>(body);
        break;
    case 3:
        decode<LiveTrafficBatchResult>(body);
        break;
    case 4:
        decode<ActivityFeedPage>(body);
        break;
    default:
        decode<WorkPage>(body);
        break;
    }
    return 0;
}
