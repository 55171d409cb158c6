#pragma once

#include <QUrl>

namespace pelorin {

// Opens links in the user's browser. Only http and https links with a host are ever opened: links
// come from the service and from stored settings, and must not start other programs or open files.
class URLOpener
{
public:
    virtual ~URLOpener() = default;

    // Hands an http or https link to the browser; refuses every other link. Gives whether the link
    // was handed over (not whether a browser showed it).
    virtual bool open(const QUrl& url) = 0;

    // Whether `url` is a link this opener may open: http or https (any letter case) with a host.
    static bool isOpenable(const QUrl& url);

    // The desktop's opener.
    static URLOpener& system();
};

} // namespace pelorin
