#include "platform/URLOpener.h"

#include <QDesktopServices>

namespace pelorin {

namespace {

// The desktop's default handler for web links (xdg-open under Qt's hood).
class DesktopURLOpener final : public URLOpener
{
public:
    bool open(const QUrl& url) override
    {
        if (!isOpenable(url)) {
            return false;
        }
        return QDesktopServices::openUrl(url);
    }
};

} // namespace

URLOpener& URLOpener::system()
{
    static DesktopURLOpener opener;
    return opener;
}

} // namespace pelorin
