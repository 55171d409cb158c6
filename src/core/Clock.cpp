/*
 * Provides the one system clock, created on first use and shared by reference afterwards.
 */
#include "core/Clock.h"

namespace pelorin {

namespace {
class SystemClock final : public Clock
{
public:
    qint64 nowMilliseconds() const override { return QDateTime::currentMSecsSinceEpoch(); }
};
} // namespace

Clock& Clock::system()
{
    static SystemClock clock;
    return clock;
}

} // namespace pelorin
