#include "client/PathSegment.h"
#include "client/PelorinURLBuilder.h"

#include <QUrlQuery>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

QString str(const char* text)
{
    return QString::fromUtf8(text);
}

std::string encoded(const QUrl& url)
{
    return url.toString(QUrl::FullyEncoded).toStdString();
}

std::optional<URLBuilderError::Kind> validationError(const QString& text)
{
    try {
        PelorinURLBuilder builder(text);
        return std::nullopt;
    } catch (const URLBuilderError& error) {
        return error.kind();
    }
}

} // namespace

TEST(URLBuilder, ValidationAcceptsAndRefusesInOrder)
{
    using Kind = URLBuilderError::Kind;
    struct Case
    {
        const char* text;
        std::optional<Kind> error;
    };
    const Case cases[] = {
        {"https://pelorin.example", std::nullopt},
        {"  https://pelorin.example/x \n\t", std::nullopt},
        {"HTTPS://pelorin.example", std::nullopt},
        {"Https://pelorin.example", std::nullopt},
        {"http://localhost", std::nullopt},
        {"http://LocalHost:8080", std::nullopt},
        {"http://127.0.0.1:3000/base", std::nullopt},
        {"http://[::1]", std::nullopt},
        {"http://[::1]:8443", std::nullopt},
        {"", Kind::invalidBaseURL},
        {"   \n ", Kind::invalidBaseURL},
        {"pelorin.example", Kind::invalidBaseURL},
        {"localhost:8080", Kind::invalidBaseURL},
        {"ftp://pelorin.example", Kind::invalidBaseURL},
        {"https://", Kind::invalidBaseURL},
        {"http://", Kind::invalidBaseURL}, // no host decides before the scheme's host rule
        {"https:///only-a-path", Kind::invalidBaseURL},
        {"https://exa mple.com", Kind::invalidBaseURL},
        {"http://pelorin.example", Kind::insecureBaseURL},
        {"http://192.168.1.20", Kind::insecureBaseURL},
        {"http://10.0.0.1:8080", Kind::insecureBaseURL},
        {"http://localhost.example", Kind::insecureBaseURL},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(validationError(str(c.text)), c.error) << c.text;
    }
}

TEST(URLBuilder, ErrorMessages)
{
    EXPECT_EQ(URLBuilderError(URLBuilderError::Kind::invalidBaseURL).message(), str("Enter a valid Pelorin URL."));
    EXPECT_EQ(URLBuilderError(URLBuilderError::Kind::insecureBaseURL).message(),
              str("Use HTTPS. HTTP is allowed only for localhost development."));
}

TEST(URLBuilder, BaseDropsQueryFragmentAndCredentialsButKeepsPortAndPath)
{
    const PelorinURLBuilder builder(str("https://user:secret@pelorin.example:8443/team/?a=1#top"));
    EXPECT_EQ(encoded(builder.baseURL()), "https://pelorin.example:8443/team/");
    EXPECT_EQ(encoded(builder.apiURL(str("projects"))), "https://pelorin.example:8443/team/api/v4/pelorin/projects");
    EXPECT_EQ(encoded(*builder.dashboardURL(str("p1"))),
              "https://pelorin.example:8443/team/app/pelorin/projects?project_id=p1");
    EXPECT_EQ(encoded(PelorinURLBuilder(str("https://pelorin.example:443")).baseURL()), "https://pelorin.example:443");
}

// The worked examples, by path, plus the folding edge cases.
TEST(URLBuilder, DerivedPathsFoldTheAPISuffix)
{
    struct Case
    {
        const char* base;
        const char* appProjects;
        const char* v4UsersMe;
        const char* board;
    };
    const Case cases[] = {
        {"https://h", "/api/v4/pelorin/projects", "/api/v4/users/me", "/app/pelorin/projects"},
        {"https://h/", "/api/v4/pelorin/projects", "/api/v4/users/me", "/app/pelorin/projects"},
        {"https://h/x/", "/x/api/v4/pelorin/projects", "/x/api/v4/users/me", "/x/app/pelorin/projects"},
        {"https://h/api/v4", "/api/v4/pelorin/projects", "/api/v4/users/me", "/app/pelorin/projects"},
        {"https://h/x/api/v4/pelorin", "/x/api/v4/pelorin/projects", "/x/api/v4/users/me", "/x/app/pelorin/projects"},
        // A trailing slash after the suffix folds for the board link too.
        {"https://h/api/v4/", "/api/v4/pelorin/projects", "/api/v4/users/me", "/app/pelorin/projects"},
        {"https://h/x/api/v4/pelorin/", "/x/api/v4/pelorin/projects", "/x/api/v4/users/me", "/x/app/pelorin/projects"},
        // Plain text suffixes, not whole segments, for the API URLs; the board link folds only "/api/v4".
        {"https://h/myapi/v4", "/myapi/v4/pelorin/projects", "/myapi/v4/users/me", "/myapi/v4/app/pelorin/projects"},
        {"https://h/x/API/V4", "/x/API/V4/api/v4/pelorin/projects", "/x/API/V4/api/v4/users/me",
         "/x/API/V4/app/pelorin/projects"},
    };
    for (const Case& c : cases) {
        const PelorinURLBuilder builder(str(c.base));
        EXPECT_EQ(builder.apiURL(str("projects")).path(QUrl::FullyEncoded), str(c.appProjects)) << c.base;
        EXPECT_EQ(builder.apiURL(str("/projects/")).path(QUrl::FullyEncoded), str(c.appProjects)) << c.base;
        EXPECT_EQ(builder.apiV4URL(str("users/me")).path(QUrl::FullyEncoded), str(c.v4UsersMe)) << c.base;
        EXPECT_EQ(builder.dashboardURL()->path(QUrl::FullyEncoded), str(c.board)) << c.base;
    }
}

TEST(URLBuilder, EmptyPathGivesTheBaseItself)
{
    const PelorinURLBuilder builder(str("https://h"));
    EXPECT_EQ(encoded(builder.apiV4URL(QString())), "https://h/api/v4");
    EXPECT_EQ(encoded(builder.apiURL(str("//"))), "https://h/api/v4/pelorin");
}

TEST(URLBuilder, QueryKeepsOrderAndEncodesEveryDelimiter)
{
    const PelorinURLBuilder builder(str("http://127.0.0.1:8080"));
    EXPECT_FALSE(builder.apiURL(str("projects"), {}).hasQuery());
    EXPECT_EQ(encoded(builder.apiURL(str("projects"), {})), "http://127.0.0.1:8080/api/v4/pelorin/projects");

    const QUrl url = builder.apiURL(str("portfolio-kpis"), {{str("range"), str("30d")},
                                                            {str("trend_points"), str("12")},
                                                            {str("q"), str("a+b & c#d %e é=")},
                                                            {str("flag"), std::nullopt}});
    EXPECT_EQ(url.query(QUrl::FullyEncoded),
              str("range=30d&trend_points=12&q=a%2Bb%20%26%20c%23d%20%25e%20%C3%A9%3D&flag"));
    const QUrlQuery query(url);
    EXPECT_EQ(query.queryItemValue(str("q"), QUrl::FullyDecoded), str("a+b & c#d %e é="));
}

TEST(URLBuilder, BoardLinkQueryOnlyForANonEmptyProject)
{
    const PelorinURLBuilder builder(str("https://h/api/v4/pelorin"));
    EXPECT_EQ(encoded(*builder.dashboardURL()), "https://h/app/pelorin/projects");
    EXPECT_EQ(encoded(*builder.dashboardURL(QString())), "https://h/app/pelorin/projects");
    EXPECT_EQ(encoded(*builder.dashboardURL(str("a b&c"))), "https://h/app/pelorin/projects?project_id=a%20b%26c");
}

TEST(URLBuilder, SameOriginComparesSchemeHostAndEffectivePort)
{
    const PelorinURLBuilder https(str("https://Pelorin.example/team"));
    const PelorinURLBuilder local(str("http://localhost:8080"));
    struct Case
    {
        const PelorinURLBuilder* builder;
        const char* url;
        bool same;
    };
    const Case cases[] = {
        {&https, "https://pelorin.example/other/path?x=1", true},
        {&https, "https://pelorin.example:443/approve", true},
        {&https, "HTTPS://PELORIN.EXAMPLE/approve", true},
        {&https, "http://pelorin.example/approve", false},
        {&https, "https://pelorin.example:8443/approve", false},
        {&https, "https://evil.example/approve", false},
        {&https, "/relative/approve", false},
        {&https, "mailto:someone@pelorin.example", false},
        {&local, "http://localhost:8080/x", true},
        {&local, "http://localhost/x", false},
        {&local, "http://127.0.0.1:8080/x", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.builder->isSameOrigin(QUrl(str(c.url))), c.same) << c.url;
    }
    EXPECT_TRUE(PelorinURLBuilder(str("https://h:443")).isSameOrigin(QUrl(str("https://h/"))));
}

TEST(PathSegment, EncodesWhatCouldChangeThePath)
{
    struct Case
    {
        const char* id;
        const char* segment;
    };
    const Case cases[] = {
        {"proj_123", "proj_123"}, {"0f8c6a2e-9a1b-4c1d-8e55-0e3d2a1b9c7f", "0f8c6a2e-9a1b-4c1d-8e55-0e3d2a1b9c7f"},
        {"a.b~c-d", "a.b~c-d"},   {"a/b", "a%2Fb"},
        {"a?b=c", "a%3Fb=c"},     {"a#b", "a%23b"},
        {"100%", "100%25"},       {"%2e%2e", "%252e%252e"},
        {"...", "..."},           {"a b", "a%20b"},
        {"é", "%C3%A9"},
    };
    const PelorinURLBuilder builder(str("https://h"));
    for (const Case& c : cases) {
        const QString segment = encodePathSegment(str(c.id));
        EXPECT_EQ(segment, str(c.segment)) << c.id;
        // The segment survives URL forming as one segment of the path.
        const QUrl url = builder.apiURL(QStringLiteral("projects/") + segment + QStringLiteral("/work"));
        EXPECT_EQ(url.path(QUrl::FullyEncoded), str("/api/v4/pelorin/projects/") + str(c.segment) + str("/work"))
            << c.id;
        EXPECT_FALSE(url.hasQuery()) << c.id;
        EXPECT_FALSE(url.hasFragment()) << c.id;
    }
}

TEST(PathSegment, RefusesDotSegmentsAndEmptyIDs)
{
    for (const char* id : {".", "..", ""}) {
        try {
            encodePathSegment(str(id));
            ADD_FAILURE() << "accepted " << id;
        } catch (const PathSegmentError& error) {
            EXPECT_EQ(error.segment(), str(id));
            EXPECT_FALSE(error.message().isEmpty());
        }
    }
}
