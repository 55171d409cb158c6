#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>

namespace pelorin {

// The app's store of lasting settings: a map from dotted keys to typed values. A value is a
// boolean, a 64-bit integer, a floating-point number, a text, byte data, a list of values or a map
// from texts to values; every store keeps those types as they were written. Main thread only.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;

    // The stored value, or an invalid QVariant when the key is absent.
    virtual QVariant object(const QString& key) const = 0;
    // Stores `value` in its canonical type (see canonical()); a value of no supported type, or an
    // invalid one, removes the key.
    virtual void setObject(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    // Makes every change so far lasting (a no-op for stores that keep nothing). Gives the reason,
    // worded to follow "could not be saved: ", when the changes could not be written.
    virtual std::optional<QString> sync() { return std::nullopt; }

    // Typed readings of a key.
    // The stored text; nothing when the key is absent or holds another kind of value.
    std::optional<QString> text(const QString& key) const;
    // The stored number (integer or floating-point); 0 for an absent key or any other kind of value.
    double number(const QString& key) const;
    // The stored boolean, or a stored number other than 0; false for an absent key or anything else.
    bool boolean(const QString& key) const;
    // The stored byte data; nothing when the key is absent or holds another kind of value.
    std::optional<QByteArray> data(const QString& key) const;

    // The standard store of the app: a JSON file named after the app id in the user's
    // configuration folder.
    static SettingsStore& standard();

    // The value in the store's own types: bool, qlonglong, double, QString, QByteArray, QVariantList
    // and QVariantMap of those (other integer types, float, QStringList and QVariantHash are
    // converted); an invalid QVariant for anything else.
    static QVariant canonical(const QVariant& value);
};

} // namespace pelorin
