#pragma once

#include <QJsonObject>

namespace pelorin {

// A request body without fields, written as "{}".
struct EmptyRequestBody
{
    bool operator==(const EmptyRequestBody&) const = default;
    QJsonObject toJson() const { return {}; }
};

} // namespace pelorin
