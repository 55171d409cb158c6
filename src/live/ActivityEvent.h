#pragma once

#include "core/JsonReader.h"

#include <QString>
#include <optional>

namespace pelorin {

// One event of the activity stream, identified by `id`; `kind` names its activity type.
struct ActivityEvent
{
    QString id;
    QString projectID;
    QString kind;
    qint64 occurredAt = 0;
    qint64 recordedAt = 0;
    std::optional<QString> label;
    std::optional<double> amount;
    std::optional<QString> currency;
    std::optional<QString> provider;
    std::optional<QString> channel;
    std::optional<QString> acquisitionSource;
    std::optional<QString> country;
    std::optional<QString> landingPath;
    // For a goal conversion: the goal it completed.
    std::optional<QString> referenceID;

    bool operator==(const ActivityEvent&) const = default;

    static ActivityEvent decode(const JsonReader& json);
};

} // namespace pelorin
