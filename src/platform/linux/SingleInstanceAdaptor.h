/*
 * Puts the application interface on a SingleInstance object: calls to Activate and Open come out
 * as its activationRequested signal. Qt builds the D-Bus methods from the slots, so their names
 * and parameter types are part of the protocol.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QStringList>
#include <QVariantMap>

namespace pelorin {

class SingleInstance;

// "org.freedesktop.Application" on the running copy: Activate brings it forward.
class SingleInstanceAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Application")

public:
    explicit SingleInstanceAdaptor(SingleInstance* instance);

public Q_SLOTS:
    void Activate(const QVariantMap& platformData);
    void Open(const QStringList& uris, const QVariantMap& platformData);
    void ActivateAction(const QString& actionName, const QVariantList& parameter, const QVariantMap& platformData);

private:
    SingleInstance* m_instance;
};

} // namespace pelorin
