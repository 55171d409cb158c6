#pragma once

#include <QString>

namespace pelorin {

class JsonReader;

// One alert of a project, of any status; the dashboard keeps the open ones.
struct PelorinAlert
{
    QString id;
    QString projectID;
    QString severity;
    QString status;
    QString title;
    QString summary;
    QString source;
    qint64 occurrenceCount = 0;
    qint64 lastObservedAt = 0;
    qint64 createAt = 0;

    bool operator==(const PelorinAlert&) const = default;

    static PelorinAlert decode(const JsonReader& json);
};

} // namespace pelorin
