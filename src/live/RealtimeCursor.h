#pragma once

#include "core/JsonReader.h"
#include "live/RealtimeRevision.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

namespace pelorin {

// A position within a stream: a generation and a revision within it. Cursors have no order of their
// own; revisions are only compared between cursors of the same generation.
struct RealtimeCursor
{
    QString generation;
    RealtimeRevision revision;

    bool operator==(const RealtimeCursor&) const = default;

    bool sameGeneration(const RealtimeCursor& other) const { return generation == other.generation; }

    // {"generation": text, "revision": decimal string}, both required.
    static RealtimeCursor decode(const JsonReader& json);
    QJsonObject toJson() const;
};

inline size_t qHash(const RealtimeCursor& cursor, size_t seed = 0) noexcept
{
    return qHashMulti(seed, cursor.generation, cursor.revision);
}

} // namespace pelorin
