#pragma once

#include "core/JsonReader.h"

#include <QString>

namespace pelorin {

// The signed-in user as "users/me" returns it.
struct PelorinUserIdentity
{
    QString id;

    bool operator==(const PelorinUserIdentity&) const = default;

    static PelorinUserIdentity decode(const JsonReader& reader)
    {
        return PelorinUserIdentity{reader.required<QString>(QStringLiteral("id"))};
    }
};

} // namespace pelorin
