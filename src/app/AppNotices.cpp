/*
 * The notices object is built on the first call to instance().
 */
#include "app/AppNotices.h"

namespace pelorin {

AppNotices& AppNotices::instance()
{
    static AppNotices notices;
    return notices;
}

} // namespace pelorin
