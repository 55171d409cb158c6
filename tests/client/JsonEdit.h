#pragma once

// Test helper: a copy of a JSON fixture with one value replaced or removed at a dotted path
// ("projects.0.metrics.1.delta_pct"), so each decoding case names only what it changes.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <optional>

namespace test {

// nullopt removes the key (or the array element).
inline QJsonValue withEdit(const QJsonValue& root, QStringList path, const std::optional<QJsonValue>& value)
{
    const QString head = path.takeFirst();
    if (root.isArray()) {
        QJsonArray array = root.toArray();
        const qsizetype index = head.toLongLong();
        if (path.isEmpty()) {
            if (value) {
                array[index] = *value;
            } else {
                array.removeAt(index);
            }
        } else {
            array[index] = withEdit(array.at(index), path, value);
        }
        return array;
    }
    QJsonObject object = root.toObject();
    if (path.isEmpty()) {
        if (value) {
            object.insert(head, *value);
        } else {
            object.remove(head);
        }
    } else {
        object.insert(head, withEdit(object.value(head), path, value));
    }
    return object;
}

inline QByteArray edited(const QByteArray& body, const char* path, const std::optional<QJsonValue>& value)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    const QJsonValue root = document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
    const QJsonValue result = withEdit(root, QString::fromUtf8(path).split(QLatin1Char('.')), value);
    return result.isArray() ? QJsonDocument(result.toArray()).toJson() : QJsonDocument(result.toObject()).toJson();
}

// A JSON value written as JSON text, for table cases: "null", "1.5", "[]", "{\"a\":1}".
inline QJsonValue json(const char* text)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray("[") + text + "]");
    return document.array().at(0);
}

} // namespace test
