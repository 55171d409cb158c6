#pragma once

#include "core/Error.h"

#include <QString>

namespace pelorin {

// An id that cannot stand as one path segment ("", "." or "..").
class PathSegmentError final : public Error
{
public:
    explicit PathSegmentError(QString segment) : m_segment(std::move(segment)) {}
    QString message() const override;
    // Without the identifier, which came from a response.
    QString logDescription() const override { return QStringLiteral("an identifier unusable in a request"); }
    const QString& segment() const { return m_segment; }

private:
    QString m_segment;
};

// Turns one id from data into one encoded path segment for PelorinURLBuilder's path arguments:
// everything a segment cannot hold as such is percent-encoded ("/", "?", "#" and "%" among them),
// so the id can neither add segments nor start a query or fragment. Ordinary ids come out
// unchanged. "", "." and ".." would address another resource and throw PathSegmentError.
QString encodePathSegment(const QString& id);

} // namespace pelorin
