/*
 * Holds one assistant note and decodes it together with its optional nested action, leaving the
 * choice of which notes to show to `NimbraNotesPage`.
 */
#pragma once

#include "core/JsonReader.h"

#include <QString>
#include <optional>

namespace pelorin {

// A note of the assistant about a project, identified by `id`.
struct NimbraNote
{
    // The action a note suggests.
    struct Action
    {
        std::optional<QString> label;
        std::optional<QString> target;

        bool operator==(const Action&) const = default;

        static Action decode(const JsonReader& json)
        {
            // Both parts are optional, so an action can be present with neither a label nor a
            // target; test each before use.
            return Action{json.optional<QString>(QStringLiteral("label")),
                          json.optional<QString>(QStringLiteral("target"))};
        }
    };

    QString id;
    QString projectID;
    // Kept as the text received, so a note of an unknown type still decodes and is dropped later
    // by `shownNotes`.
    QString type;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> confidence;
    qint64 anchoredAt = 0;
    std::optional<qint64> expiresAt;
    std::optional<Action> action;

    // Compares every field, not just `id`: two versions of the same note with different titles are
    // unequal.
    bool operator==(const NimbraNote&) const = default;

    static NimbraNote decode(const JsonReader& json)
    {
        return NimbraNote{
            json.required<QString>(QStringLiteral("id")),         json.required<QString>(QStringLiteral("project_id")),
            json.required<QString>(QStringLiteral("type")),       json.required<QString>(QStringLiteral("title")),
            json.optional<QString>(QStringLiteral("detail")),     json.optional<QString>(QStringLiteral("confidence")),
            json.required<qint64>(QStringLiteral("anchored_at")), json.optional<qint64>(QStringLiteral("expires_at")),
            json.optional<Action>(QStringLiteral("action"))};
    }
};

} // namespace pelorin
