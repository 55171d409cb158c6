/*
 * Wires the application together: the constructor builds the notifier, the model, the features and
 * the windows, and the small helpers produce the callbacks and settings that connect them. The
 * parts hold references and pointers to each other's members, so the declaration order in the
 * class decides what may be used during construction.
 */
#include "main/HelperApplication.h"

#include "app/AppPreferences.h"

#include <QCoreApplication>

namespace pelorin {

// Initialization follows the declaration order in the header, not this list. modelEnvironment()
// runs while m_model is being made and reads the clock, timers, opener, wake monitor and notifier;
// popoverFeatures() runs for m_popover and reads m_update and m_askNimbra. Each of these must
// therefore stay declared before the member that needs it.
HelperApplication::HelperApplication(SettingsStore& settings, const QString& appID)
    : m_settings(settings),
      m_notifier(settings, m_clock, ActivityNotifier::CenterFactory{}, [this](const QUrl& url) { m_opener.open(url); }),
      m_model(AppPreferences::load(settings), modelEnvironment(), /*startsAutomatically=*/true),
      // The model's start() starts the update check's schedule, the ticker, then the assistant: in
      // the order made here.
      m_update(m_model, m_clock, m_timers, m_opener, *m_wake), m_notifications(m_model, m_notifier, m_clock, m_timers),
      m_askNimbra(m_model, m_clock, m_timers, m_opener), m_statusItem(StatusItem::createSystem(appID)),
      m_statusController(*m_statusItem, m_model, m_clock, m_timers),
      m_settingsWindow(m_model, m_timers, &m_notifier.permission(), &m_update),
      m_popover(PopoverWindowSource::fromAppModel(&m_model, popoverFeatures()),
                SettingsMenu::Hooks{openSettings(), quit()}, m_clock, m_timers)
{}

std::function<void()> HelperApplication::openSettings()
{
    // The callback holds a plain pointer to this object, so it must not be called after the
    // application is gone.
    return [this] { m_settingsWindow.open(); };
}

std::function<void()> HelperApplication::quit()
{
    // Captures nothing, so it can be used without an application object; it ends the event loop
    // with code 0.
    return [] { QCoreApplication::exit(0); };
}

void HelperApplication::togglePopover(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry)
{
    m_popover.toggle(anchorNativePixels, iconGeometry);
}

void HelperApplication::showPopover()
{
    m_popover.showAt(std::nullopt);
}

AppModel::Environment HelperApplication::modelEnvironment()
{
    AppModel::Environment environment{m_settings};
    environment.clock = &m_clock;
    environment.timers = &m_timers;
    environment.urlOpener = &m_opener;
    // Only a borrowed pointer: m_wake keeps ownership and is declared before the model, so it is
    // destroyed after it.
    environment.wakeMonitor = m_wake.get();
    // Whether notifications can be shown at all is asked of the desktop's notification service.
    environment.notificationPermission = &m_notifier.permission();
    return environment;
}

PopoverWindowSource::Features HelperApplication::popoverFeatures()
{
    PopoverWindowSource::Features features;
    features.update = &m_update;
    features.showAskNimbra = [this] { m_askNimbra.showAskNimbra(); };
    return features;
}

} // namespace pelorin
