// Renders the status item's pictures at the sizes panels ask for, on a dark and a light panel whose
// text colour the desktop tells and with the outlined glyph used where it does not, each at its own
// size and enlarged, to one PNG sheet:
// status_icon_screenshots OUTPUT_DIR
#include "statusitem/StatusItemIcon.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QPainter>
#include <algorithm>
#include <cstdio>

using namespace pelorin;
using Glyph = StatusItemContent::Glyph;

namespace {

// Lays out a grid in which each band pairs one Row's content with one Panel and each column is one
// icon size. drawStatusIconSheet() first adds up the sheet's size from the same sizes, zooms and
// gaps that it later draws with, then gets each picture from StatusItemIcon::image() and paints it
// twice. It needs the QApplication that main creates first, since it draws text. A sheet that
// can't be saved ends the program from inside that function.
struct Panel
{
    QString name;
    QColor background;
    // This is all the picture learns about the panel; the background is painted separately and
    // isn't passed to StatusItemIcon::image().
    StatusItemIcon::Ink ink;
};

// Each row is repeated on every panel: four rows on five panels make 20 bands.
struct Row
{
    QString name;
    StatusItemContent content;
};

StatusItemContent shown(Glyph glyph, bool liveDot, bool needsLook)
{
    StatusItemContent content;
    content.glyph = std::move(glyph);
    content.showsLiveDot = liveDot;
    content.needsLook = needsLook;
    return content;
}

void drawStatusIconSheet(const QString& out)
{
    // A quiet minute, a minute without data and a busy one among twelve; the last is in progress.
    const QList<std::optional<double>> minutes{14, 22, 9, 0, 31, std::nullopt, 26, 40, 18, 33, 27, 12};
    const QList<Row> rows{
        {QStringLiteral("Live visitors"), shown(Glyph::minuteBars(minutes), true, true)},
        {QStringLiteral("Live, link down"), shown(Glyph::minuteBars(minutes), false, false)},
        {QStringLiteral("Brand"), shown(Glyph::brand(), false, false)},
        {QStringLiteral("Warning"), shown(Glyph::warning(), false, true)},
    };
    const QColor dark(0x2b, 0x2b, 0x2b);
    const QColor light(0xf0, 0xf0, 0xf0);
    // The ink for a desktop that gives no text colour. The same value is used on three backgrounds
    // to show how it holds up on each.
    const StatusItemIcon::Ink unknown = StatusItemIcon::inkFor(std::nullopt);
    const QList<Panel> panels{
        {QStringLiteral("#2b2b2b, text told"), dark, StatusItemIcon::inkFor(QColor(0xf2, 0xf2, 0xf2))},
        {QStringLiteral("#f0f0f0, text told"), light, StatusItemIcon::inkFor(QColor(0x23, 0x26, 0x27))},
        {QStringLiteral("unknown, on #2b2b2b"), dark, unknown},
        {QStringLiteral("unknown, on #f0f0f0"), light, unknown},
        {QStringLiteral("unknown, on #4d6380"), QColor(0x4d, 0x63, 0x80), unknown},
    };
    // The whole-number division gives zooms of 8, 5, 5, 4 and 2, so the enlarged pictures are 128,
    // 110, 120, 128 and 96 pixels. Sizes up to 64 stay within the 128 that rowHeight allows for;
    // beyond that the minimum zoom of 2 exceeds it.
    const QList<int> sizes{16, 22, 24, 32, 48};
    // Each picture also enlarged to about 128 pixels, its pixels kept square.
    const auto zoomOf = [](int size) { return std::max(2, 128 / size); };
    constexpr int labelWidth = 170;
    constexpr int headerHeight = 28;
    constexpr int pad = 10;
    int width = labelWidth;
    for (const int size : sizes) {
        // Plain picture, gap, enlarged picture, double gap. For 16 pixels that is 16 + 10 + 128 +
        // 20 = 174; all five columns and the labels make 1044.
        width += size + pad + size * zoomOf(size) + 2 * pad;
    }
    const int rowHeight = 128 + 2 * pad;
    // Height is 28 + 20 * 148 = 2988 pixels.
    QImage sheet(width, headerHeight + int(rows.size() * panels.size()) * rowHeight, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels, and the bands don't cover the header strip.
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    QFont font;
    // Pixels rather than points, so the labels fit the fixed layout at any screen resolution.
    font.setPixelSize(12);
    painter.setFont(font);
    int x = labelWidth;
    for (const int size : sizes) {
        const int zoom = zoomOf(size);
        painter.setPen(Qt::black);
        painter.drawText(QRect(x, 0, size + pad + size * zoom, headerHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("%1 px (1x and %2x)").arg(size).arg(zoom));
        // Must advance exactly as the width sum above does, and as the drawing loop below does, or
        // headings and pictures drift apart.
        x += size + pad + size * zoom + 2 * pad;
    }
    int y = headerHeight;
    for (const Row& row : rows) {
        for (const Panel& panel : panels) {
            painter.fillRect(QRect(0, y, width, rowHeight), panel.background);
            // Picks a readable label colour: #4d6380 has a lightness of about 0.4 and gets white,
            // #f0f0f0 about 0.94 and gets black.
            painter.setPen(panel.background.lightnessF() > 0.5 ? Qt::black : Qt::white);
            painter.drawText(QRect(pad, y, labelWidth - pad, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                             row.name + QStringLiteral("\n") + panel.name);
            x = labelWidth;
            for (const int size : sizes) {
                const int zoom = zoomOf(size);
                const QImage icon = StatusItemIcon::image(row.content, panel.ink, size);
                const int top = y + (rowHeight - size * zoom) / 2;
                // Centres the plain picture against the enlarged one. At 16 pixels top is y + 10
                // and the plain picture starts 56 lower, at y + 66.
                painter.drawImage(QPoint(x, top + (size * zoom - size) / 2), icon);
                // Fast transformation copies the nearest pixel instead of blending, so single
                // pixels can be judged.
                painter.drawImage(QPoint(x + size + pad, top),
                                  icon.scaled(icon.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
                x += size + pad + size * zoom + 2 * pad;
            }
            y += rowHeight;
        }
    }
    // Finishes all drawing on the sheet before it is saved.
    painter.end();
    const QString path = QDir(out).filePath(QStringLiteral("status-icon-sheet.png"));
    if (!sheet.save(path)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(path));
        // Leaves the program here, so main can return 0 without checking a result.
        std::exit(1);
    }
    std::printf("%s\n", qPrintable(path));
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/screenshots");
    QDir().mkpath(out);
    drawStatusIconSheet(out);
    return 0;
}
