#include "client/PathSegment.h"

#include <QUrl>

namespace pelorin {

QString PathSegmentError::message() const
{
    if (m_segment.isEmpty()) {
        return QStringLiteral("Pelorin returned an empty identifier.");
    }
    return QStringLiteral("Pelorin returned the identifier \"%1\", which cannot be used in a request.").arg(m_segment);
}

QString encodePathSegment(const QString& id)
{
    if (id.isEmpty() || id == QLatin1StringView(".") || id == QLatin1StringView("..")) {
        throw PathSegmentError(id);
    }
    // The sub-delimiters, ":" and "@" may stand in a segment; everything else outside the
    // unreserved set is encoded.
    return QString::fromLatin1(QUrl::toPercentEncoding(id, QByteArrayLiteral("!$&'()*+,;=:@")));
}

} // namespace pelorin
