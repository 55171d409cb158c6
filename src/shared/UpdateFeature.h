#pragma once

namespace pelorin {

// What the other features may ask of self-update (the popover's and the Settings window's update
// buttons). The update controller implements it and the application hands it over, so no feature
// depends on another; tests hand in a fake. The release on offer and where the check stands are
// the model's (availableUpdate, updateStatus). Main thread only.
class UpdateFeature
{
public:
    virtual ~UpdateFeature() = default;

    // Whether this copy can replace itself; when it cannot, installing opens the release's download.
    virtual bool canInstall() const = 0;
    // Installs the release the model offers, or opens its download. Returns at once; the outcome
    // lands in the model's update status.
    virtual void install() = 0;
    // Reads the release manifest now, whatever the schedule. Returns at once, as install() does.
    virtual void checkNow() = 0;
};

} // namespace pelorin
