#include "statusitem/StatusItemIcon.h"

#include "platform/PanelAppearance.h"
#include "statusitem/MinuteBarsImage.h"
#include "statusitem/StatusItemController.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace pelorin;
using Glyph = StatusItemContent::Glyph;

namespace {

const QColor darkPanel(0x2b, 0x2b, 0x2b);
const QColor lightPanel(0xf0, 0xf0, 0xf0);

double linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}
double luminance(const QColor& c)
{
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}
double contrast(const QColor& a, const QColor& b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QImage over(const QImage& icon, const QColor& panel)
{
    QImage result(icon.size(), QImage::Format_ARGB32);
    result.fill(panel);
    QPainter(&result).drawImage(0, 0, icon);
    return result;
}

// What a look at one picture finds, in pixels and contrast ratios.
struct Measures
{
    double glyphOnDark = 0;    // the glyph's fill against the dark panel (its median pixel)
    double outlineOnLight = 0; // the weakest pixel of the ring around the glyph against the light panel
    int tallest = 0;           // the tallest column of glyph pixels
    QSize dot;                 // the attention dot's extent (empty without one)
};

// `plain` is the picture without the attention dot, `dotted` the same with it. Glyph pixels are the
// opaque light ones; the ring is every other pixel within the outline's width of them.
Measures measure(const QImage& plain, const QImage& dotted, int outline)
{
    const int size = plain.width();
    const auto isGlyph = [&plain](int x, int y) {
        return qAlpha(plain.pixel(x, y)) == 255 && luminance(plain.pixelColor(x, y)) >= 0.18;
    };
    const QImage onDark = over(plain, darkPanel);
    const QImage onLight = over(plain, lightPanel);
    Measures result;
    QList<double> glyph;
    result.outlineOnLight = 99;
    for (int x = 0; x < size; ++x) {
        int column = 0;
        for (int y = 0; y < size; ++y) {
            if (isGlyph(x, y)) {
                ++column;
                glyph.append(contrast(onDark.pixelColor(x, y), darkPanel));
                continue;
            }
            bool nearGlyph = false;
            for (int dy = -outline; dy <= outline && !nearGlyph; ++dy) {
                for (int dx = -outline; dx <= outline && !nearGlyph; ++dx) {
                    const int xx = x + dx;
                    const int yy = y + dy;
                    nearGlyph = xx >= 0 && yy >= 0 && xx < size && yy < size && isGlyph(xx, yy);
                }
            }
            if (nearGlyph) {
                result.outlineOnLight = std::min(result.outlineOnLight, contrast(onLight.pixelColor(x, y), lightPanel));
            }
        }
        result.tallest = std::max(result.tallest, column);
    }
    if (!glyph.isEmpty()) {
        std::sort(glyph.begin(), glyph.end());
        result.glyphOnDark = glyph.at(glyph.size() / 2);
    }
    QRect dot;
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (dotted.pixel(x, y) != plain.pixel(x, y) && qAlpha(dotted.pixel(x, y)) > 0) {
                dot |= QRect(x, y, 1, 1);
            }
        }
    }
    result.dot = dot.size();
    return result;
}

struct Named
{
    const char* name;
    Glyph glyph;
    bool liveDot;
};

QList<Named> contents()
{
    // A quiet minute (0), a minute without data, the busiest minute and the minute in progress.
    const QList<std::optional<double>> minutes{4, 6, 0, 9, std::nullopt, 7, 12, 8, 5, 10, 6, 7};
    return {{"minute bars", Glyph::minuteBars(minutes), true},
            {"brand", Glyph::brand(), false},
            {"warning", Glyph::warning(), false}};
}

StatusItemContent content(const Named& named, bool needsLook)
{
    StatusItemContent result;
    result.glyph = named.glyph;
    result.showsLiveDot = named.liveDot;
    result.needsLook = needsLook;
    return result;
}

class RecordingItem final : public StatusItem
{
public:
    void setAppearance(const Appearance& appearance) override { m_shown.append(appearance); }
    const Appearance& appearance() const override { return m_shown.last(); }
    Form form() const override { return Form::statusNotifier; }

    QList<Appearance> m_shown;
};

} // namespace

TEST(StatusItemIcon, ReadsOnDarkAndLightPanelsAtEverySize)
{
    const StatusItemIcon::Ink ink = StatusItemIcon::inkFor(std::nullopt);
    ASSERT_TRUE(ink.outline);
    EXPECT_GE(contrast(ink.glyph, darkPanel), 4.5);
    EXPECT_GE(contrast(*ink.outline, lightPanel), 3.0);

    QString table = QStringLiteral("content | size | glyph vs #2b2b2b | outline vs #f0f0f0 | tallest bar | dot\n");
    for (const Named& named : contents()) {
        for (const int size : StatusItemIcon::sizes()) {
            const QImage plain = StatusItemIcon::image(content(named, false), ink, size);
            const QImage dotted = StatusItemIcon::image(content(named, true), ink, size);
            const Measures m = measure(plain, dotted, StatusItemIcon::outlineWidth(size));
            const std::string where = std::string(named.name) + " at " + std::to_string(size);
            EXPECT_GE(m.glyphOnDark, 4.5) << where;
            EXPECT_GE(m.outlineOnLight, 3.0) << where;
            if (named.glyph.is<Glyph::MinuteBars>()) {
                EXPECT_GE(m.tallest, 0.6 * size) << where;
            }
            EXPECT_GT(m.dot.width(), 0) << where;
            EXPECT_LE(m.dot.width(), size / 4.0) << where;
            EXPECT_LE(m.dot.height(), size / 4.0) << where;
            table += QStringLiteral("%1 | %2 | %3:1 | %4:1 | %5 | %6×%7\n")
                         .arg(QString::fromLatin1(named.name))
                         .arg(size)
                         .arg(m.glyphOnDark, 0, 'f', 1)
                         .arg(m.outlineOnLight, 0, 'f', 1)
                         .arg(named.glyph.is<Glyph::MinuteBars>() ? QString::number(m.tallest) : QStringLiteral("–"))
                         .arg(m.dot.width())
                         .arg(m.dot.height());
        }
    }
    // PELORIN_SCREENSHOT_DIR keeps the figures and an enlarged sheet of the pictures for a look.
    if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile file(QDir(dir).filePath(QStringLiteral("status-icon-figures.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(table.toUtf8());
        }
        // Rows: the outlined glyph on a dark and a light panel, then the panel's own text colour on each.
        const int zoom = 8;
        const int size = 22;
        const int cell = size + 4;
        const QList<std::pair<QColor, StatusItemIcon::Ink>> rows{
            {darkPanel, ink},
            {lightPanel, ink},
            {darkPanel, StatusItemIcon::inkFor(QColor(0xf2, 0xf2, 0xf2))},
            {lightPanel, StatusItemIcon::inkFor(QColor(0x23, 0x26, 0x27))}};
        QImage sheet(zoom * (6 * cell + 4), zoom * (int(rows.size()) * cell + 4), QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        for (int row = 0; row < rows.size(); ++row) {
            const auto& [panel, rowInk] = rows.at(row);
            painter.fillRect(QRect(0, zoom * row * cell, sheet.width(), zoom * (cell + 4)), panel);
            int column = 0;
            for (const Named& named : contents()) {
                for (const bool look : {false, true}) {
                    const QImage picture = over(StatusItemIcon::image(content(named, look), rowInk, size), panel);
                    painter.drawImage(
                        QPoint(zoom * (4 + column * cell), zoom * (4 + row * cell)),
                        picture.scaled(picture.size() * zoom, Qt::IgnoreAspectRatio, Qt::FastTransformation));
                    ++column;
                }
            }
        }
        painter.end();
        sheet.save(QDir(dir).filePath(QStringLiteral("status-icons-%1px-x%2.png").arg(size).arg(zoom)));
    }
}

TEST(StatusItemIcon, InThePanelsOwnTextColourWhereTheDesktopTellsIt)
{
    for (const QColor& text : {QColor(0xfc, 0xfc, 0xfc), QColor(0x23, 0x26, 0x27)}) {
        const StatusItemIcon::Ink ink = StatusItemIcon::inkFor(text);
        EXPECT_FALSE(ink.outline);
        EXPECT_EQ(ink.darkPanel, text.lightnessF() > 0.5);
        for (const Named& named : contents()) {
            const QImage picture = StatusItemIcon::image(content(named, false), ink, 22);
            int inked = 0;
            for (int y = 0; y < picture.height(); ++y) {
                for (int x = 0; x < picture.width(); ++x) {
                    const QColor pixel = picture.pixelColor(x, y);
                    if (pixel.alpha() == 255) {
                        ++inked;
                        EXPECT_EQ(pixel.rgb(), text.rgb()) << named.name;
                    }
                }
            }
            EXPECT_GT(inked, 20) << named.name;
        }
    }
}

TEST(StatusItemIcon, MinuteColumnsOnWholePixels)
{
    using MinuteBarsImage::pixelLayout;
    // Twelve minutes in the 22-pixel square's 18-pixel area: one pixel each, the live dot before them.
    const QList<std::optional<double>> minutes{0, 0.1, std::nullopt, 18, 9, 18, 1, 2, 3, 4, 5, 9};
    const auto wide = pixelLayout(minutes, true, QRect(2, 2, 18, 18), 1);
    ASSERT_TRUE(wide.liveDot);
    EXPECT_EQ(*wide.liveDot, QRect(3, 9, 3, 3));
    ASSERT_EQ(wide.bars.size(), 11);
    EXPECT_EQ(wide.bars[0].rect, QRectF(7, 19, 1, 1));  // zero: one pixel
    EXPECT_EQ(wide.bars[1].rect, QRectF(8, 18, 1, 2));  // tiny: two
    EXPECT_EQ(wide.bars[2].rect, QRectF(10, 2, 1, 18)); // the busiest: the whole height
    EXPECT_EQ(wide.bars[3].rect, QRectF(11, 11, 1, 9)); // half
    EXPECT_EQ(wide.bars.last().opacity, 0.5);           // the minute in progress
    // No room for the dot at 16 pixels: the columns keep the width.
    const auto narrow = pixelLayout(minutes, true, QRect(2, 2, 12, 12), 1);
    EXPECT_FALSE(narrow.liveDot);
    EXPECT_EQ(narrow.bars[0].rect, QRectF(2, 13, 1, 1));
    // Wider columns where the square allows: two pixels at 32.
    const auto large = pixelLayout(minutes, true, QRect(2, 2, 28, 28), 1);
    EXPECT_EQ(large.bars[2].rect.width(), 2);
    EXPECT_TRUE(large.liveDot);
}

// A panel whose colour the desktop does not tell (Xfce's, dark by default) with a light theme's
// palette: the bars must still read on it.
TEST(StatusItemIcon, OnADarkXfcePanelWithALightPalette)
{
    const QByteArray saved = qgetenv("XDG_CURRENT_DESKTOP");
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    RecordingItem item;
    test::VirtualTime time;
    {
        StatusItemController controller(
            item,
            [](const QDateTime&) {
                StatusItemContent shown;
                shown.glyph = Glyph::minuteBars({3, 5, 9, 4, 7, 8, 6, 9, 5, 7, 8, 4});
                shown.needsLook = true;
                return shown;
            },
            [] { return QList<QObject*>{}; }, time, time);
        test::drainEvents();
    }
    qputenv("XDG_CURRENT_DESKTOP", saved);
    ASSERT_EQ(item.m_shown.size(), 1);
    const QImage& icon = item.m_shown.last().icons.at(StatusItemIcon::sizes().indexOf(22));
    StatusItemContent plain;
    plain.glyph = Glyph::minuteBars({3, 5, 9, 4, 7, 8, 6, 9, 5, 7, 8, 4});
    const QImage withoutDot = StatusItemIcon::image(plain, StatusItemIcon::inkFor(std::nullopt), 22);
    const Measures m = measure(withoutDot, icon, 1);
    EXPECT_GE(m.glyphOnDark, 4.5);
    EXPECT_GE(m.tallest, 0.6 * 22);
    EXPECT_LE(m.dot.width(), 22 / 4);
}
