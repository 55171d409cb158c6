#pragma once

#include <QJsonObject>
#include <QString>

namespace pelorin {

// The body of a question asked under one project (its agent orchestration), with the view context
// that tells the assistant to read the whole portfolio.
struct NimbraChatRequest
{
    struct ViewContext
    {
        struct Metadata
        {
            QString nimbraReach = QStringLiteral("portfolio");

            bool operator==(const Metadata&) const = default;
            QJsonObject toJson() const { return QJsonObject{{QStringLiteral("nimbra_reach"), nimbraReach}}; }
        };

        QString schemaVersion = QStringLiteral("pelorin.view_context.v1");
        // A wire value the service relies on; it stays as it is on every desktop.
        QString surface = QStringLiteral("macos");
        QString projectID;
        QString section = QStringLiteral("projects");
        Metadata metadata;

        bool operator==(const ViewContext&) const = default;
        QJsonObject toJson() const
        {
            return QJsonObject{{QStringLiteral("schema_version"), schemaVersion},
                               {QStringLiteral("surface"), surface},
                               {QStringLiteral("project_id"), projectID},
                               {QStringLiteral("section"), section},
                               {QStringLiteral("metadata"), metadata.toJson()}};
        }
    };

    QString trigger = QStringLiteral("chat");
    QString operatorPrompt;
    QString correlationID;
    QString conversationID;
    ViewContext viewContext;

    bool operator==(const NimbraChatRequest&) const = default;

    QJsonObject toJson() const
    {
        return QJsonObject{{QStringLiteral("trigger"), trigger},
                           {QStringLiteral("operator_prompt"), operatorPrompt},
                           {QStringLiteral("correlation_id"), correlationID},
                           {QStringLiteral("conversation_id"), conversationID},
                           {QStringLiteral("view_context"), viewContext.toJson()}};
    }
};

} // namespace pelorin
