#pragma once

#include "platform/SystemLog.h"

#include <QList>
#include <QStringList>

namespace pelorin::test {

// A system log that keeps what it is given, for assertions.
class CapturingLog final : public SystemLog
{
public:
    struct Entry
    {
        Level level;
        QString category;
        QString message;
        bool operator==(const Entry&) const = default;
    };

    void write(Level level, const QString& category, const QString& message) override
    {
        entries.append(Entry{level, category, message});
    }

    QStringList messages() const
    {
        QStringList result;
        for (const auto& entry : entries) {
            result.append(entry.message);
        }
        return result;
    }

    QList<Entry> entries;
};

} // namespace pelorin::test
