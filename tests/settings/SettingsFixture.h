#pragma once

#include "app/AppModelFixture.h"
#include "settings/SettingsView.h"
#include "settings/SettingsWindow.h"
#include "shared/RecordingUpdateFeature.h"

#include <QApplication>
#include <QLocale>
#include <QTemporaryDir>

namespace pelorin::test {

// The Settings window over an app model on the scripted service, with a memory settings store and
// virtual time; every test starts from a fresh model and window, and an autostart folder of its own.
// The window's self-update is a fake that cannot install until told.
class SettingsFixture : public AppModelFixture
{
protected:
    RecordingUpdateFeature update;
    QTemporaryDir config;
    QByteArray savedConfigHome = qgetenv("XDG_CONFIG_HOME");
    QLocale savedLocale;
    std::unique_ptr<SettingsWindow> window;

    SettingsFixture()
    {
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }

    ~SettingsFixture() override
    {
        window.reset();
        drainEvents();
        QLocale::setDefault(savedLocale);
        if (savedConfigHome.isNull()) {
            qunsetenv("XDG_CONFIG_HOME");
        } else {
            qputenv("XDG_CONFIG_HOME", savedConfigHome);
        }
    }

    // A model in a given state without reading anything: signed in to the scripted service unless
    // told otherwise.
    AppModel& previewModel(AppModel::PreviewState state = {}, std::optional<AppPreferences> stored = std::nullopt)
    {
        makeModel(std::move(stored));
        waitForIdle();
        model->showPreviewState(state);
        drainEvents();
        return *model;
    }

    static AppModel::PreviewState signedOut()
    {
        AppModel::PreviewState state;
        state.hasToken = false;
        state.connectionState = AppModel::ConnectionState::needsConfiguration;
        return state;
    }

    // Opens the Settings window (made on the first open) and lets the queued redraws run.
    SettingsView& open(std::optional<SettingsView::Pane> pane = std::nullopt)
    {
        if (!window) {
            window = std::make_unique<SettingsWindow>(*model, time, &permission, &update);
        }
        window->open(pane);
        drainEvents();
        return *window->view();
    }

    SettingsView& openOn(SettingsView::Pane pane) { return open(pane); }

    // The stored record as the store holds it now.
    AppPreferences stored() const { return AppPreferences::load(settings); }
};

} // namespace pelorin::test
