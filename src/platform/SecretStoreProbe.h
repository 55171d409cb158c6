#pragma once

#include <QCoroTask>

namespace pelorin {

// Tells whether the desktop offers a secret store at all, so that a failure of the store can be
// told apart from "nothing is running that could keep a secret".
class SecretStoreProbe
{
public:
    // True when a secret store runs, or can be started on demand, on the session bus.
    static QCoro::Task<bool> isAvailable();
};

} // namespace pelorin
