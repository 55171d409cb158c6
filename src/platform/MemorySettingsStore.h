#pragma once

#include "platform/SettingsStore.h"

#include <QMap>

namespace pelorin {

// A settings store that keeps its values in memory only: for tests and throw-away settings.
class MemorySettingsStore final : public SettingsStore
{
public:
    QVariant object(const QString& key) const override { return m_values.value(key); }
    void setObject(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override { m_values.remove(key); }

    QStringList keys() const { return m_values.keys(); }

private:
    QMap<QString, QVariant> m_values;
};

} // namespace pelorin
