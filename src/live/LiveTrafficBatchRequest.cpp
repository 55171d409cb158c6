#include "live/LiveTrafficBatchRequest.h"

#include "core/JsonReader.h"

#include <QJsonArray>
#include <algorithm>

namespace pelorin {

namespace {

// `text` as a JSON string. Ids are plain ASCII in practice and are copied as they are; any other
// text is written by Qt's own writer.
void appendJsonString(QByteArray& out, const QString& text)
{
    const bool plain = std::all_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() >= 0x20 && c.unicode() < 0x7f && c != u'"' && c != u'\\';
    });
    if (plain) {
        out.append('"');
        out.append(text.toLatin1());
        out.append('"');
        return;
    }
    const QByteArray array = compactJson(QJsonArray{text});
    out.append(array.mid(1, array.size() - 2));
}

} // namespace

QJsonObject LiveTrafficBatchRequest::Item::toJson() const
{
    return QJsonObject{{QStringLiteral("project_id"), projectID}, {QStringLiteral("request"), request.toJson()}};
}

QJsonObject LiveTrafficBatchRequest::toJson() const
{
    QJsonArray items;
    for (const auto& item : requests) {
        items.append(item.toJson());
    }
    return QJsonObject{{QStringLiteral("requests"), items}};
}

QByteArray LiveTrafficBatchRequest::encodedJson() const
{
    // The keys in the order QJsonObject writes them: sorted.
    QByteArray out = QByteArrayLiteral("{\"requests\":[");
    const LiveTrafficRequest* written = nullptr;
    QByteArray request;
    for (qsizetype i = 0; i < requests.size(); ++i) {
        const Item& item = requests.at(i);
        if (!written || *written != item.request) {
            request = compactJson(item.request.toJson());
            written = &item.request;
        }
        if (i > 0) {
            out.append(',');
        }
        out.append("{\"project_id\":");
        appendJsonString(out, item.projectID);
        out.append(",\"request\":");
        out.append(request);
        out.append('}');
    }
    out.append("]}");
    return out;
}

} // namespace pelorin
