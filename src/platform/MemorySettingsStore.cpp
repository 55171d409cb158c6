/*
 * Stores values in their canonical form; one without a valid form removes its key instead.
 */
#include "platform/MemorySettingsStore.h"

namespace pelorin {

void MemorySettingsStore::setObject(const QString& key, const QVariant& value)
{
    const QVariant converted = canonical(value);
    if (!converted.isValid()) {
        m_values.remove(key);
        return;
    }
    m_values.insert(key, converted);
}

} // namespace pelorin
