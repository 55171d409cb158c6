/*
 * Follows a changing set of objects through one callback, keeping the connections of each object
 * in its own entry. A notify signal enters announced(), which brings the entries in line with the
 * objects function and then calls the callback. A destroyed signal enters dropDestroyed(), which
 * only removes entries before it calls. The constructor makes the first connections without
 * calling the callback.
 */
#include "core/PropertyWatcher.h"

#include <QMetaMethod>
#include <QMetaProperty>
#include <QSet>
#include <algorithm>

namespace pelorin {

PropertyWatcher::PropertyWatcher(Objects objects, std::function<void()> changed, QObject* parent)
    : QObject(parent), m_objects(std::move(objects)), m_changed(std::move(changed))
{
    rewatch();
}

// Once the object is gone the guarded pointer yields null, which rewatch() strips, so the watcher
// is left with an empty set.
PropertyWatcher::PropertyWatcher(QObject* object, std::function<void()> changed, QObject* parent)
    : PropertyWatcher([weak = QPointer<QObject>(object)] { return QList<QObject*>{weak.data()}; }, std::move(changed),
                      parent)
{}

PropertyWatcher::~PropertyWatcher()
{
    // Our own connections would go with us anyway; dropping them first keeps a watched object's
    // signal from reaching a watcher whose members are already gone.
    for (const Watch& entry : m_watches) {
        for (const auto& connection : entry.connections) {
            disconnect(connection);
        }
    }
}

void PropertyWatcher::rewatch()
{
    QList<QObject*> wanted = m_objects ? m_objects() : QList<QObject*>{};
    wanted.removeAll(nullptr);
    // Entries that stay keep their connections untouched; only the ones no longer wanted, or whose
    // object is gone, are disconnected and erased.
    std::erase_if(m_watches, [&wanted](const Watch& entry) {
        if (entry.object && wanted.contains(entry.object.data())) {
            return false;
        }
        for (const auto& connection : entry.connections) {
            disconnect(connection);
        }
        return true;
    });
    for (QObject* object : std::as_const(wanted)) {
        // This also covers an object listed twice: the second time round it finds the entry just
        // added.
        const bool watching = std::any_of(m_watches.cbegin(), m_watches.cend(),
                                          [object](const Watch& entry) { return entry.object == object; });
        if (!watching) {
            watch(object);
        }
    }
}

QList<QObject*> PropertyWatcher::watched() const
{
    QList<QObject*> objects;
    for (const Watch& entry : m_watches) {
        if (entry.object) {
            objects.append(entry.object.data());
        }
    }
    return objects;
}

void PropertyWatcher::watch(QObject* object)
{
    // The notify signals are known only at run time, so the slot must be a QMetaMethod too. It is
    // looked up by its text: renaming announced() or moving it out of the slots section still
    // compiles, but the lookup then fails.
    static const QMetaMethod slot = staticMetaObject.method(staticMetaObject.indexOfSlot("announced()"));
    Watch entry{object, {}};
    const QMetaObject* meta = object->metaObject();
    QSet<int> connected;
    for (int i = 0; i < meta->propertyCount(); ++i) {
        const QMetaProperty property = meta->property(i);
        // Two properties sharing a signal get one connection; with two, a single emission would
        // run announced() twice.
        if (property.hasNotifySignal() && !connected.contains(property.notifySignalIndex())) {
            connected.insert(property.notifySignalIndex());
            entry.connections.append(connect(object, property.notifySignal(), this, slot));
        }
    }
    entry.connections.append(connect(object, &QObject::destroyed, this, &PropertyWatcher::dropDestroyed));
    m_watches.push_back(std::move(entry));
}

void PropertyWatcher::announced()
{
    // The property that changed may be the one that leads to a watched object, so the set is
    // renewed before the callback looks at anything.
    rewatch();
    if (m_changed) {
        m_changed();
    }
}

// Nothing is disconnected here, because Qt ends the connections of a destroyed sender itself.
void PropertyWatcher::dropDestroyed(QObject* object)
{
    // Its guard may be cleared already or not yet (a widget announces its end from its own destructor).
    std::erase_if(m_watches, [object](const Watch& entry) { return !entry.object || entry.object == object; });
    if (m_changed) {
        m_changed();
    }
}

} // namespace pelorin
