#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace pelorin {

class JsonReader;

// One project as the service lists it; its identity is `id`.
struct PelorinProject
{
    QString id;
    QString name;
    QString slug;
    QString status;
    QString stage;
    QString websiteURL;
    std::optional<QString> faviconURL;
    QString defaultCurrency;
    // The project's settings as the service stores them: a JSON document in a text.
    std::optional<QString> settingsJSON;
    std::optional<QString> ownerUserID;

    bool operator==(const PelorinProject&) const = default;

    static PelorinProject decode(const JsonReader& json);

    // The metric key the project's own settings prefer, trimmed and lower-cased; nothing when the
    // settings are absent, do not decode or name no key. Parsed anew at each call.
    std::optional<QString> preferredMetricKey() const;
};

} // namespace pelorin
