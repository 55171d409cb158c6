#include "app/AppModel.h"
#include "client/ClientIdentity.h"
#include "platform/URLOpener.h"
#include "update/AppUpdater.h"
#include "update/AppVersion.h"
#include "update/UpdateController.h"
#include "update/UpdateSession.h"

#include <QPointer>

// The self-update part of the app model: the release check and the
// installation.

namespace pelorin {

namespace {

bool isInstalling(const AppModel& model)
{
    return model.updateStatus().is<UpdateStatus::Installing>();
}

QCoro::Task<void> runCheck(QPointer<AppModel> self, QDateTime now)
{
    if (isInstalling(*self)) {
        co_return;
    }
    const QString baseURL = self->preferences().baseURL;
    if (!ReleaseManifest::downloadsURL(baseURL)) {
        co_return;
    }
    self->setLastUpdateCheck(now);
    self->setUpdateStatus(UpdateStatus::checking());

    UpdateController& controller = UpdateController::of(*self);
    std::optional<ReleaseManifest> manifest;
    std::optional<QString> failure;
    try {
        QCoro::Task<ReleaseManifest> read = controller.session().manifest(baseURL, controller.lifetime());
        manifest = co_await read;
    } catch (const Cancelled&) {
        co_return;
    } catch (const Error& error) {
        failure = error.message();
    }
    // A check that ends while an installation runs writes nothing: it would offer
    // a second one.
    if (!self || isInstalling(*self)) {
        co_return;
    }
    if (failure) {
        self->setUpdateStatus(UpdateStatus::failed(*failure));
        co_return;
    }
    const bool newer = AppVersion::compare(manifest->version, ClientIdentity::version()) > 0;
    self->setAvailableUpdate(newer ? manifest : std::nullopt);
    self->setUpdateStatus(UpdateStatus::upToDate(now));
}

QCoro::Task<void> runInstall(QPointer<AppModel> self)
{
    if (!self->availableUpdate()) {
        co_return;
    }
    const QString baseURL = self->preferences().baseURL;
    if (!ReleaseManifest::downloadsURL(baseURL) || isInstalling(*self)) {
        co_return;
    }
    const ReleaseManifest manifest = *self->availableUpdate();
    if (!self->canInstallUpdates()) {
        // This copy cannot replace itself: the download opens in the browser
        // instead.
        const ReleaseManifest::Artifact& artifact = manifest.dmg ? *manifest.dmg : manifest.zip;
        if (const std::optional<QUrl> url = ReleaseManifest::artifactURL(artifact, baseURL)) {
            self->urlOpener().open(*url);
        }
        co_return;
    }

    self->setUpdateStatus(UpdateStatus::installing());
    UpdateController& controller = UpdateController::of(*self);
    const UpdateController::Environment environment = controller.environment();
    std::optional<QString> failure;
    try {
        QCoro::Task<void> install =
            AppUpdater::install(manifest, baseURL, &controller.session(), environment.install, controller.lifetime());
        co_await install;
    } catch (const Cancelled&) {
        co_return;
    } catch (const Error& error) {
        failure = error.message();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        // The offer stays, so the user can try again.
        self->setUpdateStatus(UpdateStatus::failed(*failure));
        co_return;
    }
    environment.terminate();
}

} // namespace

QCoro::Task<void> AppModel::checkForUpdate(QDateTime now)
{
    return runCheck(QPointer<AppModel>(this), std::move(now));
}

QCoro::Task<void> AppModel::installUpdate()
{
    return runInstall(QPointer<AppModel>(this));
}

bool AppModel::canInstallUpdates() const
{
    return UpdateController::of(*this).environment().install.canInstall();
}

} // namespace pelorin
