#include "app/AppModel.h"

// The self-update part of the app model. The self-update feature fills these in.

namespace pelorin {

QCoro::Task<void> AppModel::checkForUpdate(QDateTime now)
{
    Q_UNUSED(now);
    co_return;
}

QCoro::Task<void> AppModel::installUpdate()
{
    co_return;
}

bool AppModel::canInstallUpdates() const
{
    return false;
}

} // namespace pelorin
