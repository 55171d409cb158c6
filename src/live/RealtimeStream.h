#pragma once

#include "core/JsonReader.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace pelorin {

// A subscribable stream of the service: a scope ("user", "project", ...) and an id within it.
struct RealtimeStream
{
    QString scope;
    QString id;

    bool operator==(const RealtimeStream&) const = default;
    // By scope, then id: lets streams key ordered maps, so iteration is the same on every run.
    bool operator<(const RealtimeStream& other) const;

    // "scope:id", for logs and test output.
    QString text() const { return scope + QLatin1Char(':') + id; }

    // {"scope": text, "id": text}, both required.
    static RealtimeStream decode(const JsonReader& json);
    QJsonObject toJson() const;
};

inline size_t qHash(const RealtimeStream& stream, size_t seed = 0) noexcept
{
    return qHashMulti(seed, stream.scope, stream.id);
}

} // namespace pelorin
