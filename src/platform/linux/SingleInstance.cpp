#include "platform/SingleInstance.h"

#include "platform/linux/SingleInstanceAdaptor.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

namespace pelorin {

namespace {

// The app id as an object path: "app.pelorin.helper" → "/app/pelorin/helper".
QString objectPath(const QString& appID)
{
    QString path = QLatin1Char('/') + appID;
    path.replace(QLatin1Char('.'), QLatin1Char('/')).replace(QLatin1Char('-'), QLatin1Char('_'));
    return path;
}

class BusSingleInstance final : public SingleInstance
{
public:
    BusSingleInstance(QDBusConnection connection, QString appID)
        : m_connection(std::move(connection)), m_appID(std::move(appID))
    {
        new SingleInstanceAdaptor(this);
        m_connection.registerObject(objectPath(m_appID), this);
    }
    ~BusSingleInstance() override
    {
        m_connection.unregisterService(m_appID);
        m_connection.unregisterObject(objectPath(m_appID));
    }

    // Asks the bus for the name without queueing behind its owner.
    static bool claimName(QDBusConnection& connection, const QString& appID)
    {
        const auto reply = connection.interface()->registerService(appID, QDBusConnectionInterface::DontQueueService,
                                                                   QDBusConnectionInterface::DontAllowReplacement);
        return reply.isValid() && reply.value() == QDBusConnectionInterface::ServiceRegistered;
    }

private:
    QDBusConnection m_connection;
    QString m_appID;
};

// A copy with nothing to claim on (no session bus): it runs alone and is never asked anything.
class UnclaimedInstance final : public SingleInstance
{};

} // namespace

SingleInstance::~SingleInstance() = default;

SingleInstanceAdaptor::SingleInstanceAdaptor(SingleInstance* instance)
    : QDBusAbstractAdaptor(instance), m_instance(instance)
{}

void SingleInstanceAdaptor::Activate(const QVariantMap&)
{
    Q_EMIT m_instance->activationRequested();
}

void SingleInstanceAdaptor::Open(const QStringList&, const QVariantMap&)
{
    Q_EMIT m_instance->activationRequested();
}

void SingleInstanceAdaptor::ActivateAction(const QString&, const QVariantList&, const QVariantMap&) {}

std::pair<SingleInstance::Outcome, std::unique_ptr<SingleInstance>> SingleInstance::claim(const QString& appID)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface()) {
        return {Outcome::primary, std::make_unique<UnclaimedInstance>()};
    }
    // The object goes on the bus before the name, so a launch that sees the name finds the object.
    auto instance = std::make_unique<BusSingleInstance>(bus, appID);
    if (BusSingleInstance::claimName(bus, appID)) {
        return {Outcome::primary, std::move(instance)};
    }
    instance.reset();

    QDBusMessage call = QDBusMessage::createMethodCall(
        appID, objectPath(appID), QStringLiteral("org.freedesktop.Application"), QStringLiteral("Activate"));
    call << QVariantMap();
    call.setAutoStartService(false);
    bus.call(call, QDBus::Block, 5000);
    return {Outcome::secondary, nullptr};
}

} // namespace pelorin
