#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

// One item of a URL query, as plain text: encoded when the URL is formed. An item without a value
// is written as its bare name.
struct QueryItem
{
    QString name;
    std::optional<QString> value;

    bool operator==(const QueryItem&) const = default;
};

using QueryItems = QList<QueryItem>;

} // namespace pelorin
