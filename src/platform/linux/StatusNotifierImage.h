#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>

namespace pelorin {

// One picture as a status-notifier item sends it: width, height and ARGB32 pixels in network byte
// order (D-Bus type "(iiay)").
struct StatusNotifierImage
{
    int width = 0;
    int height = 0;
    QByteArray pixels;

    bool operator==(const StatusNotifierImage&) const = default;

    static StatusNotifierImage fromImage(const QImage& image);
    QImage toImage() const;
};

using StatusNotifierImageList = QList<StatusNotifierImage>;

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image);

} // namespace pelorin

Q_DECLARE_METATYPE(pelorin::StatusNotifierImage)
