#pragma once

#include "client/QueryItem.h"
#include "client/URLBuilderError.h"

#include <QUrl>
#include <optional>

namespace pelorin {

// The validated base URL of one deployment and every URL derived from it: the API v4 base, the
// app API base under it, links to the web board, and the same-origin test.
//
// Path arguments are path text whose segments are separated by "/"; characters a path cannot hold
// are percent-encoded when the URL is formed. Segments that come from data (ids) must go through
// encodePathSegment() first so that "/", "?", "#", "%" and dot segments cannot change the path.
// Query names and values are plain text and are encoded completely ("+", "&", "#", "%" survive).
class PelorinURLBuilder
{
public:
    // Validates the typed base URL; throws URLBuilderError.
    explicit PelorinURLBuilder(const QString& baseURLString);

    // Scheme, host, port and path as typed (Qt lower-cases scheme and host); no query, fragment or
    // credentials.
    const QUrl& baseURL() const { return m_baseURL; }

    // A URL under "<base path>/api/v4". Throws URLBuilderError::invalidBaseURL when none can be formed.
    QUrl apiV4URL(const QString& path, const QueryItems& queryItems = {}) const;
    // A URL under "<base path>/api/v4/pelorin".
    QUrl apiURL(const QString& path, const QueryItems& queryItems = {}) const;

    // The web board's projects page, for one project when an id is given. Never throws.
    std::optional<QUrl> dashboardURL(const std::optional<QString>& projectID = std::nullopt) const;

    // Same scheme, host and effective port as the base URL (letter case ignored).
    bool isSameOrigin(const QUrl& url) const;

    bool operator==(const PelorinURLBuilder&) const = default;

private:
    static std::optional<int> effectivePort(const QUrl& url);

    QUrl m_baseURL;
};

} // namespace pelorin
