#pragma once

#include "platform/Logging.h"
#include "platform/SystemLog.h"

#include <QList>
#include <QStringList>
#include <cstdio>
#include <mutex>

namespace pelorin::test {

// While it lives, the process's message handler writes here instead of the system log, so a test sees
// exactly the lines the system log would get. Keeps the lines of the given categories (all when none
// are given), from any thread; the others go on to the capture before it, or to stderr. Captures
// nest: the one before gets the lines back when this one goes.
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

    // Routed to only once every member exists: another thread may write at once.
    explicit CapturingLog(QStringList categories = {}) : m_categories(std::move(categories))
    {
        m_before = Logging::route(this);
    }
    ~CapturingLog() override { Logging::route(m_before); }
    CapturingLog(const CapturingLog&) = delete;
    CapturingLog& operator=(const CapturingLog&) = delete;

    void write(Level level, const QString& category, const QString& message) override
    {
        if (!m_categories.isEmpty() && !m_categories.contains(category)) {
            if (m_before) {
                m_before->write(level, category, message);
            } else {
                std::fprintf(stderr, "[%s] %s\n", qUtf8Printable(category), qUtf8Printable(message));
            }
            return;
        }
        const std::lock_guard lock(m_mutex);
        m_entries.append(Entry{level, category, message});
    }

    QList<Entry> entries() const
    {
        const std::lock_guard lock(m_mutex);
        return m_entries;
    }

    QStringList messages() const
    {
        QStringList result;
        for (const auto& entry : entries()) {
            result.append(entry.message);
        }
        return result;
    }

    void clear()
    {
        const std::lock_guard lock(m_mutex);
        m_entries.clear();
    }

private:
    const QStringList m_categories;
    SystemLog* m_before = nullptr;
    mutable std::mutex m_mutex;
    QList<Entry> m_entries;
};

} // namespace pelorin::test
