/*
 * Exercises the Linux tray item from the outside, over a real session bus: a fake watcher plays
 * the desktop, and the item is judged by its registrations, properties, signals and replies. Most
 * tests start the watcher, create the item and then read or call it by its service name. Messages
 * travel asynchronously, so effects that no reply carries are awaited with waitUntil() before they
 * are checked. One test floods the item with calls, first while the test's own thread is blocked
 * and then from a host's connection. The last goes through the wrapper that waits for a watcher to
 * appear.
 */
#include "platform/linux/StatusNotifierItem.h"

#include "platform/linux/DBusMenuEvent.h"
#include "platform/linux/DBusMenuLayoutItem.h"
#include "platform/linux/StatusNotifierImage.h"
#include "platform/linux/StatusNotifierStatusItem.h"
#include "platform/linux/StatusNotifierToolTip.h"
#include "support/AsyncTest.h"
#include "support/FakeStatusNotifierWatcher.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVirtualObject>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

using namespace pelorin;
using pelorin::test::FakeStatusNotifierWatcher;
using pelorin::test::waitUntil;

namespace {

// A structured D-Bus value arrives as an undecoded QDBusArgument inside the variant, and >> reads
// it into T. T has to match the type that was sent, field by field.
template <class T> T fromBus(const QVariant& value)
{
    T result{};
    value.value<QDBusArgument>() >> result;
    return result;
}

QImage square(int size, QColor color)
{
    QImage image(size, size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// Two sizes, 16 before 22: the pixmap checks rely on that order. The images are painted anew on
// every call, so two equal appearances are still made of different image objects.
StatusItem::Appearance appearance(QString label, QString description, QColor color = Qt::red)
{
    return {{square(16, color), square(22, color)}, std::move(label), std::move(description)};
}

// What a misbehaving host sends at once: thousands of reads of the item's properties and a menu
// event group far larger than one read of the socket. Counts the answers as they come.
struct Burst
{
    // sent grows at once in send(), the other counters only as the event loop delivers answers.
    // The burst is over when answered equals sent; a failed call counts as answered too.
    int sent = 0;
    int answered = 0;
    int failed = 0;
    QString firstError;

    // Queues 3,001 calls without waiting for any: 3,000 GetAll and one EventGroup with 20,000
    // events. The handlers keep a pointer to this object, so it must stay in place until the last
    // answer.
    void send(QDBusConnection& host, const QString& item)
    {
        const auto call = [&](const char* path, const char* interface, const char* method,
                              const QVariantList& arguments) {
            QDBusMessage message = QDBusMessage::createMethodCall(
                item, QString::fromLatin1(path), QString::fromLatin1(interface), QString::fromLatin1(method));
            message.setArguments(arguments);
            // Two minutes for each call, because an answer at the end of such a queue comes late
            // and a short time-out would turn it into an error. The watcher is the context of its
            // own connection and deletes itself once it has reported.
            auto* watcher = new QDBusPendingCallWatcher(host.asyncCall(message, 120'000));
            QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                             [this](QDBusPendingCallWatcher* done) {
                                 ++answered;
                                 // The right side runs only for errors, so failed counts just
                                 // those and firstError keeps the first message, not the last.
                                 if (done->isError() && failed++ == 0) {
                                     firstError = done->error().message();
                                 }
                                 done->deleteLater();
                             });
            ++sent;
        };
        for (int i = 0; i < 3'000; ++i) {
            call("/StatusNotifierItem", "org.freedesktop.DBus.Properties", "GetAll",
                 {QString::fromLatin1(StatusNotifierItem::itemInterface)});
        }
        const QList<DBusMenuEvent> events(20'000, {1, QStringLiteral("hovered"), QDBusVariant(0), 0});
        call("/MenuBar", "com.canonical.dbusmenu", "EventGroup", {QVariant::fromValue(events)});
    }
};

// A service that answers "Hold" on a thread of its own, and only after it has sent the item a burst
// of calls far larger than one read of the socket: the caller's connection gets the burst first.
class BusyPeer final : public QDBusVirtualObject
{
public:
    explicit BusyPeer(QString item)
        : m_item(std::move(item)),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("busy-peer")))
    {}

    // The order matters: first no new calls get in, then the thread leaves its event loop and is
    // joined, and only then is the connection's name given up. A QThread must not be destroyed
    // while it runs.
    ~BusyPeer() override
    {
        m_connection.unregisterObject(QString::fromLatin1(path));
        m_thread.quit();
        m_thread.wait();
        QDBusConnection::disconnectFromBus(QStringLiteral("busy-peer"));
    }

    // Moved before it is registered, so the first call already finds it on the running thread.
    // False means that there is no bus connection or that the path could not be registered.
    bool start()
    {
        m_thread.start();
        moveToThread(&m_thread);
        return m_connection.isConnected() && m_connection.registerVirtualObject(QString::fromLatin1(path), this);
    }

    QDBusMessage holdCall() const
    {
        return QDBusMessage::createMethodCall(m_connection.baseService(), QString::fromLatin1(path),
                                              QStringLiteral("app.pelorin.test.BusyPeer"), QStringLiteral("Hold"));
    }

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.member() != QStringLiteral("Hold")) {
            return false;
        }
        // Sent before the reply and on the same connection: the bus keeps the order of one
        // sender's messages to one receiver, so the 2,000 events arrive ahead of the reply.
        // Nothing here waits for an answer to them.
        QDBusMessage burst = QDBusMessage::createMethodCall(
            m_item, QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("EventGroup"));
        burst << QVariant::fromValue(QList<DBusMenuEvent>(2'000, {1, QStringLiteral("hovered"), QDBusVariant(0), 0}));
        connection.send(burst);
        connection.send(message.createReply());
        return true;
    }

private:
    static constexpr const char* path = "/BusyPeer";
    QString m_item;
    QDBusConnection m_connection;
    QThread m_thread;
};

// Each test gets a fresh fake watcher that is not running yet. The test chooses when to start it:
// before the item, after it or not at all.
class StatusNotifierItemTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!QDBusConnection::sessionBus().isConnected()) {
            GTEST_SKIP() << "no session bus (run through scripts/test)";
        }
        // Comes before any test sends or decodes the structured types: QtDBus cannot marshal a
        // type that has not been registered with it.
        StatusNotifierItem::registerTypes();
    }

    FakeStatusNotifierWatcher watcher;
};

} // namespace

TEST_F(StatusNotifierItemTest, RegistersAndItsPropertiesFollowTheAppearance)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    ASSERT_TRUE(item.isExported());
    // The registration reaches the watcher as a message of its own, so the test waits for the name
    // instead of expecting it at once.
    ASSERT_TRUE(waitUntil([&] { return watcher.registeredItems().contains(item.serviceName()); }));
    EXPECT_TRUE(item.serviceName().startsWith(QStringLiteral("org.kde.StatusNotifierItem-")));

    item.setAppearance(appearance(QStringLiteral("1,234"), QStringLiteral("Pelorin, Tom & <b>Jerry</b>: 3 orders")));
    const QString service = item.serviceName();
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Category")).toString(),
              QStringLiteral("ApplicationStatus"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Id")).toString(),
              QStringLiteral("app.pelorin.helper.test"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Title")).toString(), QStringLiteral("Pelorin"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Status")).toString(), QStringLiteral("Active"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("ItemIsMenu")).toBool(), false);
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("Menu")).value<QDBusObjectPath>().path(),
              QStringLiteral("/MenuBar"));
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("XAyatanaLabel")).toString(), QStringLiteral("1,234"));
    // The description is plain text; the tooltip is escaped for hosts that read markup.
    EXPECT_EQ(watcher.itemProperty(service, QStringLiteral("IconAccessibleDesc")).toString(),
              QStringLiteral("Pelorin, Tom & <b>Jerry</b>: 3 orders"));
    const auto toolTip = fromBus<StatusNotifierToolTip>(watcher.itemProperty(service, QStringLiteral("ToolTip")));
    EXPECT_EQ(toolTip.description, QStringLiteral("Pelorin, Tom &amp; &lt;b&gt;Jerry&lt;/b&gt;: 3 orders"));

    // ARGB32 in network byte order: an opaque red pixel is FF FF 00 00 on the wire.
    const auto pixmaps = fromBus<StatusNotifierImageList>(watcher.itemProperty(service, QStringLiteral("IconPixmap")));
    ASSERT_EQ(pixmaps.size(), 2);
    EXPECT_EQ(pixmaps[0].width, 16);
    EXPECT_EQ(pixmaps[1].height, 22);
    ASSERT_EQ(pixmaps[0].pixels.size(), 16 * 16 * 4);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end.
    EXPECT_EQ(pixmaps[0].pixels.left(4), QByteArray("\xFF\xFF\x00\x00", 4));

    // Qt's hosts ignore what they cannot introspect: the interface and its types are there.
    const QString xml = watcher.introspect(service, QStringLiteral("/StatusNotifierItem"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<interface name=\"org.kde.StatusNotifierItem\">")));
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"IconPixmap\" type=\"a(iiay)\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("name=\"ToolTip\" type=\"(sa(iiay)ss)\"")));
    EXPECT_TRUE(xml.contains(QStringLiteral("XAyatanaNewLabel")));
}

TEST_F(StatusNotifierItemTest, SignalsOnlyWhatChanged)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    ASSERT_TRUE(waitUntil([&] { return !watcher.registeredItems().isEmpty(); }));

    item.setAppearance(appearance(QStringLiteral("12"), QStringLiteral("Pelorin, 12 visitors online")));
    // PropertiesChanged comes last in an update, as the full log at the end of this test shows, so
    // the other signals can be counted once it is there.
    ASSERT_TRUE(waitUntil([&] { return watcher.signalLog().count(QStringLiteral("PropertiesChanged")) == 1; }));
    EXPECT_EQ(watcher.signalLog().count(QStringLiteral("NewIcon")), 1);
    EXPECT_EQ(watcher.signalLog().count(QStringLiteral("NewToolTip")), 1);
    EXPECT_EQ(watcher.signalLog().count(QStringLiteral("XAyatanaNewLabel")), 1);

    // The same appearance again sends nothing; a new label alone sends only the label's signals.
    watcher.clearSignalLog();
    // Same text and colour but new QImage objects: this stays silent only if images are compared
    // by content.
    item.setAppearance(appearance(QStringLiteral("12"), QStringLiteral("Pelorin, 12 visitors online")));
    item.setAppearance(appearance(QStringLiteral("13"), QStringLiteral("Pelorin, 12 visitors online")));
    ASSERT_TRUE(waitUntil([&] { return watcher.signalLog().contains(QStringLiteral("PropertiesChanged")); }));
    // A round trip after the signals: anything sent before it has arrived.
    EXPECT_EQ(watcher.itemProperty(item.serviceName(), QStringLiteral("XAyatanaLabel")).toString(),
              QStringLiteral("13"));
    EXPECT_EQ(watcher.signalLog(),
              (QStringList{QStringLiteral("XAyatanaNewLabel"), QStringLiteral("PropertiesChanged")}));
}

TEST_F(StatusNotifierItemTest, RegistersAgainWhenTheWatcherComesOrReturns)
{
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    ASSERT_TRUE(item.isExported());

    ASSERT_TRUE(watcher.start()); // after the item
    // registrations() is a history that outlives stop(), so the restart shows as a second entry.
    // The item is the same object throughout and must come back under the same service name.
    ASSERT_TRUE(waitUntil([&] { return watcher.registrations().size() == 1; }));
    watcher.stop();
    ASSERT_TRUE(watcher.start()); // a restart
    ASSERT_TRUE(waitUntil([&] { return watcher.registrations().size() == 2; }));
    EXPECT_EQ(watcher.registrations(), (QStringList{item.serviceName(), item.serviceName()}));
}

TEST_F(StatusNotifierItemTest, MenuOffersOpenSettingsAndQuit)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    QSignalSpy open(&item, &StatusItem::openRequested);
    QSignalSpy settings(&item, &StatusItem::settingsRequested);
    QSignalSpy quit(&item, &StatusItem::quitRequested);

    // Asks for the layout below root 0, at any depth (-1) and with all properties (the empty
    // list). The reply holds a revision and then the layout, hence index 1 further down.
    const QDBusMessage reply =
        watcher.callItem(item.serviceName(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                         QStringLiteral("GetLayout"), {0, -1, QStringList()});
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
    ASSERT_EQ(reply.arguments().size(), 2);
    const auto root = fromBus<DBusMenuLayoutItem>(reply.arguments().at(1));
    QStringList labels;
    int quitID = -1;
    for (const auto& child : root.children) {
        const QString label = child.properties.value(QStringLiteral("label")).toString();
        // A separator has no label, so its type stands in for it and its place in the order is
        // checked too.
        labels.append(label.isEmpty() ? child.properties.value(QStringLiteral("type")).toString() : label);
        if (label == QStringLiteral("Quit Pelorin")) {
            quitID = child.id;
        }
    }
    EXPECT_EQ(labels, (QStringList{QStringLiteral("Open Pelorin"), QStringLiteral("Settings\u2026"),
                                   QStringLiteral("separator"), QStringLiteral("Quit Pelorin")}));

    // The argument types are part of the call: 0u because the timestamp is unsigned, and a
    // QDBusVariant inside the QVariant because the event's data travels as a variant and not as a
    // bare number.
    watcher.callItem(item.serviceName(), QStringLiteral("/MenuBar"), QStringLiteral("com.canonical.dbusmenu"),
                     QStringLiteral("Event"),
                     {quitID, QStringLiteral("clicked"), QVariant::fromValue(QDBusVariant(0)), 0u});
    ASSERT_TRUE(waitUntil([&] { return quit.size() == 1; }));
    EXPECT_EQ(open.size(), 0);
    EXPECT_EQ(settings.size(), 0);
}

TEST_F(StatusNotifierItemTest, MenuPropertiesAnswerAndUnknownOnesFailAtOnce)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    const auto getProperty = [&](int id, const QString& name) {
        return watcher.callItem(item.serviceName(), QStringLiteral("/MenuBar"),
                                QStringLiteral("com.canonical.dbusmenu"), QStringLiteral("GetProperty"), {id, name});
    };

    const QDBusMessage label = getProperty(1, QStringLiteral("label"));
    ASSERT_EQ(label.type(), QDBusMessage::ReplyMessage) << label.errorMessage().toStdString();
    // The reply carries a variant, so the string sits inside a QDBusVariant and has to be
    // unwrapped first.
    EXPECT_EQ(label.arguments().value(0).value<QDBusVariant>().variant().toString(), QStringLiteral("Open Pelorin"));

    // An error reply, not silence until the caller's time-out (that would be NoReply).
    const struct
    {
        int id;
        const char* name;
    } unknown[] = {{999, "label"}, {1, "no-such"}, {3, "label"}, {-1, "type"}};
    for (const auto& [id, name] : unknown) {
        const QDBusMessage reply = getProperty(id, QString::fromLatin1(name));
        EXPECT_EQ(reply.type(), QDBusMessage::ErrorMessage) << id << " " << name;
        // The message type alone would not do: QtDBus reports a time-out as an error message too,
        // so only the name shows that the item itself answered.
        EXPECT_EQ(reply.errorName(), QStringLiteral("org.freedesktop.DBus.Error.InvalidArgs"))
            << id << " " << name << ": " << reply.errorMessage().toStdString();
    }

    // The method keeps its published signature: two arguments in, a variant out.
    const QString xml = watcher.introspect(item.serviceName(), QStringLiteral("/MenuBar"));
    // Cuts out just this method's part of the XML, since a count over the whole text would include
    // the arguments of other methods. indexOf() gives -1 when nothing is found, hence the
    // assertion before the result is used as a position.
    const qsizetype start = xml.indexOf(QStringLiteral("<method name=\"GetProperty\">"));
    ASSERT_GE(start, 0) << xml.toStdString();
    const QString method = xml.mid(start, xml.indexOf(QStringLiteral("</method>"), start) - start);
    EXPECT_EQ(method.count(QStringLiteral("<arg ")), 3) << method.toStdString();
    EXPECT_TRUE(method.contains(QStringLiteral("type=\"v\" direction=\"out\""))) << method.toStdString();
}

TEST_F(StatusNotifierItemTest, ABlockingCallWhileCallsArriveIsAnsweredAtOnceAndTheCallsInFull)
{
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    // Created after the item, whose service name the burst is addressed to. The watcher is not
    // started in this test; it only lends its connection and its calls.
    BusyPeer peer(item.serviceName());
    ASSERT_TRUE(peer.start());

    // As a desktop service that the toolkit calls and waits for while a host floods the item: every
    // answer comes in behind a burst of calls for this thread, and the item's connection must go on
    // reading meanwhile. Each answer takes milliseconds; the bound, a second each on average, is far
    // above that even on a busy machine.
    constexpr int rounds = 5;
    qint64 waited = 0;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer elapsed;
        elapsed.start();
        // QDBus::Block runs no event loop, so the calls meant for this thread stay queued until
        // the reply is in. The item's connection has to read past the whole burst to find that
        // reply.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(peer.holdCall(), QDBus::Block, 60'000);
        waited += elapsed.elapsed();
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
        // The thread catches up before the next round: this reply is read behind the burst.
        const QDBusMessage id =
            watcher.callItem(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                             QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                             {QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Id")});
        ASSERT_EQ(id.type(), QDBusMessage::ReplyMessage) << id.errorMessage().toStdString();
    }
    // The sum of five rounds against 5,000 ms: one slow round passes as long as the average stays
    // below a second.
    EXPECT_LT(waited, rounds * 1'000) << "the blocking calls took " << waited << " ms";

    // Now the thread is free to run its event loop, and every queued call has to be answered
    // without an error, however long the queue is.
    Burst burst;
    QDBusConnection host = watcher.connection();
    burst.send(host, item.serviceName());
    ASSERT_TRUE(waitUntil([&] { return burst.answered == burst.sent; }, 120'000))
        << burst.answered << " of " << burst.sent << " answered";
    EXPECT_EQ(burst.failed, 0) << burst.firstError.toStdString();
}

TEST_F(StatusNotifierItemTest, ActivateGivesTheClickInDevicePixels)
{
    ASSERT_TRUE(watcher.start());
    StatusNotifierItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"));
    QSignalSpy activated(&item, &StatusItem::activated);

    watcher.callItem(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {200, 10});
    watcher.callItem(item.serviceName(), QStringLiteral("/StatusNotifierItem"),
                     QStringLiteral("org.kde.StatusNotifierItem"), QStringLiteral("Activate"), {0, 0});
    // Both clicks are awaited: (0, 0) still counts as an activation and only loses its position.
    ASSERT_TRUE(waitUntil([&] { return activated.size() == 2; }));
    EXPECT_EQ(activated.at(0).at(0).value<std::optional<QPoint>>(), std::optional(QPoint(200, 10)));
    // (0, 0) is the hosts' "no position".
    EXPECT_EQ(activated.at(1).at(0).value<std::optional<QPoint>>(), std::nullopt);
    // Activate carries just x and y, so there is no rectangle to pass on.
    EXPECT_EQ(activated.at(0).at(1).value<std::optional<QRect>>(), std::nullopt);
}

TEST_F(StatusNotifierItemTest, WaitsWithoutATrayAndTakesTheWatcherWhenItComes)
{
    StatusNotifierStatusItem item(QDBusConnection::sessionBus(), QStringLiteral("app.pelorin.helper.test"), false);
    EXPECT_EQ(item.form(), StatusItem::Form::none);
    // There is no tray item yet that could show this. It has to be kept and handed to the one that
    // is made when the watcher appears.
    item.setAppearance(appearance(QStringLiteral("7"), QStringLiteral("Pelorin, 7 visitors online")));

    ASSERT_TRUE(watcher.start());
    ASSERT_TRUE(waitUntil([&] { return item.form() == StatusItem::Form::statusNotifier; }));
    // The bus knows the inner item by its service name, so the checks need the object behind the
    // wrapper. A failed cast gives null and ends the test before it is used.
    auto* inner = qobject_cast<StatusNotifierItem*>(item.current());
    ASSERT_TRUE(inner);
    ASSERT_TRUE(waitUntil([&] { return watcher.registeredItems().contains(inner->serviceName()); }));
    // What was set while waiting is shown at once.
    EXPECT_EQ(watcher.itemProperty(inner->serviceName(), QStringLiteral("XAyatanaLabel")).toString(),
              QStringLiteral("7"));
}
