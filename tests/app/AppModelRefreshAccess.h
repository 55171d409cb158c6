#pragma once

#include "app/AppModel.h"

namespace pelorin {

// What the tests read of the model's refresh state, which the model keeps to itself: the record of
// its passes and tasks, the dashboard's inputs, and the configuration its live store was built with.
struct AppModelRefreshAccess
{
    static const RefreshLedger& ledger(const AppModel& model) { return model.m_ledger; }
    static const PublishedDashboard& dashboard(const AppModel& model) { return model.m_dashboard; }
    static const std::optional<APIClientConfiguration>& liveStoreConfiguration(const AppModel& model)
    {
        return model.m_liveStoreConfiguration;
    }
};

} // namespace pelorin
