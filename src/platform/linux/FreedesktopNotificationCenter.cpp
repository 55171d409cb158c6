#include "core/BuildConfig.h"
#include "platform/NotificationCenter.h"

#include <QCoroDBusPendingCall>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QVariantMap>
#include <map>
#include <optional>

// The pixels of the app's icon as the "image-data" hint carries them: an unpackaged copy has no
// installed desktop file or icon for the service to find by name.
struct NotificationImageData
{
    int width = 0;
    int height = 0;
    int rowStride = 0;
    bool hasAlpha = true;
    int bitsPerSample = 8;
    int channels = 4;
    QByteArray pixels;
};
Q_DECLARE_METATYPE(NotificationImageData)

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImageData& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.rowStride << image.hasAlpha << image.bitsPerSample
             << image.channels << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImageData& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.rowStride >> image.hasAlpha >> image.bitsPerSample >>
        image.channels >> image.pixels;
    argument.endStructure();
    return argument;
}

namespace pelorin {

namespace {

const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

// A hung service must never hold a caller for long.
constexpr int callTimeoutMilliseconds = 4000;
// Posted notifications remembered for their answers; the oldest are forgotten beyond this.
constexpr int rememberedLimit = 256;

// The freedesktop.org notification service on the session bus. Everything a notification carries
// besides its texts (user info, category) stays in this process, keyed by the id the service gave
// it; an answer counts only when it comes from the service that gave that id.
class FreedesktopNotificationCenter final : public NotificationCenter
{
    Q_OBJECT

public:
    explicit FreedesktopNotificationCenter(const Clock& clock)
        : m_clock(clock), m_bus(QDBusConnection::sessionBus()),
          m_watcher(service, m_bus, QDBusServiceWatcher::WatchForOwnerChange)
    {
        qDBusRegisterMetaType<NotificationImageData>();
        connect(&m_watcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
                &FreedesktopNotificationCenter::ownerChanged);
        // No sender in the match: every sender's signals arrive and are checked against the owner.
        m_bus.connect(QString(), objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                      SLOT(actionInvoked(uint, QString, QDBusMessage)));
        m_bus.connect(QString(), objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                      SLOT(notificationClosed(uint, uint, QDBusMessage)));
    }

    void setCategories(const QList<NotificationCategory>& categories) override { m_categories = categories; }

    QCoro::Task<Posting> add(NotificationRequest request) override { return post(this, std::move(request)); }

    QCoro::Task<bool> requestAuthorization() override { return askCapabilities(this); }

    QString serviceName() const override { return service; }

private Q_SLOTS:
    void actionInvoked(uint id, const QString& actionKey, const QDBusMessage& message)
    {
        forgetExpired();
        const auto found = m_posted.find(id);
        if (found == m_posted.end() || found->second.owner != message.service() ||
            !found->second.actionKeys.contains(actionKey)) {
            return;
        }
        const NotificationRequest& request = found->second.request;
        Q_EMIT didReceiveResponse(
            NotificationResponse{actionKey, request.identifier, request.category, request.userInfo});
    }

    void notificationClosed(uint id, uint /*reason*/, const QDBusMessage& message)
    {
        const auto found = m_posted.find(id);
        if (found == m_posted.end() || found->second.owner != message.service()) {
            return;
        }
        if (!found->second.closedAt) {
            found->second.closedAt = m_clock.nowMilliseconds();
        }
        if (m_shown.value(found->second.request.identifier) == id) {
            m_shown.remove(found->second.request.identifier);
        }
    }

private:
    struct Capabilities
    {
        QString owner;
        bool actions = false;
        bool bodyMarkup = false;
    };

    struct Posted
    {
        QString owner;
        NotificationRequest request;
        QStringList actionKeys;
        quint64 sequence = 0;
        std::optional<qint64> closedAt;
    };

    // A new owner (a restarted service, or none) reuses ids: nothing posted before counts any more.
    void ownerChanged(const QString& /*name*/, const QString& /*oldOwner*/, const QString& newOwner)
    {
        // A late report of the owner already in use changes nothing.
        if (m_capabilities && m_capabilities->owner == newOwner) {
            return;
        }
        ++m_generation;
        m_capabilities.reset();
        m_posted.clear();
        m_shown.clear();
    }

    void forgetExpired()
    {
        const qint64 now = m_clock.nowMilliseconds();
        for (auto it = m_posted.begin(); it != m_posted.end();) {
            if (it->second.closedAt && now - *it->second.closedAt > closedGraceMilliseconds) {
                it = m_posted.erase(it);
            } else {
                ++it;
            }
        }
        while (static_cast<int>(m_posted.size()) > rememberedLimit) {
            auto oldest = m_posted.begin();
            for (auto it = m_posted.begin(); it != m_posted.end(); ++it) {
                if (it->second.sequence < oldest->second.sequence) {
                    oldest = it;
                }
            }
            if (m_shown.value(oldest->second.request.identifier) == oldest->first) {
                m_shown.remove(oldest->second.request.identifier);
            }
            m_posted.erase(oldest);
        }
    }

    // The keys and labels sent as the notification's actions: the click, then its category's buttons.
    QStringList actionsFor(const QString& category) const
    {
        QStringList actions{defaultActionIdentifier, QString()};
        for (const NotificationCategory& known : m_categories) {
            if (known.identifier != category) {
                continue;
            }
            for (const NotificationCategory::Action& action : known.actions) {
                actions << action.identifier << action.title;
            }
            break;
        }
        return actions;
    }

    static std::optional<NotificationImageData> appIcon()
    {
        const QIcon icon = QGuiApplication::windowIcon();
        if (icon.isNull()) {
            return std::nullopt;
        }
        const QImage image = icon.pixmap(QSize(64, 64)).toImage().convertToFormat(QImage::Format_RGBA8888);
        if (image.isNull()) {
            return std::nullopt;
        }
        return NotificationImageData{image.width(),
                                     image.height(),
                                     int(image.bytesPerLine()),
                                     true,
                                     8,
                                     4,
                                     QByteArray(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes())};
    }

    QDBusMessage methodCall(const QString& method) const
    {
        return QDBusMessage::createMethodCall(service, objectPath, interfaceName, method);
    }

    // What a failed call is logged as: the method and the error's name (a timeout is NoReply), or
    // that its answer had another shape. The error's text is the service's own and stays out.
    static QString failureOf(const QString& method, const QDBusMessage& reply)
    {
        if (reply.type() == QDBusMessage::ErrorMessage) {
            return method + QStringLiteral(" answered ") + reply.errorName();
        }
        return method + QStringLiteral(" answered with a reply of type \"") + reply.signature() + QLatin1Char('"');
    }

    static QCoro::Task<bool> askCapabilities(QPointer<FreedesktopNotificationCenter> self)
    {
        QCoro::Task<QString> reading = readCapabilities(self);
        const QString failure = co_await reading;
        co_return failure.isEmpty();
    }

    // Reads the capabilities of the running service (starting it when the bus can); empty when it
    // answered, else why not.
    static QCoro::Task<QString> readCapabilities(QPointer<FreedesktopNotificationCenter> self)
    {
        if (!self) {
            co_return closed();
        }
        if (!self->m_bus.isConnected()) {
            co_return noBus();
        }
        const quint64 generation = self->m_generation;
        const QString method = QStringLiteral("GetCapabilities");
        const QDBusPendingCall call = self->m_bus.asyncCall(self->methodCall(method), callTimeoutMilliseconds);
        const QDBusMessage reply = co_await call;
        if (!self) {
            co_return closed();
        }
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 1 ||
            !reply.arguments().constFirst().canConvert<QStringList>()) {
            co_return failureOf(method, reply);
        }
        if (generation == self->m_generation) {
            const QStringList names = reply.arguments().constFirst().toStringList();
            self->m_capabilities = Capabilities{reply.service(), names.contains(QStringLiteral("actions")),
                                                names.contains(QStringLiteral("body-markup"))};
        }
        co_return QString();
    }

    static QString closed() { return QStringLiteral("the notification center closed"); }
    static QString noBus() { return QStringLiteral("no session bus"); }
    // Ids and capabilities of an owner that has gone mean nothing now.
    static QString ownerChangedFailure() { return QStringLiteral("the service's owner changed during the call"); }

    static QCoro::Task<Posting> post(QPointer<FreedesktopNotificationCenter> self, NotificationRequest request)
    {
        if (!self) {
            co_return Posting{closed()};
        }
        if (!self->m_bus.isConnected()) {
            co_return Posting{noBus()};
        }
        if (!self->m_capabilities) {
            QCoro::Task<QString> reading = readCapabilities(self);
            const QString failure = co_await reading;
            if (!failure.isEmpty()) {
                co_return Posting{failure};
            }
            if (!self) {
                co_return Posting{closed()};
            }
            if (!self->m_capabilities) {
                co_return Posting{ownerChangedFailure()};
            }
        }
        const Capabilities capabilities = *self->m_capabilities;
        const quint64 generation = self->m_generation;

        const QStringList actions = capabilities.actions ? self->actionsFor(request.category) : QStringList();
        const uint replaces = self->m_shown.value(request.identifier, 0);
        QVariantMap hints;
        hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(build::appID));
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
        if (const std::optional<NotificationImageData> icon = appIcon()) {
            hints.insert(QStringLiteral("image-data"), QVariant::fromValue(*icon));
        }
        const QString body = capabilities.bodyMarkup ? request.body.toHtmlEscaped() : request.body;

        const QString method = QStringLiteral("Notify");
        QDBusMessage message = self->methodCall(method);
        message << QStringLiteral("Pelorin") << replaces << QString::fromUtf8(build::appID) << request.title << body
                << actions << hints << qint32(-1);
        const QDBusPendingCall call = self->m_bus.asyncCall(message, callTimeoutMilliseconds);
        const QDBusMessage reply = co_await call;
        if (!self) {
            co_return Posting{closed()};
        }
        bool valid = false;
        const uint id = reply.type() == QDBusMessage::ReplyMessage && reply.arguments().size() == 1
                            ? reply.arguments().constFirst().toUInt(&valid)
                            : 0;
        if (!valid) {
            co_return Posting{failureOf(method, reply)};
        }
        if (id == 0) {
            co_return Posting{QStringLiteral("Notify answered id 0")};
        }
        // An answer from a service that has since gone names an id that means nothing now.
        if (generation != self->m_generation || reply.service() != capabilities.owner) {
            co_return Posting{ownerChangedFailure()};
        }
        if (replaces != 0 && replaces != id) {
            self->m_posted.erase(replaces);
        }
        QStringList actionKeys;
        for (qsizetype i = 0; i < actions.size(); i += 2) {
            actionKeys << actions.at(i);
        }
        const QString identifier = request.identifier;
        self->m_posted[id] = Posted{reply.service(), std::move(request), actionKeys, ++self->m_sequence, {}};
        self->m_shown.insert(identifier, id);
        self->forgetExpired();
        co_return Posting{};
    }

    const Clock& m_clock;
    QDBusConnection m_bus;
    QDBusServiceWatcher m_watcher;
    QList<NotificationCategory> m_categories;
    std::optional<Capabilities> m_capabilities;
    std::map<uint, Posted> m_posted;
    // Request identifier → the service's id of the notification shown for it.
    QHash<QString, uint> m_shown;
    quint64 m_generation = 0;
    quint64 m_sequence = 0;
};

} // namespace

std::unique_ptr<NotificationCenter> NotificationCenter::createSystem(const Clock& clock)
{
    return std::make_unique<FreedesktopNotificationCenter>(clock);
}

} // namespace pelorin

#include "FreedesktopNotificationCenter.moc"
