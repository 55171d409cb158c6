/*
 * Shows the app as a status-notifier item on the bus. The constructor exports the item and its
 * menu, claims the bus name and registers with the watcher; host clicks and menu choices then come
 * out as StatusItem signals. In the other direction, setAppearance stores the new state, which the
 * adaptor reads back for property requests, and announces the parts that differ. m_exported
 * records whether the whole export succeeded and gates both registration and PropertiesChanged.
 */
#include "platform/linux/StatusNotifierItem.h"

#include "platform/linux/DBusMenuExporter.h"
#include "platform/linux/StatusNotifierItemAdaptor.h"
#include "platform/linux/StatusNotifierReplyBackPressure.h"

#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusPendingCall>
#include <QDBusServiceWatcher>
#include <QEvent>
#include <unistd.h>

namespace pelorin {

namespace {

// Ids given to the menu exporter and handed back by its triggered signal. They start at 1 because
// the menu protocol keeps 0 for the root.
enum MenuID
{
    openID = 1,
    settingsID = 2,
    separatorID = 3,
    quitID = 4,
};

} // namespace

void StatusNotifierItem::registerTypes()
{
    // A function-local static runs its initializer once, so later items skip the registration.
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierImage>();
        qDBusRegisterMetaType<StatusNotifierImageList>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    Q_UNUSED(registered);
}

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QString appID, QObject* parent)
    : StatusItem(parent), m_connection(std::move(connection)), m_appID(std::move(appID)),
      m_serviceName(QStringLiteral("org.kde.StatusNotifierItem-%1-1").arg(::getpid()))
{
    registerTypes();
    // Made before the object goes on the bus, because event() uses it for each queued call.
    m_replies = std::make_unique<StatusNotifierReplyBackPressure>(m_connection);
    m_adaptor = new StatusNotifierItemAdaptor(this);
    m_menu = new DBusMenuExporter(
        m_connection, {{openID, openTitle()}, {settingsID, settingsTitle()}, {separatorID, {}}, {quitID, quitTitle()}},
        this);
    connect(m_menu, &DBusMenuExporter::triggered, this, [this](int id) {
        switch (id) {
        case openID:
            Q_EMIT openRequested();
            break;
        case settingsID:
            Q_EMIT settingsRequested();
            break;
        case quitID:
            Q_EMIT quitRequested();
            break;
        default:
            break;
        }
    });

    // The name comes last, so a client that sees it finds both objects; if either export fails, &&
    // stops before the name is claimed.
    m_exported = m_connection.registerObject(QString::fromLatin1(itemPath), this) && m_menu->isExported() &&
                 m_connection.registerService(m_serviceName);

    // A watcher that starts later, or restarts, knows nothing of the item: register again each time.
    m_watcher = new QDBusServiceWatcher(QString::fromLatin1(watcherService), m_connection,
                                        QDBusServiceWatcher::WatchForRegistration, this);
    // This reports only watchers that appear from now on; the direct call below covers one that is
    // already running.
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, &StatusNotifierItem::registerWithWatcher);
    registerWithWatcher();
}

StatusNotifierItem::~StatusNotifierItem()
{
    // The name is given up only if it was claimed. The object is unregistered either way, since
    // its own export may have worked while the menu's or the name's failed.
    if (m_exported) {
        m_connection.unregisterService(m_serviceName);
    }
    m_connection.unregisterObject(QString::fromLatin1(itemPath));
}

void StatusNotifierItem::registerWithWatcher()
{
    if (!m_exported) {
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath), QString::fromLatin1(watcherService),
        QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    // Without a watcher the call fails instead of starting one. The reply is not examined, as
    // serviceRegistered brings another attempt when a watcher appears.
    call.setAutoStartService(false);
    // Never block: the watcher may live on this very thread (tests) or be slow to answer.
    m_connection.asyncCall(call);
    ++m_registrations;
}

StatusNotifierToolTip StatusNotifierItem::toolTip() const
{
    // The first two fields, for the tooltip's own icon, stay empty.
    return StatusNotifierToolTip{{}, {}, QStringLiteral("Pelorin"), escapedDescription()};
}

QString StatusNotifierItem::escapedDescription() const
{
    // Hosts may read the description as markup; project names must never be.
    return m_appearance.accessibleDescription.toHtmlEscaped();
}

void StatusNotifierItem::setAppearance(const Appearance& appearance)
{
    if (appearance == m_appearance) {
        return;
    }
    // The new state is stored before anything is announced, so toolTip() below and hosts that read
    // properties in response get the new values. If only the label changes, XAyatanaNewLabel and a
    // PropertiesChanged with that single entry go out, and the icons are not converted again.
    const Appearance previous = std::exchange(m_appearance, appearance);
    QVariantMap changed;
    if (appearance.icons != previous.icons) {
        m_icons.clear();
        for (const QImage& image : appearance.icons) {
            m_icons.append(StatusNotifierImage::fromImage(image));
        }
        changed.insert(QStringLiteral("IconPixmap"), QVariant::fromValue(m_icons));
        Q_EMIT m_adaptor->NewIcon();
    }
    if (appearance.accessibleDescription != previous.accessibleDescription) {
        changed.insert(QStringLiteral("ToolTip"), QVariant::fromValue(toolTip()));
        // Sent as plain text, unlike the escaped tooltip, to match what the adaptor's property
        // returns.
        changed.insert(QStringLiteral("IconAccessibleDesc"), appearance.accessibleDescription);
        Q_EMIT m_adaptor->NewToolTip();
    }
    if (appearance.label != previous.label) {
        changed.insert(QStringLiteral("XAyatanaLabel"), appearance.label);
        Q_EMIT m_adaptor->XAyatanaNewLabel(appearance.label, QString());
    }
    emitPropertiesChanged(changed);
}

void StatusNotifierItem::emitPropertiesChanged(const QVariantMap& changed)
{
    if (changed.isEmpty() || !m_exported) {
        return;
    }
    QDBusMessage signal =
        QDBusMessage::createSignal(QString::fromLatin1(itemPath), QStringLiteral("org.freedesktop.DBus.Properties"),
                                   QStringLiteral("PropertiesChanged"));
    // The last argument lists properties changed without a value; it is empty because each new
    // value is in the map.
    signal << QString::fromLatin1(itemInterface) << changed << QStringList();
    m_connection.send(signal);
}

bool StatusNotifierItem::event(QEvent* event)
{
    // The base class runs the queued call, so answered() is told only after the call has finished.
    const bool handled = StatusItem::event(event);
    if (event->type() == QEvent::MetaCall) {
        m_replies->answered();
    }
    return handled;
}

// Only the exact pair (0, 0) loses its position: (0, 12) is still passed on as a point.
void StatusNotifierItem::activate(int x, int y)
{
    // Hosts send (0, 0) when they know no position. The popover places itself from device pixels
    // (it knows the screens' scale), so the point goes on as it came.
    Q_EMIT activated(x == 0 && y == 0 ? std::nullopt : std::optional(QPoint(x, y)), std::nullopt);
}

} // namespace pelorin
