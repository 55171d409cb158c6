#include "platform/GlobalHotKey.h"

#include <QPointer>
#include <QTimer>

namespace pelorin {

void GlobalHotKey::trigger()
{
    QTimer::singleShot(0, this, [this] {
        if (m_action) {
            m_action();
        }
    });
}

} // namespace pelorin
