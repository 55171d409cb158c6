#pragma once

#include "core/JsonReader.h"

#include <QList>
#include <QSet>
#include <QString>
#include <optional>

namespace pelorin {

// An item of a project's action queue waiting for a decision, identified by `id`.
struct WorkItem
{
    QString id;
    QString projectID;
    QString title;
    std::optional<QString> summary;
    std::optional<QString> targetChannel;
    std::optional<QString> entityType;
    std::optional<QString> entityID;
    std::optional<qint64> dueAt;
    std::optional<qint64> createAt;
    std::optional<QList<QString>> availableActions;

    bool operator==(const WorkItem&) const = default;

    // True when some available action, lower-cased, equals `action` exactly. Only the available
    // actions are lowered: callers pass the raw value of a WorkAction.
    bool allows(const QString& action) const;

    // Whether the item can be approved from this app: it offers "approve", names its entity and the
    // entity is of one of the approval-bound types (compared in lower case).
    bool isApprovable() const;

    // The entity types whose items can be approved here, all lower case.
    static const QSet<QString>& approvalBoundEntityTypes();

    static WorkItem decode(const JsonReader& json);
};

} // namespace pelorin
