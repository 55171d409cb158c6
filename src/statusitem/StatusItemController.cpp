/*
 * Turns change signals, palette changes and a timer into evaluations of the status item's content.
 * All three go through schedule(), which leaves the work to evaluate() on a later turn. That
 * compares the new content and ink with those last applied and passes an appearance to the item
 * only when one differs. The item, clock and timer source are held by reference, so they must
 * outlive the controller.
 */
#include "statusitem/StatusItemController.h"

#include "app/AppModel.h"
#include "core/Clock.h"
#include "live/LiveStore.h"
#include "platform/PanelAppearance.h"
#include "statusitem/StatusItemIcon.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPalette>

namespace pelorin {

namespace {

// The first moment at which the live figures of `model` count as stale, when that is after `now`.
std::optional<QDateTime> liveStaleFrom(const AppModel& model, const QDateTime& now)
{
    const LiveStore* store = model.liveStore();
    const std::optional<QDateTime> from = store ? store->liveStaleFrom() : std::nullopt;
    if (!from || *from <= now) {
        return std::nullopt;
    }
    return from;
}

} // namespace

// The watcher's callback reaches m_evaluation through schedule(), so m_evaluation has to be
// constructed before m_watcher.
StatusItemController::StatusItemController(StatusItem& item, ContentSource content, WatchedObjects watched,
                                           Clock& clock, TimerSource& timers, NextChange nextChange, QObject* parent)
    : QObject(parent), m_item(item), m_source(std::move(content)), m_clock(clock), m_timers(timers),
      m_nextChange(std::move(nextChange)), m_evaluation(this, [this] { evaluate(); }),
      m_panelInk(StatusItemIcon::inkFor(PanelAppearance::textColour())),
      m_watcher(std::move(watched), [this] { schedule(); })
{
    QCoreApplication::instance()->installEventFilter(this);
    schedule();
}

StatusItemController::StatusItemController(StatusItem& item, AppModel& model, Clock& clock, TimerSource& timers,
                                           QObject* parent)
    : StatusItemController(
          item, modelContent(model),
          [&model] {
              return QList<QObject*>{&model, model.liveStore()};
          },
          clock, timers, [&model](const QDateTime& now) { return liveStaleFrom(model, now); }, parent)
{}

StatusItemController::~StatusItemController() = default;

void StatusItemController::schedule()
{
    // A posted call, not a timer: it runs once the current turn's signals have all been delivered.
    m_evaluation.request();
}

void StatusItemController::evaluate()
{
    ++m_evaluations;
    // Done before the content is read, so a live store that has just appeared is already watched
    // when its figures are used.
    m_watcher.rewatch();
    const QDateTime now = m_clock.now();
    armChangeTimer(now);
    StatusItemContent content = m_source(now);
    const StatusItemIcon::Ink ink = m_panelInk;
    // m_content is empty until the first evaluation, so that one always gets past this check.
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
    // Dropped even when no new moment follows, so a timer for an outdated moment cannot linger.
    m_changeTimer.reset();
    const std::optional<QDateTime> next = m_nextChange ? m_nextChange(now) : std::nullopt;
    if (!next || *next <= now) {
        return;
    }
    // With `now` at 12:00:10 and the change due at 12:00:30, this waits 20,000 ms.
    m_changeTimer = m_timers.start(std::chrono::milliseconds(now.msecsTo(*next)), [this] { schedule(); });
}

bool StatusItemController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == QCoreApplication::instance() && event->type() == QEvent::ApplicationPaletteChange) {
        // A new colour scheme may bring new panel colours; the desktop's settings are read only then.
        m_panelInk = StatusItemIcon::inkFor(PanelAppearance::textColour());
        schedule();
    }
    // The base returns false, so the event still reaches its receiver.
    return QObject::eventFilter(watched, event);
}

} // namespace pelorin
