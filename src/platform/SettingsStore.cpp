/*
 * Turns the untyped values a concrete store returns from object() into typed readings, and defines
 * the small set of types they may have. canonical() reduces a value to those types. The readers
 * then test only for them, so a store that returned a plain int would read as 0 or false. Each
 * reader calls object() afresh and keeps nothing between calls.
 */
#include "platform/SettingsStore.h"

#include "core/BuildConfig.h"
#include "platform/FileSettingsStore.h"

#include <QStandardPaths>
#include <QStringList>

namespace pelorin {

std::optional<QString> SettingsStore::text(const QString& key) const
{
    const QVariant value = object(key);
    // An absent key gives an invalid variant, whose type matches nothing here, so it needs no
    // separate test. A stored empty text still comes back as a text.
    if (value.typeId() != QMetaType::QString) {
        return std::nullopt;
    }
    return value.toString();
}

double SettingsStore::number(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::LongLong:
        // Integers beyond 2^53 can lose their lowest bits here: 9007199254740993 reads as
        // 9007199254740992.
        return static_cast<double>(value.toLongLong());
    case QMetaType::Double:
        return value.toDouble();
    default:
        return 0;
    }
}

bool SettingsStore::boolean(const QString& key) const
{
    const QVariant value = object(key);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong() != 0;
    case QMetaType::Double:
        return value.toDouble() != 0;
    default:
        return false;
    }
}

std::optional<QByteArray> SettingsStore::data(const QString& key) const
{
    const QVariant value = object(key);
    if (value.typeId() != QMetaType::QByteArray) {
        return std::nullopt;
    }
    return value.toByteArray();
}

SettingsStore& SettingsStore::standard()
{
    // Built on the first call, with the path worked out once, and shared by all later callers.
    static FileSettingsStore store(FileSettingsStore::standardPath());
    return store;
}

QVariant SettingsStore::canonical(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::LongLong:
    case QMetaType::Double:
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value;
    case QMetaType::Int:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::Char:
    case QMetaType::SChar:
        return QVariant(value.toLongLong());
    case QMetaType::UInt:
    case QMetaType::UShort:
    case QMetaType::ULong:
    case QMetaType::UChar:
    case QMetaType::ULongLong: {
        bool fits = false;
        const qlonglong wide = value.toLongLong(&fits);
        return fits ? QVariant(wide) : QVariant(value.toDouble());
    }
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QStringList: {
        QVariantList list;
        for (const QString& entry : value.toStringList()) {
            list.append(entry);
        }
        return list;
    }
    case QMetaType::QVariantList: {
        QVariantList list;
        for (const QVariant& entry : value.toList()) {
            const QVariant converted = canonical(entry);
            // One unsupported entry, however deep, voids the whole list, so a caller never gets a
            // shortened one with shifted positions.
            if (!converted.isValid()) {
                return {};
            }
            list.append(converted);
        }
        return list;
    }
    case QMetaType::QVariantMap:
    case QMetaType::QVariantHash: {
        // toMap() also turns a hash into a map, so both kinds share one path.
        const QVariantMap source = value.toMap();
        QVariantMap map;
        for (auto it = source.constBegin(); it != source.constEnd(); ++it) {
            const QVariant converted = canonical(it.value());
            if (!converted.isValid()) {
                return {};
            }
            map.insert(it.key(), converted);
        }
        return map;
    }
    default:
        return {};
    }
}

} // namespace pelorin
