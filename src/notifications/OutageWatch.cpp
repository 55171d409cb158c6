/*
 * Turns repeated observations of a server into a notice that it is down and one that it is back.
 * The three fields carry the outage from call to call, so one object has to receive the
 * observations in time order. A notice that may not be posted yet leaves the fields in place for a
 * later call to tell, and assigning the empty value ends the outage.
 */
#include "notifications/OutageWatch.h"

#include "shared/ClockWords.h"

namespace pelorin {

std::optional<PlannedNotification> OutageWatch::observe(const std::optional<QDateTime>& unreachableSince,
                                                        const QDateTime& now, bool canNotify, const QString& host,
                                                        const QTimeZone& zone)
{
    if (unreachableSince) {
        // The first start time is kept for the whole outage, since the duration and both
        // identifiers are built on it.
        if (!since) {
            since = *unreachableSince;
        }
        // Drops an end that was noted but not yet told: a server that fails again meanwhile
        // continues the same outage.
        until.reset();
        // With the limit at 300, 299 seconds stay silent and 300 are told. A notice held back by
        // canNotify is not marked as announced, so the next observation tries again.
        if (announced || !canNotify || since->secsTo(now) < noticeAfterSeconds) {
            return std::nullopt;
        }
        announced = true;
        const QString start = QString::number(since->toMSecsSinceEpoch() / 1000);
        return PlannedNotification{QStringLiteral("pelorin.server.down.") + start,
                                   std::nullopt,
                                   host + QStringLiteral(" is not answering"),
                                   QStringLiteral("No answer since ") + ClockWords::time(*since, now, zone) +
                                       QStringLiteral(". Live figures and notifications are paused until it is back."),
                                   PlannedNotification::serverCategory,
                                   std::nullopt};
    }

    if (!since) {
        return std::nullopt;
    }
    // The first answer fixes the end, so a notice delayed by hours still words the true time.
    const QDateTime end = until.value_or(now);
    until = end;
    // A short outage nobody was told about is forgotten without a notice.
    if (!announced && since->secsTo(end) < noticeAfterSeconds) {
        *this = OutageWatch{};
        return std::nullopt;
    }
    if (!canNotify) {
        return std::nullopt;
    }
    const QString identifier =
        QStringLiteral("pelorin.server.up.") + QString::number(since->toMSecsSinceEpoch() / 1000);
    const QString startWords = ClockWords::time(*since, now, zone);
    const QString endWords = ClockWords::time(end, now, zone);
    // Saved, like the texts above, before the reset clears it.
    const bool wasAnnounced = announced;
    *this = OutageWatch{};
    if (wasAnnounced) {
        return PlannedNotification{identifier,
                                   std::nullopt,
                                   host + QStringLiteral(" is answering again"),
                                   QStringLiteral("It did not answer from ") + startWords + QStringLiteral(" to ") +
                                       endWords + QStringLiteral("."),
                                   PlannedNotification::serverCategory,
                                   std::nullopt};
    }
    return PlannedNotification{identifier,
                               std::nullopt,
                               host + QStringLiteral(" did not answer for a while"),
                               QStringLiteral("No answer from ") + startWords + QStringLiteral(" to ") + endWords +
                                   QStringLiteral(". It is answering again."),
                               PlannedNotification::serverCategory,
                               std::nullopt};
}

} // namespace pelorin
