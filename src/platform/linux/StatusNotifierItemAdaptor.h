/*
 * Describes the status-notifier interface to Qt's meta-object system, from which Qt D-Bus serves
 * it: properties answer reads, slots are the methods and signals go out on the bus. Values that
 * vary come from the StatusNotifierItem, while fixed ones are returned inline here. The spelling
 * of properties, slots and signals is the protocol's, so renaming one changes what hosts see.
 */
#pragma once

#include "platform/linux/StatusNotifierImage.h"
#include "platform/linux/StatusNotifierToolTip.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>

namespace pelorin {

class StatusNotifierItem;

// "org.kde.StatusNotifierItem" on a StatusNotifierItem, with the text-beside-the-icon extension.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ empty)
    Q_PROPERTY(pelorin::StatusNotifierImageList IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ empty)
    Q_PROPERTY(pelorin::StatusNotifierImageList OverlayIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionIconName READ empty)
    Q_PROPERTY(pelorin::StatusNotifierImageList AttentionIconPixmap READ noImages)
    Q_PROPERTY(QString AttentionMovieName READ empty)
    Q_PROPERTY(QString IconThemePath READ empty)
    Q_PROPERTY(pelorin::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ empty)
    Q_PROPERTY(uint XAyatanaOrderingIndex READ orderingIndex)
    Q_PROPERTY(QString IconAccessibleDesc READ accessibleDescription)
    Q_PROPERTY(QString AttentionAccessibleDesc READ empty)

public:
    // The item becomes the QObject parent, which is how Qt finds the adaptor when the item is
    // registered, and which deletes it.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const;
    QString title() const { return QStringLiteral("Pelorin"); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    // Shared by the text properties that have nothing to say. With IconName empty, hosts take the
    // picture from IconPixmap.
    QString empty() const { return {}; }
    StatusNotifierImageList iconPixmap() const;
    StatusNotifierImageList noImages() const { return {}; }
    StatusNotifierToolTip toolTip() const;
    // False tells hosts that a primary click should call Activate; true would have them open the
    // menu instead.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const;
    QString label() const;
    uint orderingIndex() const { return 0; }
    QString accessibleDescription() const;

public Q_SLOTS:
    // Coordinates are passed on unchanged; the item decides what (0, 0) means.
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);
    void ProvideXdgActivationToken(const QString& token);

Q_SIGNALS:
    // NewIcon and NewToolTip carry no value, so a host reads the property again, while
    // XAyatanaNewLabel brings the new text with it. StatusNotifierItem emits these three from
    // setAppearance.
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    // Not owned: the item is the parent and deletes this adaptor.
    StatusNotifierItem* m_item;
};

} // namespace pelorin
