/*
 * Builds the set of functions through which the popover reads the app model and acts on it. Each
 * function holds a weak pointer to the model and tests it at every call, so a source may outlive
 * its model and then answers with defaults. Nothing is cached here: every read goes back to the
 * model, and a caller learns when to read again through observe.
 */
#include "popover/PopoverWindowSource.h"

#include "app/AppModel.h"
#include "core/PropertyWatcher.h"
#include "live/LiveStore.h"
#include "platform/DetachedTask.h"
#include "popover/LogCategories.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "shared/UpdateFeature.h"

#include <QPointer>

namespace pelorin {

namespace {

// Tests the variant's alternatives one by one. A state that matches none of those tested falls
// through to idle, so a new alternative shows as idle until it gets a branch here.
SignInPanel::Stage stageOf(const AppModel::BrowserSignInState& state)
{
    using State = AppModel::BrowserSignInState;
    if (std::holds_alternative<State::Starting>(state.value)) {
        return SignInPanel::Stage::starting;
    }
    if (std::holds_alternative<State::Waiting>(state.value)) {
        return SignInPanel::Stage::waiting;
    }
    if (std::holds_alternative<State::Connected>(state.value)) {
        return SignInPanel::Stage::connected;
    }
    if (std::holds_alternative<State::Expired>(state.value)) {
        return SignInPanel::Stage::expired;
    }
    if (std::holds_alternative<State::Failed>(state.value)) {
        return SignInPanel::Stage::failed;
    }
    return SignInPanel::Stage::idle;
}

} // namespace

PopoverWindowSource PopoverWindowSource::fromAppModel(AppModel* model)
{
    // Empty features carry a null update pointer, which makes the install check below answer
    // false.
    return fromAppModel(model, Features{});
}

PopoverWindowSource PopoverWindowSource::fromAppModel(AppModel* model, Features features)
{
    const QPointer<AppModel> weak(model);
    PopoverWindowSource source;
    // The feature is captured as a plain pointer, unlike the model, so it has to outlive every
    // copy of these functions. It is asked anew at each call, which lets the offer follow the
    // feature's current state.
    const std::function<bool()> canInstall = [update = features.update] { return update && update->canInstall(); };
    // A model that is gone counts as needing sign-in, while the two checks after this one answer
    // false for it.
    source.needsSignIn = [weak] { return !weak || weak->needsSignIn(); };
    source.hasSnapshot = [weak] { return weak && weak->snapshot().has_value(); };
    source.isConfigured = [weak] { return weak && weak->isConfigured(); };
    source.update = [weak, canInstall] { return weak ? popoverUpdate(*weak, canInstall()) : std::nullopt; };
    source.content = [weak, canInstall](const QDateTime& at) {
        return weak ? popoverContent(*weak, at, canInstall()) : PopoverContent{};
    };
    source.actions = [weak, features] { return weak ? popoverActions(*weak, features) : PopoverActions{}; };
    source.signIn = [weak] {
        if (!weak) {
            return SignInPanel::State{};
        }
        const AppModel::BrowserSignInState& state = weak->browserSignInState();
        // get_if gives null for every state but Failed, so the message stays empty in the other
        // stages.
        const auto* failed = std::get_if<AppModel::BrowserSignInState::Failed>(&state.value);
        return SignInPanel::State{weak->isConfigured(), stageOf(state), failed ? failed->message : QString(),
                                  weak->preferences().baseURL};
    };
    source.loading = [weak] {
        if (!weak) {
            return LoadingOrError::State{};
        }
        return LoadingOrError::State{weak->errorMessage(),
                                     weak->connectionState() == AppModel::ConnectionState::failed};
    };
    source.signInOperations.begin = [weak] {
        if (weak) {
            // The address is read from the preferences when the operation runs, not when the
            // source is made.
            weak->beginBrowserSignIn(weak->preferences().baseURL);
        }
    };
    source.signInOperations.reopenApproval = [weak] {
        if (weak) {
            weak->reopenBrowserSignInApproval();
        }
    };
    source.signInOperations.cancel = [weak] {
        if (weak) {
            weak->cancelBrowserSignIn();
        }
    };
    source.refresh = [weak] {
        if (weak) {
            // Runs on; the panel follows the model's state rather than the task.
            runDetached(weak->refresh(), lcPopover(), QStringLiteral("the popover's refresh"));
        }
    };
    source.observe = [weak](QObject* context, std::function<void()> changed) {
        if (!weak) {
            // With the model gone no watcher is made, and `changed` is not called.
            return;
        }
        // The watched objects are passed as a function rather than a fixed list, so that asking
        // again yields the live store the model has at that moment.
        new PropertyWatcher(
            [weak] {
                return weak ? QList<QObject*>{weak.data(), weak->liveStore()} : QList<QObject*>{};
            },
            std::move(changed), context);
    };
    return source;
}

} // namespace pelorin
