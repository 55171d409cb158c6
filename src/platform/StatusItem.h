#pragma once

#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QString>
#include <memory>
#include <optional>

namespace pelorin {

// The app's item in the desktop's panel: a picture, a text beside it where the panel shows one, a
// spoken description (also its tooltip) and a small menu. Main thread only.
class StatusItem : public QObject
{
    Q_OBJECT

public:
    struct Appearance
    {
        // Square pictures at several sizes; the panel picks the one that fits.
        QList<QImage> icons;
        // Shown beside the picture by panels that show text.
        QString label;
        // Plain text; made safe for panels that read markup.
        QString accessibleDescription;

        bool operator==(const Appearance&) const = default;
    };

    // Which kind of panel shows the item now.
    enum class Form
    {
        none,           // no panel: the app keeps running and waits for one
        statusNotifier, // the item is registered with a status-notifier host
        trayIcon,       // the older embedded tray
    };
    Q_ENUM(Form)

    explicit StatusItem(QObject* parent = nullptr) : QObject(parent) {}

    virtual void setAppearance(const Appearance& appearance) = 0;
    virtual const Appearance& appearance() const = 0;
    virtual Form form() const = 0;

    // The platform's item for the app `appID`: it follows the panels as they come and go.
    static std::unique_ptr<StatusItem> createSystem(const QString& appID);

    // The menu's entries.
    static QString openTitle() { return QStringLiteral("Open Pelorin"); }
    static QString settingsTitle() { return QStringLiteral("Settings\u2026"); }
    static QString quitTitle() { return QStringLiteral("Quit Pelorin"); }

Q_SIGNALS:
    // The item was clicked. `anchorNativePixels` is where, in device pixels, when the panel told a
    // point; `iconGeometry` is the icon's place on the screen (device-independent), when known.
    void activated(std::optional<QPoint> anchorNativePixels, std::optional<QRect> iconGeometry);
    void openRequested();
    void settingsRequested();
    void quitRequested();
    void formChanged(pelorin::StatusItem::Form form);
};

} // namespace pelorin
