/*
 * Converts pictures between QImage and the form sent over D-Bus. Each pixel is one 32-bit ARGB
 * word in big-endian order, row after row with no padding, so the byte count follows from width
 * and height alone. The stream operators send the three fields as one structure.
 */
#include "platform/linux/StatusNotifierImage.h"

#include <QtEndian>

namespace pelorin {

StatusNotifierImage StatusNotifierImage::fromImage(const QImage& source)
{
    const QImage image = source.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierImage result;
    result.width = image.width();
    result.height = image.height();
    // A 22 by 22 picture takes 22 * 22 * 4 = 1936 bytes. Casting the first factor makes the whole
    // product qsizetype, not int.
    result.pixels.resize(qsizetype(image.width()) * image.height() * 4);
    uchar* out = reinterpret_cast<uchar*>(result.pixels.data());
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const quint32*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The pixel 0x80FF0000 becomes the bytes 80 FF 00 00 whatever the host's byte order.
            qToBigEndian<quint32>(line[x], out);
            out += 4;
        }
    }
    return result;
}

QImage StatusNotifierImage::toImage() const
{
    // The loops below read exactly this many bytes, so any other length gives a null image.
    if (width <= 0 || height <= 0 || pixels.size() != qsizetype(width) * height * 4) {
        return {};
    }
    QImage image(width, height, QImage::Format_ARGB32);
    const auto* in = reinterpret_cast<const uchar*>(pixels.constData());
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            line[x] = qFromBigEndian<quint32>(in);
            in += 4;
        }
    }
    return image;
}

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierImage& image)
{
    argument.beginStructure();
    argument << image.width << image.height << image.pixels;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierImage& image)
{
    argument.beginStructure();
    argument >> image.width >> image.height >> image.pixels;
    argument.endStructure();
    return argument;
}

} // namespace pelorin
