#pragma once

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <functional>
#include <vector>

namespace pelorin {

// Calls `changed` on every announcement of the watched objects: any NOTIFY signal of any of their
// properties (each signal once, however many properties share it), and their destruction. A
// property added to a model with a NOTIFY signal is followed with no further code.
//
// The watched objects come from a function that is asked again at each announcement, so objects that
// come and go are followed (the app model's live store, replaced per session). A destroyed object is
// dropped at once; the function is not asked then, since what it reads may be going too. It is
// called while a signal is being emitted: it should only read pointers. Pair it with OncePerTurn to
// redraw once per turn. Main thread only.
class PropertyWatcher final : public QObject
{
    Q_OBJECT

public:
    using Objects = std::function<QList<QObject*>()>;

    PropertyWatcher(Objects objects, std::function<void()> changed, QObject* parent = nullptr);
    // Watches one object for as long as it lives.
    PropertyWatcher(QObject* object, std::function<void()> changed, QObject* parent = nullptr);
    ~PropertyWatcher() override;

    // Asks for the objects again now and watches those and only those.
    void rewatch();
    QList<QObject*> watched() const;

private Q_SLOTS:
    void announced();

private:
    struct Watch
    {
        QPointer<QObject> object;
        QList<QMetaObject::Connection> connections;
    };

    void watch(QObject* object);
    void dropDestroyed(QObject* object);

    Objects m_objects;
    std::function<void()> m_changed;
    std::vector<Watch> m_watches;
};

} // namespace pelorin
