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

    // What the popover asks of the features that keep state of their own (the update offer, the
    // assistant). An empty hook does nothing; no hook, no install.
    struct Features
    {
        std::function<bool()> canInstallUpdates;
        std::function<void()> installUpdate;
        std::function<void()> showAskNimbra;
    };

    // The app model's state and operations, held weakly: once the model is gone the popover shows a
    // signed-out panel and its buttons do nothing. Every announced field of the model and of its
    // current live store counts as a change.
    static PopoverWindowSource fromAppModel(AppModel* model, Features features = {});

    // The model's content at `at`, its update offer and its actions.
    static PopoverContent popoverContent(const AppModel& model, QDateTime at, bool canInstallUpdates);
    static std::optional<PopoverUpdate> popoverUpdate(const AppModel& model, bool canInstallUpdates);
    static PopoverActions popoverActions(AppModel& model, Features features);
};

} // namespace pelorin
