#include "client/PelorinProject.h"

#include "client/MetricKey.h"
#include "core/JsonReader.h"

namespace pelorin {

using namespace Qt::StringLiterals;

namespace {

// The two parts of a project's settings that the app reads; seen only by preferredMetricKey.
struct PelorinGrowthObjective
{
    std::optional<QString> primaryMetricKey;

    static PelorinGrowthObjective decode(const JsonReader& json)
    {
        return {json.optional<QString>(u"primary_metric_key"_s)};
    }
};

struct PelorinProjectSettings
{
    std::optional<PelorinGrowthObjective> growthObjective;
    std::optional<QString> primaryMetricKey;

    static PelorinProjectSettings decode(const JsonReader& json)
    {
        return {
            json.optional<PelorinGrowthObjective>(u"growth_objective"_s),
            json.optional<QString>(u"primary_metric_key"_s),
        };
    }
};

} // namespace

PelorinProject PelorinProject::decode(const JsonReader& json)
{
    return {
        .id = json.required<QString>(u"id"_s),
        .name = json.required<QString>(u"name"_s),
        .slug = json.required<QString>(u"slug"_s),
        .status = json.required<QString>(u"status"_s),
        .stage = json.required<QString>(u"stage"_s),
        .websiteURL = json.required<QString>(u"website_url"_s),
        .faviconURL = json.optional<QString>(u"favicon_url"_s),
        .defaultCurrency = json.required<QString>(u"default_currency"_s),
        .settingsJSON = json.optional<QString>(u"settings_json"_s),
        .ownerUserID = json.optional<QString>(u"owner_user_id"_s),
    };
}

std::optional<QString> PelorinProject::preferredMetricKey() const
{
    if (!settingsJSON) {
        return std::nullopt;
    }
    PelorinProjectSettings settings;
    try {
        settings = JsonReader::decodeBody<PelorinProjectSettings>(settingsJSON->toUtf8());
    } catch (const DecodeError&) {
        // Settings the app cannot read prefer nothing, even beside a readable key.
        return std::nullopt;
    }
    std::optional<QString> key;
    if (settings.growthObjective && settings.growthObjective->primaryMetricKey) {
        key = settings.growthObjective->primaryMetricKey;
    } else {
        key = settings.primaryMetricKey;
    }
    if (!key) {
        return std::nullopt;
    }
    // A key of only blanks stays the empty text: an objective that names "nothing" still wins.
    return MetricKey::normalised(*key);
}

} // namespace pelorin
