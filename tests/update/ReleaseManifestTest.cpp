#include "app/ReleaseManifest.h"

#include "core/JsonReader.h"

#include <gtest/gtest.h>

using namespace pelorin;

namespace {

std::optional<ReleaseManifest> decoded(const char* json)
{
    try {
        return JsonReader::decodeBody<ReleaseManifest>(QByteArray(json));
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

TEST(ReleaseManifest, DecodesEveryKeyAndIgnoresUnknownOnes)
{
    const auto manifest = decoded(R"({"bundle_id":"app.pelorin.helper","version":"1.4.0","build":"88",
        "minimum_macos":14,"notes":"x",
        "zip":{"file":"Pelorin-1.4.0.zip","sha256":"AB","bytes":123,"signature":"c2ln","signer":"ff","more":1},
        "dmg":{"file":"Pelorin-1.4.0.dmg","sha256":"cd"}})");
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->bundleID, QStringLiteral("app.pelorin.helper"));
    EXPECT_EQ(manifest->version, QStringLiteral("1.4.0"));
    EXPECT_EQ(manifest->build, QStringLiteral("88"));
    EXPECT_EQ(manifest->zip, (ReleaseManifest::Artifact{QStringLiteral("Pelorin-1.4.0.zip"), QStringLiteral("AB"), 123,
                                                        QStringLiteral("c2ln"), QStringLiteral("ff")}));
    ASSERT_TRUE(manifest->dmg);
    EXPECT_EQ(manifest->dmg->file, QStringLiteral("Pelorin-1.4.0.dmg"));
    EXPECT_EQ(manifest->dmg->bytes, std::nullopt);
    EXPECT_EQ(manifest->dmg->signature, std::nullopt);
}

TEST(ReleaseManifest, RequiredKeysAndTypes)
{
    struct Case
    {
        const char* json;
        bool readable;
    };
    const Case cases[] = {
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"}})", true},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"},"dmg":null,"build":null})", true},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s","bytes":null,"signer":null}})", true},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"},"minimum_macos":[]})", true},
        {R"({"version":"1","zip":{"file":"f","sha256":"s"}})", false},
        {R"({"bundle_id":null,"version":"1","zip":{"file":"f","sha256":"s"}})", false},
        {R"({"bundle_id":"a","version":1.2,"zip":{"file":"f","sha256":"s"}})", false},
        {R"({"bundle_id":"a","version":"1"})", false},
        {R"({"bundle_id":"a","version":"1","zip":null})", false},
        {R"({"bundle_id":"a","version":"1","zip":"f"})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f"}})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s","bytes":1.5}})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s","bytes":"12"}})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s","signature":7}})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"},"build":5})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"},"dmg":{"file":"f"}})", false},
        {R"({"bundle_id":"a","version":"1","zip":{"file":"f","sha256":"s"}} x)", false},
        {R"([])", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decoded(c.json).has_value(), c.readable) << c.json;
    }
}

TEST(ReleaseManifest, DownloadsURLIsAtTheOriginOfAUsableBaseURL)
{
    struct Case
    {
        const char* base;
        const char* downloads; // nullptr: none
    };
    const Case cases[] = {
        {"https://pelorin.example", "https://pelorin.example/downloads/"},
        {"https://pelorin.example:8443/team/app?x=1#top", "https://pelorin.example:8443/downloads/"},
        {"https://user:secret@pelorin.example/", "https://pelorin.example/downloads/"},
        {"http://127.0.0.1:9000/api/v4", "http://127.0.0.1:9000/downloads/"},
        {"http://pelorin.example", nullptr},
        {"ftp://pelorin.example", nullptr},
        {"not a url", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const std::optional<QUrl> url = ReleaseManifest::downloadsURL(QString::fromUtf8(c.base));
        if (c.downloads) {
            ASSERT_TRUE(url) << c.base;
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.downloads)) << c.base;
        } else {
            EXPECT_FALSE(url) << c.base;
        }
    }
}

TEST(ReleaseManifest, ArtifactURLsRefuseUnsafeNames)
{
    const QString base = QStringLiteral("https://pelorin.example/app");
    struct Case
    {
        const char* file;
        const char* url; // nullptr: none
    };
    const Case cases[] = {
        {"Pelorin-Helper_1.4.0.zip", "https://pelorin.example/downloads/Pelorin-Helper_1.4.0.zip"},
        {"Pélorin.zip", "https://pelorin.example/downloads/P%C3%A9lorin.zip"},
        {"a..b", "https://pelorin.example/downloads/a..b"},
        {"", nullptr},
        {".x", nullptr},
        {"..", nullptr},
        {"a/b", nullptr},
        {"a b", nullptr},
        {"a%2Fb", nullptr},
        {"a?b", nullptr},
        {"a\\b", nullptr},
    };
    for (const Case& c : cases) {
        const ReleaseManifest::Artifact artifact{QString::fromUtf8(c.file), QStringLiteral("00")};
        const std::optional<QUrl> url = ReleaseManifest::artifactURL(artifact, base);
        if (c.url) {
            ASSERT_TRUE(url) << c.file;
            EXPECT_EQ(url->toString(QUrl::FullyEncoded), QString::fromUtf8(c.url)) << c.file;
        } else {
            EXPECT_FALSE(url) << c.file;
        }
    }
    EXPECT_FALSE(ReleaseManifest::artifactURL({QStringLiteral("ok.zip"), QStringLiteral("00")},
                                              QStringLiteral("http://pelorin.example")));
}
