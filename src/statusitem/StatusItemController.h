#pragma once

#include "core/OncePerTurn.h"
#include "core/PropertyWatcher.h"
#include "core/TimerSource.h"
#include "platform/StatusItem.h"
#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemIcon.h"
#include "statusitem/StatusProjectFigure.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

namespace pelorin {

class AppModel;
class Clock;

// Keeps the status item showing the current content. Every change signal of the watched objects
// (the app model and its live store) marks the content dirty; it is evaluated once per event-loop
// turn, and the item is touched only when the content (or the panel's colours) changed. Content that
// changes with time alone (live figures going stale) is evaluated again at that moment, by one
// single-shot timer armed at each evaluation; nothing runs periodically.
class StatusItemController final : public QObject
{
    Q_OBJECT

public:
    // The content at `now`.
    using ContentSource = std::function<StatusItemContent(const QDateTime& now)>;
    // The objects whose property change signals call for a new evaluation; asked again at each one,
    // so a live store that comes or goes is followed.
    using WatchedObjects = std::function<QList<QObject*>()>;
    // The next moment after `now` at which the content changes though nothing announced a change,
    // or nothing.
    using NextChange = std::function<std::optional<QDateTime>(const QDateTime& now)>;

    StatusItemController(StatusItem& item, ContentSource content, WatchedObjects watched, Clock& clock,
                         TimerSource& timers, NextChange nextChange = {}, QObject* parent = nullptr);
    // The app's wiring: the model's content, the model and its live store watched, and a new
    // evaluation when the live figures go stale.
    StatusItemController(StatusItem& item, AppModel& model, Clock& clock, TimerSource& timers,
                         QObject* parent = nullptr);
    ~StatusItemController() override;

    // The model's content at `now`, and its pinned or watched figures in display order.
    static StatusItemContent statusItemContent(const AppModel& model, QDateTime now);
    static QList<StatusProjectFigure> statusFigures(const AppModel& model);

    // Asks for one evaluation on the next turn of the event loop (many calls, one evaluation).
    void schedule();
    // Evaluates now.
    void evaluate();

    const std::optional<StatusItemContent>& content() const { return m_content; }
    int evaluationCount() const { return m_evaluations; }
    int appearanceChanges() const { return m_appearanceChanges; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class LiveSums;

    // The model's content, with the live store's sums kept between evaluations.
    static ContentSource modelContent(const AppModel& model);
    // `sums`: null reads every sum afresh.
    static StatusItemContent statusItemContent(const AppModel& model, const QDateTime& now, LiveSums* sums);
    void armChangeTimer(const QDateTime& now);

    StatusItem& m_item;
    ContentSource m_source;
    Clock& m_clock;
    TimerSource& m_timers;
    NextChange m_nextChange;
    std::unique_ptr<Timer> m_changeTimer;
    OncePerTurn m_evaluation;
    std::optional<StatusItemContent> m_content;
    StatusItemIcon::Ink m_panelInk;
    StatusItemIcon::Ink m_ink;
    int m_evaluations = 0;
    int m_appearanceChanges = 0;
    // Last: it goes first, so no announcement reaches a controller half taken apart.
    PropertyWatcher m_watcher;
};

} // namespace pelorin
