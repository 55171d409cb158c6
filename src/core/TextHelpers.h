#pragma once

#include <QString>
#include <optional>

namespace pelorin {

// The text trimmed of white space and line breaks, or nothing when that leaves it empty.
inline std::optional<QString> nilIfEmpty(const QString& text)
{
    QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    return trimmed;
}

inline std::optional<QString> nilIfEmpty(const std::optional<QString>& text)
{
    return text ? nilIfEmpty(*text) : std::nullopt;
}

} // namespace pelorin
