/*
 * Keeps held activity as one compact JSON array in the settings store, and the time of the last
 * digest under a second key. add reads the whole list, merges, trims and writes it back, relying
 * on load to answer an unreadable value with an empty list. The methods are const because they
 * change the store, not this handle.
 */
#include "notifications/HeldActivityStore.h"

#include "core/Error.h"
#include "core/JsonReader.h"
#include "platform/SettingsStore.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>

namespace pelorin {

QList<HeldActivity> HeldActivityStore::load() const
{
    const std::optional<QByteArray> stored = defaults->data(key);
    if (!stored) {
        return {};
    }
    try {
        const QJsonValue value = JsonReader::valueFromBody(*stored);
        if (!value.isArray()) {
            return {};
        }
        QList<HeldActivity> items;
        const QJsonArray array = value.toArray();
        items.reserve(array.size());
        // One bad element voids the whole list, so a partly read one is not returned. A following
        // add starts from empty and overwrites the stored value.
        for (const QJsonValue& element : array) {
            if (!element.isObject()) {
                return {};
            }
            items.append(HeldActivity::decode(JsonReader(element.toObject())));
        }
        return items;
    } catch (const DecodeError&) {
        return {};
    }
}

void HeldActivityStore::add(const QList<HeldActivity>& items) const
{
    QList<HeldActivity> stored = load();
    QSet<QString> storedIDs;
    for (const HeldActivity& item : stored) {
        storedIDs.insert(item.id);
    }
    // Only the stored list is checked: equal ids within one batch are all kept.
    for (const HeldActivity& item : items) {
        if (!storedIDs.contains(item.id)) {
            stored.append(item);
        }
    }
    // The oldest stand at the front: 498 stored and 5 new make 503, and mid(3) leaves the last
    // 500.
    if (stored.size() > limit) {
        stored = stored.mid(stored.size() - limit);
    }
    QJsonArray array;
    for (const HeldActivity& item : stored) {
        array.append(item.toJson());
    }
    defaults->setObject(key, QJsonDocument(array).toJson(QJsonDocument::Compact));
    defaults->sync();
}

void HeldActivityStore::clear() const
{
    // The digest time has its own key and survives this.
    defaults->remove(key);
    defaults->sync();
}

std::optional<QDateTime> HeldActivityStore::digestDeliveredAt() const
{
    const QVariant stored = defaults->object(digestKey);
    // Matches the qlonglong that setDigestDeliveredAt writes.
    if (stored.typeId() != QMetaType::LongLong) {
        return std::nullopt;
    }
    return QDateTime::fromMSecsSinceEpoch(stored.toLongLong(), Qt::UTC);
}

void HeldActivityStore::setDigestDeliveredAt(const QDateTime& moment) const
{
    defaults->setObject(digestKey, QVariant(qlonglong(moment.toMSecsSinceEpoch())));
    defaults->sync();
}

} // namespace pelorin
