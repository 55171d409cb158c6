#include "notifications/NotificationPlan.h"

#include <QHash>
#include <QStringList>

namespace pelorin::NotificationPlan {

const QList<CountWord>& countWords()
{
    static const QList<CountWord> table{
        {QStringLiteral("signup"), QStringLiteral("sign-up"), QStringLiteral("sign-ups")},
        {QStringLiteral("goal_conversion"), QStringLiteral("conversion"), QStringLiteral("conversions")},
        {QStringLiteral("payment"), QStringLiteral("payment"), QStringLiteral("payments")},
        {QStringLiteral("refund"), QStringLiteral("refund"), QStringLiteral("refunds")},
        {QStringLiteral("payment_failed"), QStringLiteral("failed payment"), QStringLiteral("failed payments")},
        {QStringLiteral("source_failed"), QStringLiteral("source stopped"), QStringLiteral("sources stopped")},
        {QStringLiteral("source_recovered"), QStringLiteral("source resumed"), QStringLiteral("sources resumed")},
    };
    return table;
}

QString countsLine(const QList<HeldActivity>& items)
{
    QHash<QString, qsizetype> counts;
    for (const HeldActivity& item : items) {
        ++counts[item.kind];
    }
    QStringList parts;
    for (const CountWord& word : countWords()) {
        const qsizetype count = counts.value(word.kind);
        if (count > 0) {
            // Plain digits: counts inside sentences are never locale-grouped.
            parts.append(QString::number(count) + u' ' + (count == 1 ? word.one : word.many));
        }
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace pelorin::NotificationPlan
