/*
 * Builds an event from a JSON object, with identity, kind and both times read as required and the
 * remaining fields as optional.
 */
#include "live/ActivityEvent.h"

namespace pelorin {

ActivityEvent ActivityEvent::decode(const JsonReader& json)
{
    // The values are matched to the members by position, so this order must follow the struct's.
    // Swapping two neighbours of the same type, such as provider and channel, would still compile
    // and fill each with the other's text.
    return ActivityEvent{
        json.required<QString>(QStringLiteral("id")),
        json.required<QString>(QStringLiteral("project_id")),
        json.required<QString>(QStringLiteral("kind")),
        json.required<qint64>(QStringLiteral("occurred_at")),
        json.required<qint64>(QStringLiteral("recorded_at")),
        json.optional<QString>(QStringLiteral("label")),
        json.optional<double>(QStringLiteral("amount")),
        json.optional<QString>(QStringLiteral("currency")),
        json.optional<QString>(QStringLiteral("provider")),
        json.optional<QString>(QStringLiteral("channel")),
        json.optional<QString>(QStringLiteral("acquisition_source")),
        json.optional<QString>(QStringLiteral("country")),
        json.optional<QString>(QStringLiteral("landing_path")),
        json.optional<QString>(QStringLiteral("reference_id")),
    };
}

} // namespace pelorin
