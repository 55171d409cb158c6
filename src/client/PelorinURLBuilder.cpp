/*
 * Checks a typed base address once, in the constructor, and derives API and dashboard addresses
 * from the stored result. API calls run from apiURL(), which adds the app segment, to apiV4URL(),
 * which joins base path, API suffix, request path and query. dashboardURL() strips the API suffix
 * instead of adding it. isSameOrigin() compares another address with the same stored base. The
 * base is set only by the constructor, and the other methods work on copies of it.
 */
#include "client/PelorinURLBuilder.h"

namespace pelorin {

namespace {

// Kept without outer slashes; the code that joins or compares these adds the slashes itself.
const QString apiSuffix = QStringLiteral("api/v4");
const QString appSegment = QStringLiteral("pelorin");

// Inner slashes stay: "/a//b/" gives "a//b". A text of slashes only gives an empty text, because
// the first loop stops at end and the second then has nothing left to take.
QString trimSlashes(const QString& text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start) == QLatin1Char('/')) {
        ++start;
    }
    while (end > start && text.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return text.mid(start, end - start);
}

QString trimTrailingSlashes(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1) == QLatin1Char('/')) {
        --end;
    }
    return text.left(end);
}

// Every character outside the unreserved set is percent-encoded, so "+" stays "+" and "&", "#",
// "=" and "%" cannot split or end the query.
QString encodedQuery(const QueryItems& items)
{
    QStringList parts;
    parts.reserve(items.size());
    for (const QueryItem& item : items) {
        QString part = QString::fromLatin1(QUrl::toPercentEncoding(item.name));
        // An item without a value is written as its bare name, while one with an empty value keeps
        // the equals sign, as in "name=".
        if (item.value) {
            part += QLatin1Char('=') + QString::fromLatin1(QUrl::toPercentEncoding(*item.value));
        }
        parts.append(part);
    }
    return parts.join(QLatin1Char('&'));
}

// Matches three exact spellings in any letter case. QUrl::host() gives an IPv6 address without its
// brackets, so "::1" is compared bare.
bool isLocalHost(const QString& host)
{
    const QString lower = host.toLower();
    return lower == QLatin1StringView("localhost") || lower == QLatin1StringView("127.0.0.1") ||
           lower == QLatin1StringView("::1");
}

} // namespace

PelorinURLBuilder::PelorinURLBuilder(const QString& baseURLString)
{
    const QString trimmed = baseURLString.trimmed();
    QUrl url(trimmed, QUrl::StrictMode);
    if (trimmed.isEmpty() || !url.isValid()) {
        throw URLBuilderError(URLBuilderError::Kind::invalidBaseURL);
    }
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1StringView("https") && scheme != QLatin1StringView("http")) {
        throw URLBuilderError(URLBuilderError::Kind::invalidBaseURL);
    }
    if (url.host().isEmpty()) {
        throw URLBuilderError(URLBuilderError::Kind::invalidBaseURL);
    }
    // Plain http is accepted for this machine alone. This has its own error kind, so a caller can
    // tell it from an address that is malformed.
    if (scheme == QLatin1StringView("http") && !isLocalHost(url.host())) {
        throw URLBuilderError(URLBuilderError::Kind::insecureBaseURL);
    }
    // Only scheme, host, port and path are kept, so a query, fragment or login typed with the base
    // cannot reach a derived URL.
    url.setQuery(QString());
    url.setFragment(QString());
    url.setUserInfo(QString());
    if (!url.isValid()) {
        throw URLBuilderError(URLBuilderError::Kind::invalidBaseURL);
    }
    m_baseURL = url;
}

// With base path "/team", the request path "/users/" gives "/team/api/v4/users". An empty request
// path gives the API root without a trailing slash.
QUrl PelorinURLBuilder::apiV4URL(const QString& path, const QueryItems& queryItems) const
{
    QString basePath = trimSlashes(m_baseURL.path(QUrl::FullyEncoded));
    // Plain text-suffix tests: a base typed with the API path already in it is folded in.
    if (basePath.endsWith(apiSuffix + QLatin1Char('/') + appSegment)) {
        // Drops the app segment and the slash before it, 8 characters, so "api/v4/pelorin" becomes
        // "api/v4". The segment comes back through apiURL() and stays out of plain v4 paths.
        basePath.chop(appSegment.size() + 1);
    } else if (basePath.endsWith(apiSuffix)) {
        // Already ends in the API suffix.
    } else if (!basePath.isEmpty()) {
        basePath += QLatin1Char('/') + apiSuffix;
    } else {
        basePath = apiSuffix;
    }

    const QString requestPath = trimSlashes(path);
    QString fullPath = QLatin1Char('/') + basePath;
    if (!requestPath.isEmpty()) {
        fullPath += QLatin1Char('/') + requestPath;
    }

    QUrl url = m_baseURL;
    // The base path was read fully encoded, and tolerant mode keeps its escapes; decoded mode
    // would turn each "%" into "%25".
    url.setPath(fullPath, QUrl::TolerantMode);
    if (queryItems.isEmpty()) {
        // A null text removes the query altogether, whereas an empty non-null one would leave a
        // bare "?".
        url.setQuery(QString());
    } else {
        url.setQuery(encodedQuery(queryItems), QUrl::TolerantMode);
    }
    if (!url.isValid()) {
        throw URLBuilderError(URLBuilderError::Kind::invalidBaseURL);
    }
    return url;
}

QUrl PelorinURLBuilder::apiURL(const QString& path, const QueryItems& queryItems) const
{
    const QString trimmed = trimSlashes(path);
    // "projects" becomes "pelorin/projects"; an empty path becomes "pelorin" alone, with no
    // trailing slash.
    const QString appPath = trimmed.isEmpty() ? appSegment : appSegment + QLatin1Char('/') + trimmed;
    return apiV4URL(appPath, queryItems);
}

std::optional<QUrl> PelorinURLBuilder::dashboardURL(const std::optional<QString>& projectID) const
{
    // Slashes after the API suffix (".../api/v4/") are folded as the API URLs fold them.
    QString path = trimTrailingSlashes(m_baseURL.path(QUrl::FullyEncoded));
    const QString appSuffix = QLatin1Char('/') + apiSuffix + QLatin1Char('/') + appSegment;
    const QString v4Suffix = QLatin1Char('/') + apiSuffix;
    // The longer suffix is tested first, since a path ending in the app segment does not end in
    // "/api/v4". "/team/api/v4/pelorin" is cut to "/team", which leads to
    // "/team/app/pelorin/projects".
    if (path.endsWith(appSuffix)) {
        path.chop(appSuffix.size());
    } else if (path.endsWith(v4Suffix)) {
        path.chop(v4Suffix.size());
    }
    const QString remainder = trimSlashes(path);
    const QString boardPath = QStringLiteral("/app/pelorin/projects");

    QUrl url = m_baseURL;
    url.setPath(remainder.isEmpty() ? boardPath : QLatin1Char('/') + remainder + boardPath, QUrl::TolerantMode);
    // An absent and an empty project ID both give the board's address without a query.
    if (projectID && !projectID->isEmpty()) {
        url.setQuery(encodedQuery({{QStringLiteral("project_id"), *projectID}}), QUrl::TolerantMode);
    } else {
        url.setQuery(QString());
    }
    url.setFragment(QString());
    if (!url.isValid()) {
        return std::nullopt;
    }
    return url;
}

bool PelorinURLBuilder::isSameOrigin(const QUrl& url) const
{
    // A relative address has no scheme or host and is never of the same origin.
    if (m_baseURL.scheme().isEmpty() || m_baseURL.host().isEmpty() || url.scheme().isEmpty() || url.host().isEmpty()) {
        return false;
    }
    return m_baseURL.scheme().toLower() == url.scheme().toLower() &&
           m_baseURL.host().toLower() == url.host().toLower() && effectivePort(m_baseURL) == effectivePort(url);
}

std::optional<int> PelorinURLBuilder::effectivePort(const QUrl& url)
{
    if (url.port() >= 0) {
        return url.port();
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1StringView("https")) {
        return 443;
    }
    if (scheme == QLatin1StringView("http")) {
        return 80;
    }
    return std::nullopt;
}

} // namespace pelorin
