#include "statusitem/StatusItemController.h"

#include "app/AppModel.h"
#include "core/Clock.h"
#include "live/LiveStore.h"
#include "platform/PanelAppearance.h"
#include "statusitem/StatusItemIcon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPalette>

namespace pelorin {

namespace {

// The first moment at which the live figures of `model` count as stale, when that is after `now`.
std::optional<QDateTime> liveStaleFrom(const AppModel& model, const QDateTime& now)
{
    const LiveStore* store = model.liveStore();
    if (!store) {
        return std::nullopt;
    }
    const auto last = store->lastSuccess().constFind(LiveStore::Read::live);
    if (last == store->lastSuccess().constEnd()) {
        return std::nullopt;
    }
    // Stale once strictly more than the limit has passed.
    const QDateTime from = last->addMSecs(LiveStore::liveStaleAfter.count() + 1);
    if (from <= now) {
        return std::nullopt;
    }
    return from;
}

} // namespace

StatusItemController::StatusItemController(StatusItem& item, ContentSource content, WatchedObjects watched,
                                           Clock& clock, TimerSource& timers, NextChange nextChange, QObject* parent)
    : QObject(parent), m_item(item), m_source(std::move(content)), m_watched(std::move(watched)), m_clock(clock),
      m_timers(timers), m_nextChange(std::move(nextChange)),
      m_panelInk(StatusItemIcon::inkFor(PanelAppearance::textColour()))
{
    QCoreApplication::instance()->installEventFilter(this);
    rewatch(m_watched ? m_watched() : QList<QObject*>{});
    schedule();
}

StatusItemController::StatusItemController(StatusItem& item, AppModel& model, QObject* parent)
    : StatusItemController(
          item, [&model](const QDateTime& now) { return statusItemContent(model, now); },
          [&model] {
              return QList<QObject*>{&model, model.liveStore()};
          },
          model.clock(), model.timers(), [&model](const QDateTime& now) { return liveStaleFrom(model, now); }, parent)
{}

StatusItemController::~StatusItemController()
{
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
}

void StatusItemController::schedule()
{
    if (m_scheduled) {
        return;
    }
    m_scheduled = true;
    // A posted call, not a timer: it runs once the current turn's signals have all been delivered.
    QMetaObject::invokeMethod(this, &StatusItemController::evaluate, Qt::QueuedConnection);
}

void StatusItemController::rewatch(const QList<QObject*>& objects)
{
    QList<QPointer<QObject>> wanted;
    for (QObject* object : objects) {
        if (object) {
            wanted.append(object);
        }
    }
    if (wanted == m_watchedObjects) {
        return;
    }
    for (const auto& connection : m_connections) {
        disconnect(connection);
    }
    m_connections.clear();
    m_watchedObjects = wanted;

    const QMetaMethod slot = metaObject()->method(metaObject()->indexOfMethod("schedule()"));
    for (QObject* object : objects) {
        if (!object) {
            continue;
        }
        const QMetaObject* meta = object->metaObject();
        for (int i = 0; i < meta->propertyCount(); ++i) {
            const QMetaProperty property = meta->property(i);
            if (property.hasNotifySignal()) {
                m_connections.append(connect(object, property.notifySignal(), this, slot));
            }
        }
        m_connections.append(connect(object, &QObject::destroyed, this, &StatusItemController::schedule));
    }
}

void StatusItemController::evaluate()
{
    m_scheduled = false;
    ++m_evaluations;
    if (m_watched) {
        rewatch(m_watched());
    }
    const QDateTime now = m_clock.now();
    armChangeTimer(now);
    StatusItemContent content = m_source(now);
    const StatusItemIcon::Ink ink = m_panelInk;
    if (m_content == content && m_ink == ink) {
        return;
    }
    m_content = std::move(content);
    m_ink = ink;
    ++m_appearanceChanges;

    StatusItem::Appearance appearance;
    appearance.icons = StatusItemIcon::images(*m_content, ink);
    appearance.label = m_content->text.value_or(QString());
    appearance.accessibleDescription = m_content->accessibilityLabel;
    m_item.setAppearance(appearance);
}

void StatusItemController::armChangeTimer(const QDateTime& now)
{
    m_changeTimer.reset();
    const std::optional<QDateTime> next = m_nextChange ? m_nextChange(now) : std::nullopt;
    if (!next || *next <= now) {
        return;
    }
    m_changeTimer = m_timers.start(std::chrono::milliseconds(now.msecsTo(*next)), [this] { schedule(); });
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // A new colour scheme may bring new panel colours; the desktop's settings are read only then.
        m_panelInk = StatusItemIcon::inkFor(PanelAppearance::textColour());
        schedule();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pelorin
