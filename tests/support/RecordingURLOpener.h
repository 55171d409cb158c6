#pragma once

#include "platform/URLOpener.h"

#include <QList>
#include <QUrl>

namespace pelorin::test {

// Records the links it is asked to open instead of starting a browser; refuses what the real
// opener refuses.
class RecordingURLOpener final : public URLOpener
{
public:
    QList<QUrl> opened;
    QList<QUrl> refused;

    bool open(const QUrl& url) override
    {
        if (!isOpenable(url)) {
            refused.append(url);
            return false;
        }
        opened.append(url);
        return true;
    }
};

} // namespace pelorin::test
