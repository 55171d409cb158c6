#pragma once

#include "platform/StatusItem.h"
#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemIcon.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace pelorin {

// Keeps the status item showing the current content. Every change signal of the watched objects
// (the app model and its live store) marks the content dirty; it is evaluated once per event-loop
// turn, and the item is touched only when the content (or the panel's colours) changed. No timer runs.
class StatusItemController final : public QObject
{
    Q_OBJECT

public:
    using ContentSource = std::function<StatusItemContent()>;
    // The objects whose property change signals call for a new evaluation; asked again at each one,
    // so a live store that comes or goes is followed.
    using WatchedObjects = std::function<QList<QObject*>()>;

    StatusItemController(StatusItem& item, ContentSource content, WatchedObjects watched, QObject* parent = nullptr);
    ~StatusItemController() override;

    // Asks for one evaluation on the next turn of the event loop (many calls, one evaluation).
    Q_INVOKABLE void schedule();
    // Evaluates now.
    void evaluate();

    const std::optional<StatusItemContent>& content() const { return m_content; }
    int evaluationCount() const { return m_evaluations; }
    int appearanceChanges() const { return m_appearanceChanges; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rewatch(const QList<QObject*>& objects);

    StatusItem& m_item;
    ContentSource m_source;
    WatchedObjects m_watched;
    bool m_scheduled = false;
    std::optional<StatusItemContent> m_content;
    StatusItemIcon::Ink m_panelInk;
    StatusItemIcon::Ink m_ink;
    int m_evaluations = 0;
    int m_appearanceChanges = 0;
    QList<QPointer<QObject>> m_watchedObjects;
    QList<QMetaObject::Connection> m_connections;
};

} // namespace pelorin
