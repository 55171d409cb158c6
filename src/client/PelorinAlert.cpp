/*
 * Builds an alert from a JSON object, reading each member from its snake_case key as a required
 * value, with none treated as optional.
 */
#include "client/PelorinAlert.h"

#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

PelorinAlert PelorinAlert::decode(const JsonReader& json)
{
    // Designated initializers must follow the declaration order in the struct; a member left out
    // here would silently keep its default.
    return {
        .id = json.required<QString>(u"id"_s),
        .projectID = json.required<QString>(u"project_id"_s),
        .severity = json.required<QString>(u"severity"_s),
        .status = json.required<QString>(u"status"_s),
        .title = json.required<QString>(u"title"_s),
        .summary = json.required<QString>(u"summary"_s),
        .source = json.required<QString>(u"source"_s),
        .occurrenceCount = json.required<qint64>(u"occurrence_count"_s),
        .lastObservedAt = json.required<qint64>(u"last_observed_at"_s),
        .createAt = json.required<qint64>(u"create_at"_s),
    };
}

} // namespace pelorin
