/*
 * Decodes a run and finds the readable answer in its output, which is itself a JSON document held
 * as text. decode() only stores that text; answer() parses it on every call, picks the part of the
 * document to read and passes it to directAnswer(), which tries the known keys in order.
 */
#include "asknimbra/NimbraChatRun.h"

#include "core/TextHelpers.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace pelorin {

NimbraChatRun NimbraChatRun::decode(const JsonReader& reader)
{
    NimbraChatRun run;
    // A blank "run_id" with an "id" of "r7" gives "r7"; a reply with neither fails to decode.
    if (auto runID = nilIfEmpty(reader.optional<QString>(QStringLiteral("run_id")))) {
        run.id = *runID;
    } else {
        run.id = reader.required<QString>(QStringLiteral("id"));
    }
    run.projectID = reader.optional<QString>(QStringLiteral("project_id")).value_or(QString());
    run.status = reader.optional<QString>(QStringLiteral("status")).value_or(QStringLiteral("queued"));
    run.outputJSON = reader.optional<QString>(QStringLiteral("output_json"));
    run.errorMessage = reader.optional<QString>(QStringLiteral("error_message"));
    return run;
}

const QStringList& NimbraChatRun::terminalStatuses()
{
    // Both spellings are listed because the match is exact. A status not in this list leaves
    // isTerminal() false.
    static const QStringList statuses{QStringLiteral("succeeded"), QStringLiteral("failed"), QStringLiteral("canceled"),
                                      QStringLiteral("cancelled")};
    return statuses;
}

std::optional<QString> NimbraChatRun::answer() const
{
    if (!hasSucceeded() || !outputJSON) {
        return std::nullopt;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(outputJSON->toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        return std::nullopt;
    }
    const QJsonObject top = document.object();
    const QJsonValue completed = top.value(QStringLiteral("completed_model_answer"));
    // A missing key yields an undefined value, so absent, null and non-object entries all fall
    // back to the top-level keys.
    if (!completed.isObject()) {
        return directAnswer(top);
    }
    const QJsonObject model = completed.toObject();
    const QJsonValue modelStatus = model.value(QStringLiteral("status"));
    if (!modelStatus.isString()) {
        return directAnswer(top);
    }
    if (modelStatus.toString() != QLatin1StringView("final")) {
        return directAnswer(top);
    }
    const QJsonValue rawText = model.value(QStringLiteral("raw_text"));
    // Only a JSON true passes: the text "true" or the number 1 does not. Blank raw text falls
    // through to the decoded output.
    if (model.value(QStringLiteral("raw_text_is_readable")) == QJsonValue(true) && rawText.isString()) {
        if (auto text = nilIfEmpty(rawText.toString())) {
            return text;
        }
    }
    // Present with any value, null included: the decoded output alone decides.
    if (model.contains(QStringLiteral("decoded_output"))) {
        // With a null here the result is no answer, even if the top level holds a "direct_answer".
        return directAnswer(model.value(QStringLiteral("decoded_output")));
    }
    return directAnswer(top);
}

std::optional<QString> NimbraChatRun::directAnswer(const QJsonValue& value)
{
    if (value.isString()) {
        return nilIfEmpty(value.toString());
    }
    if (!value.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = value.toObject();
    // Kept in order of preference, nested keys first. Missing keys add undefined values, which the
    // string check below skips. A nested blank "direct_answer" and "summary" of "Done", beside an
    // own "answer" of "Ok", give "Done".
    QList<QJsonValue> candidates;
    const QJsonValue response = object.value(QStringLiteral("operator_response"));
    if (response.isObject()) {
        const QJsonObject operatorResponse = response.toObject();
        for (const char* key : {"direct_answer", "answer", "summary"}) {
            candidates.append(operatorResponse.value(QLatin1StringView(key)));
        }
    }
    for (const char* key : {"direct_answer", "answer"}) {
        candidates.append(object.value(QLatin1StringView(key)));
    }
    for (const QJsonValue& candidate : std::as_const(candidates)) {
        if (candidate.isString()) {
            if (auto text = nilIfEmpty(candidate.toString())) {
                return text;
            }
        }
    }
    return std::nullopt;
}

} // namespace pelorin
