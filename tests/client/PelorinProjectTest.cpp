/*
 * Checks two stages of reading a project: decoding the list body, and preferredMetricKey parsing
 * the settings text later. The stages treat bad input differently. A malformed project makes the
 * list decode throw DecodeError, whereas unreadable settings only give no preferred key. Decoding
 * cases edit one value of listBody; settings cases put their text straight into a default project.
 */
#include "client/PelorinProject.h"

#include "JsonEdit.h"
#include "core/JsonReader.h"

#include <gtest/gtest.h>

using namespace pelorin;
using namespace Qt::StringLiterals;

namespace {

// p1 carries all three optional keys and p2 none of them. The tags key matches no field and must
// be ignored.
const QByteArray listBody = R"([
  {"id": "p1", "name": "Alpha", "slug": "alpha", "status": "active", "stage": "growth",
   "website_url": "https://alpha.example", "favicon_url": "https://alpha.example/icon.png",
   "default_currency": "EUR", "settings_json": "{}", "owner_user_id": "u1", "tags": ["ignored"]},
  {"id": "p2", "name": "Beta", "slug": "beta", "status": "paused", "stage": "idea",
   "website_url": "https://beta.example", "default_currency": "USD"}
])";

QList<PelorinProject> decodeList(const QByteArray& body)
{
    return JsonReader::decodeBody<QList<PelorinProject>>(body);
}

} // namespace

TEST(PelorinProject, DecodesTheProjectList)
{
    const QList<PelorinProject> projects = decodeList(listBody);
    ASSERT_EQ(projects.size(), 2);
    EXPECT_EQ(projects[0],
              (PelorinProject{u"p1"_s, u"Alpha"_s, u"alpha"_s, u"active"_s, u"growth"_s, u"https://alpha.example"_s,
                              u"https://alpha.example/icon.png"_s, u"EUR"_s, u"{}"_s, u"u1"_s}));
    EXPECT_EQ(projects[1].faviconURL, std::nullopt);
    EXPECT_EQ(projects[1].settingsJSON, std::nullopt);
    EXPECT_EQ(projects[1].ownerUserID, std::nullopt);

    // Each row pairs a path with the field it fills. Resetting that one field in a copy of p1
    // gives the expected value, so a null must clear its own field and leave the other two
    // optional ones as they were.
    const std::pair<const char*, std::optional<QString> PelorinProject::*> optionalKeys[] = {
        {"0.favicon_url", &PelorinProject::faviconURL},
        {"0.settings_json", &PelorinProject::settingsJSON},
        {"0.owner_user_id", &PelorinProject::ownerUserID},
    };
    for (const auto& [path, field] : optionalKeys) {
        PelorinProject expected = projects[0];
        (expected.*field).reset();
        EXPECT_EQ(decodeList(test::edited(listBody, path, test::json("null")))[0], expected) << path;
    }
}

TEST(PelorinProject, OneMalformedProjectFailsTheWholeList)
{
    struct Case
    {
        const char* path;
        std::optional<const char*> value;
    };
    // Faults in either element fail the list; for example, a bad p2 does not yield a list holding
    // just p1. An optional key may be absent or null, but a present value of the wrong type, such
    // as true for favicon_url, still fails. The last row replaces the whole element with a text.
    const Case cases[] = {
        {"1.slug", std::nullopt},  {"1.stage", "null"},          {"0.id", "1"},
        {"0.favicon_url", "true"}, {"1.default_currency", "{}"}, {"1", "\"p2\""},
    };
    for (const Case& c : cases) {
        const std::optional<QJsonValue> value = c.value ? std::optional(test::json(*c.value)) : std::nullopt;
        EXPECT_THROW(decodeList(test::edited(listBody, c.path, value)), DecodeError) << c.path;
    }
    EXPECT_THROW(decodeList(R"({"projects": []})"), DecodeError) << "the list is a bare array";
    EXPECT_TRUE(decodeList("[]").isEmpty());
}

TEST(PelorinProject, PreferredMetricKeyReadsTheSettingsText)
{
    struct Case
    {
        std::optional<const char*> settings;
        // nullopt means that no key was found, while an empty text means that a key was found but
        // is blank.
        std::optional<const char*> expected;
    };
    // The key under growth_objective is read before the top-level one, and the result is trimmed
    // and lower-cased, so "\n MRR\t" gives "mrr". A null or missing objective, or one without a
    // key, falls back to the top level: " Visitors " gives "visitors".
    const Case cases[] = {
        {std::nullopt, std::nullopt},
        {R"({"growth_objective": {"primary_metric_key": " Signups "}, "primary_metric_key": "visitors"})", "signups"},
        {R"({"growth_objective": {"primary_metric_key": "\n MRR\t"}})", "mrr"},
        {R"({"growth_objective": null, "primary_metric_key": " Visitors "})", "visitors"},
        {R"({"growth_objective": {}, "primary_metric_key": "Visitors"})", "visitors"},
        {R"({"growth_objective": {"primary_metric_key": null}, "primary_metric_key": "VISITORS"})", "visitors"},
        // A blank objective key still wins and gives the empty text.
        {R"({"growth_objective": {"primary_metric_key": "  "}, "primary_metric_key": "visitors"})", ""},
        {R"({"primary_metric_key": "   "})", ""},
        // A value of the wrong type anywhere makes the whole settings text unreadable.
        {R"({"growth_objective": "signups", "primary_metric_key": "visitors"})", std::nullopt},
        {R"({"growth_objective": {"primary_metric_key": 3}, "primary_metric_key": "visitors"})", std::nullopt},
        {R"({"primary_metric_key": 3})", std::nullopt},
        {R"(primary_metric_key=visitors)", std::nullopt},
        {R"(["visitors"])", std::nullopt},
        {R"("visitors")", std::nullopt},
        {"", std::nullopt},
        {"{}", std::nullopt},
        {R"({"growth_objective": {"target": 10}, "theme": "dark"})", std::nullopt},
    };
    for (const Case& c : cases) {
        PelorinProject project;
        if (c.settings) {
            // Left unset when the case has no settings, which is a separate input from the empty
            // text tested further down the table.
            project.settingsJSON = QString::fromUtf8(*c.settings);
        }
        const std::optional<QString> expected =
            c.expected ? std::optional(QString::fromUtf8(*c.expected)) : std::nullopt;
        EXPECT_EQ(project.preferredMetricKey(), expected) << c.settings.value_or("(no settings)");
    }
}
