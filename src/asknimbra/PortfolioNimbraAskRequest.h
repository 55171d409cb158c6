#pragma once

#include <QJsonObject>
#include <QString>

namespace pelorin {

// The body of a question to the portfolio-wide assistant.
struct PortfolioNimbraAskRequest
{
    QString operatorPrompt;
    QString correlationID;
    QString conversationID;
    // A wire value the service relies on; it stays as it is on every desktop.
    QString surface = QStringLiteral("macos");

    bool operator==(const PortfolioNimbraAskRequest&) const = default;

    QJsonObject toJson() const
    {
        return QJsonObject{{QStringLiteral("operator_prompt"), operatorPrompt},
                           {QStringLiteral("correlation_id"), correlationID},
                           {QStringLiteral("conversation_id"), conversationID},
                           {QStringLiteral("surface"), surface}};
    }
};

} // namespace pelorin
