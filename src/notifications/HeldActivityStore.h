#pragma once

#include "shared/HeldActivity.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

class SettingsStore;

// Activity held during quiet hours and the time of the last morning digest, in the settings
// store. Every change is written through at once, so nothing is posted twice after a restart.
struct HeldActivityStore
{
    static inline const QString defaultKey = QStringLiteral("notifications.heldActivity.v1");
    static inline const QString defaultDigestKey = QStringLiteral("notifications.digestDeliveredAt");
    // The newest items kept; older ones are dropped.
    static constexpr int limit = 500;

    SettingsStore* defaults = nullptr;
    QString key = defaultKey;
    QString digestKey = defaultDigestKey;

    explicit HeldActivityStore(SettingsStore& store) : defaults(&store) {}

    // Oldest first; empty when nothing is stored or the value does not read back.
    QList<HeldActivity> load() const;
    // Appends the items whose ids are not stored yet, keeping the newest `limit`.
    void add(const QList<HeldActivity>& items) const;
    void clear() const;

    // Stored as whole milliseconds since 1970; any other value reads as no digest yet.
    std::optional<QDateTime> digestDeliveredAt() const;
    void setDigestDeliveredAt(const QDateTime& moment) const;
};

} // namespace pelorin
