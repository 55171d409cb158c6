#pragma once

#include <functional>

namespace pelorin {

// What a screen may ask of self-update. The application fills it from its update controller, so a
// screen reaches self-update without depending on it; an empty action does nothing.
struct UpdateActions
{
    std::function<void()> checkForUpdate;
    std::function<void()> installUpdate;
    std::function<bool()> canInstallUpdates;
};

} // namespace pelorin
