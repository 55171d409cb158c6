#pragma once

#include "core/JsonReader.h"

#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

// One run of the assistant as the service returns it when a question is asked and when the run is
// read again.
struct NimbraChatRun
{
    QString id;
    QString projectID;
    QString status = QStringLiteral("queued");
    std::optional<QString> outputJSON;
    std::optional<QString> errorMessage;

    bool operator==(const NimbraChatRun&) const = default;

    // The id is the trimmed "run_id" when that holds more than blanks, else "id", which is then
    // required. Absent or null "project_id" and "status" give "" and "queued".
    static NimbraChatRun decode(const JsonReader& reader);

    // The statuses that end a run, compared exactly.
    static const QStringList& terminalStatuses();
    bool isTerminal() const { return terminalStatuses().contains(status); }
    bool hasSucceeded() const { return status == QLatin1StringView("succeeded"); }

    // The readable answer of a succeeded run, read from its output document; none when the run has
    // not succeeded or its output holds no readable text. Never throws.
    std::optional<QString> answer() const;

    // The first readable answer text in one JSON value: the value itself when it is a text, else
    // "operator_response"'s "direct_answer", "answer" and "summary", then the value's own
    // "direct_answer" and "answer". Blank texts count as none; texts come trimmed.
    static std::optional<QString> directAnswer(const QJsonValue& value);
};

} // namespace pelorin
