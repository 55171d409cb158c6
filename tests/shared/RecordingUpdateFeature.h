#pragma once

#include "shared/UpdateFeature.h"

namespace pelorin::test {

// Self-update as a screen sees it: answers canInstall() as told and counts what it is asked.
class RecordingUpdateFeature final : public UpdateFeature
{
public:
    bool installs = false;
    int installed = 0;
    int checked = 0;

    bool canInstall() const override { return installs; }
    void install() override { ++installed; }
    void checkNow() override { ++checked; }
};

} // namespace pelorin::test
