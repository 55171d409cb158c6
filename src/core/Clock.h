#pragma once

#include <QDateTime>
#include <QtGlobal>

namespace pelorin {

// Wall time. Everything that compares times with "now" asks a Clock, so tests can pin it.
class Clock
{
public:
    virtual ~Clock() = default;
    // Milliseconds since 1970 (UTC).
    virtual qint64 nowMilliseconds() const = 0;
    QDateTime now() const { return QDateTime::fromMSecsSinceEpoch(nowMilliseconds(), Qt::UTC); }

    // The system's wall clock.
    static Clock& system();
};

} // namespace pelorin
