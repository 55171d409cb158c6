#include "platform/URLOpener.h"

namespace pelorin {

bool URLOpener::isOpenable(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

} // namespace pelorin
