#pragma once

#include "popover/LoadingOrError.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverUpdate.h"
#include "popover/SignInPanel.h"

#include <QDateTime>
#include <functional>
#include <optional>

class QObject;

namespace pelorin {

class AppModel;
class UpdateFeature;

// What the popover window reads and calls, as functions, so the window can be driven by the app model
// or by a test's fixture alike.
struct PopoverWindowSource
{
    std::function<bool()> needsSignIn;
    std::function<bool()> hasSnapshot;
    std::function<bool()> isConfigured;
    std::function<std::optional<PopoverUpdate>()> update;
    std::function<PopoverContent(const QDateTime&)> content;
    std::function<PopoverActions()> actions;
    std::function<SignInPanel::State()> signIn;
    std::function<LoadingOrError::State()> loading;
    SignInPanel::Operations signInOperations;
    std::function<void()> refresh;
    // Calls `changed` (with `context` as the receiver) whenever anything the popover shows may have changed.
    std::function<void(QObject* context, std::function<void()> changed)> observe;

    // What the popover asks of the features that keep state of their own: self-update (none: the
    // offer is a download and its button does nothing; it outlives the popover) and the assistant
    // (empty: its button does nothing).
    struct Features
    {
        UpdateFeature* update = nullptr;
        std::function<void()> showAskNimbra;
    };

    // The app model's state and operations, held weakly: once the model is gone the popover shows a
    // signed-out panel and its buttons do nothing. Every announced field of the model and of its
    // current live store counts as a change. Made without features, it offers a release only as a
    // download and its update and assistant buttons do nothing.
    static PopoverWindowSource fromAppModel(AppModel* model);
    static PopoverWindowSource fromAppModel(AppModel* model, Features features);

    // The model's content at `at`, its update offer and its actions.
    static PopoverContent popoverContent(const AppModel& model, QDateTime at, bool canInstallUpdates);
    static std::optional<PopoverUpdate> popoverUpdate(const AppModel& model, bool canInstallUpdates);
    static PopoverActions popoverActions(AppModel& model, Features features);
};

} // namespace pelorin
