/*
 * Decodes a queue item from JSON and works out which decisions it offers. The approval check
 * builds on the general one and adds conditions on the entity, so an item can offer "approve" and
 * still not be approvable here.
 */
#include "live/WorkItem.h"

#include "live/WorkAction.h"

namespace pelorin {

bool WorkItem::allows(const QString& action) const
{
    // A missing list offers nothing, the same as an empty one.
    if (!availableActions) {
        return false;
    }
    for (const auto& available : *availableActions) {
        if (available.toLower() == action) {
            return true;
        }
    }
    return false;
}

bool WorkItem::isApprovable() const
{
    // The type is lowered because the set holds lower-case names and its lookup is exact: "Asset"
    // is found as "asset".
    return allows(rawValue(WorkAction::approve)) && entityID && !entityID->isEmpty() && entityType &&
           approvalBoundEntityTypes().contains(entityType->toLower());
}

const QSet<QString>& WorkItem::approvalBoundEntityTypes()
{
    static const QSet<QString> types{
        QStringLiteral("asset"),       QStringLiteral("experiment"),   QStringLiteral("operator_decision"),
        QStringLiteral("publish_job"), QStringLiteral("social_draft"), QStringLiteral("store_listing"),
    };
    return types;
}

WorkItem WorkItem::decode(const JsonReader& json)
{
    // The values are matched to the fields by position, so this order must follow the declaration
    // order in the struct. Swapping neighbours of one type, such as "due_at" and "create_at",
    // would still compile.
    return WorkItem{
        json.required<QString>(QStringLiteral("id")),
        json.required<QString>(QStringLiteral("project_id")),
        json.required<QString>(QStringLiteral("title")),
        json.optional<QString>(QStringLiteral("summary")),
        json.optional<QString>(QStringLiteral("target_channel")),
        json.optional<QString>(QStringLiteral("entity_type")),
        json.optional<QString>(QStringLiteral("entity_id")),
        json.optional<qint64>(QStringLiteral("due_at")),
        json.optional<qint64>(QStringLiteral("create_at")),
        json.optional<QList<QString>>(QStringLiteral("available_actions")),
    };
}

} // namespace pelorin
