// The URL builder on any text: lines are the base URL, an id, a query name and a query value. A
// URL it forms stays on the base's origin, with the id as one path segment under the app API.

#include "client/PathSegment.h"
#include "client/PelorinURLBuilder.h"
#include "client/URLBuilderError.h"

#include <QStringList>
#include <QUrl>

using namespace pelorin;

namespace {

void check(bool condition)
{
    if (!condition) {
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    QStringList lines = text.split(QLatin1Char('\n'));
    while (lines.size() < 4) {
        lines.append(QString());
    }
    try {
        const PelorinURLBuilder builder(lines[0]);
        const QUrl base = builder.baseURL();
        check(base.isValid() && base.query().isEmpty() && base.fragment().isEmpty() && base.userInfo().isEmpty());
        (void)builder.dashboardURL(lines[1]);

        QString segment;
        try {
            segment = encodePathSegment(lines[1]);
        } catch (const PathSegmentError&) {
            return 0;
        }
        check(!segment.contains(QLatin1Char('/')) && !segment.contains(QLatin1Char('?')) &&
              !segment.contains(QLatin1Char('#')));
        const QUrl url = builder.apiURL(QStringLiteral("projects/") + segment + QStringLiteral("/work"),
                                        {QueryItem{lines[2], lines[3]}});
        check(url.isValid() && builder.isSameOrigin(url) && url.fragment().isEmpty());
        const QStringList parts = url.path(QUrl::FullyEncoded).split(QLatin1Char('/'));
        check(parts.size() >= 3 && parts.at(parts.size() - 1) == QLatin1String("work") &&
              parts.at(parts.size() - 3) == QLatin1String("projects"));
    } catch (const URLBuilderError&) {
    }
    return 0;
}
