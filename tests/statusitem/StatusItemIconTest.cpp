#include "statusitem/StatusItemIcon.h"

#include "platform/PanelAppearance.h"
#include "statusitem/MinuteBarsImage.h"
#include "statusitem/StatusItemController.h"
#include "support/VirtualTime.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QSet>
#include <algorithm>
#include <cmath>
#include <functional>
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

// The attention dot's pixels: the only coloured ones (the glyph, its fills and its outline are greys),
// its edges blended into what is around it included.
bool isDotPixel(QRgb pixel)
{
    return qAlpha(pixel) > 0 && QColor::fromRgba(pixel).hsvSaturation() > 80;
}

QRect dotArea(const QImage& icon)
{
    QRect dot;
    for (int y = 0; y < icon.height(); ++y) {
        for (int x = 0; x < icon.width(); ++x) {
            if (isDotPixel(icon.pixel(x, y))) {
                dot |= QRect(x, y, 1, 1);
            }
        }
    }
    return dot;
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
    result.dot = dotArea(dotted).size();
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
            const Measures m = measure(plain, dotted, StatusItemIcon::outlineWidth(named.glyph, size));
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

TEST(StatusItemIcon, MinuteBarsOnWholePixels)
{
    using MinuteBarsImage::pixelLayout;
    const QList<std::optional<double>> minutes{0, 0.1, std::nullopt, 18, 9, 18, 1, 2, 3, 4, 5, 9};
    // 22 pixels in the panel's colour: eleven one-pixel bars a pixel apart, the oldest minute left
    // out and no room for the dot.
    const auto narrow = pixelLayout(minutes, true, QRect(0, 1, 22, 20), 0);
    EXPECT_FALSE(narrow.liveDot);
    ASSERT_EQ(narrow.bars.size(), 10);                    // eleven minutes, one without data
    EXPECT_EQ(narrow.bars[0].rect, QRectF(0, 19, 1, 2));  // tiny: two
    EXPECT_EQ(narrow.bars[1].rect, QRectF(4, 1, 1, 20));  // the busiest: the whole height
    EXPECT_EQ(narrow.bars[2].rect, QRectF(6, 11, 1, 10)); // half
    EXPECT_EQ(narrow.bars.last().rect, QRectF(20, 11, 1, 10));
    EXPECT_EQ(narrow.bars.last().opacity, 0.5); // the minute in progress
    // 32: all twelve, and room for a round dot before them.
    const auto wide = pixelLayout(minutes, true, QRect(0, 1, 32, 30), 0);
    EXPECT_EQ(wide.liveDot, QRect(0, 13, 5, 5));
    EXPECT_EQ(wide.bars[0].rect, QRectF(9, 30, 1, 1)); // zero: one pixel
    // 48: two-pixel bars with one-pixel gaps, as the drawn picture has them.
    const auto large = pixelLayout(minutes, true, QRect(0, 2, 48, 44), 0);
    EXPECT_EQ(large.liveDot, QRect(0, 20, 7, 7));
    EXPECT_EQ(large.bars[0].rect, QRectF(12, 45, 2, 1));
    EXPECT_EQ(large.bars[1].rect.left(), 15);
    // Outlined at 16: eight bars a shared outline column apart, as many as without an outline; the
    // outline after the last bar falls off the square, and no dot.
    const auto outlined = pixelLayout(minutes, true, QRect(0, 1, 16, 14), 1);
    EXPECT_FALSE(outlined.liveDot);
    ASSERT_EQ(outlined.bars.size(), 8);
    EXPECT_EQ(outlined.bars[0].rect, QRectF(1, 8, 1, 6));
    EXPECT_EQ(outlined.bars[1].rect, QRectF(3, 2, 1, 12));
    EXPECT_EQ(outlined.bars[2].rect, QRectF(5, 12, 1, 2));
    EXPECT_EQ(outlined.bars.last().rect, QRectF(15, 8, 1, 6));
    // Outlined at 32: all twelve with the outline inside the square on both sides, and a dot of four.
    const auto outlinedWide = pixelLayout(minutes, true, QRect(0, 1, 32, 30), 1);
    EXPECT_EQ(outlinedWide.liveDot, QRect(1, 14, 4, 4));
    ASSERT_EQ(outlinedWide.bars.size(), 11);
    EXPECT_EQ(outlinedWide.bars[0].rect, QRectF(8, 29, 1, 1));
    EXPECT_EQ(outlinedWide.bars.last().rect, QRectF(30, 16, 1, 14));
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

namespace {

// The panels a picture is drawn for: one whose text colour the desktop tells, dark and light, and
// one it does not.
struct PanelCase
{
    const char* name;
    StatusItemIcon::Ink ink;
};

QList<PanelCase> panelCases()
{
    return {{"dark panel", StatusItemIcon::inkFor(QColor(0xf2, 0xf2, 0xf2))},
            {"light panel", StatusItemIcon::inkFor(QColor(0x23, 0x26, 0x27))},
            {"unknown panel", StatusItemIcon::inkFor(std::nullopt)}};
}

// Every size a panel may ask for, the offered ones among them.
QList<int> everySize()
{
    QList<int> result;
    for (int size = 16; size <= 48; ++size) {
        result.append(size);
    }
    return result;
}

// Whether a pixel holds bar colour: anything drawn but the outline, which parts bars as the panel does.
bool isBarColour(QRgb pixel, const StatusItemIcon::Ink& ink)
{
    return qAlpha(pixel) > 0 && !(ink.outline && pixel == ink.outline->rgba()) && !isDotPixel(pixel);
}

// Left to right, the runs of columns that hold a pixel `isBar` takes (by default bar colour): a column
// between two runs shows only the panel or the outline.
QList<std::pair<int, int>> barRuns(const QImage& icon, const StatusItemIcon::Ink& ink,
                                   const std::function<bool(QRgb)>& isBar = {})
{
    QList<std::pair<int, int>> runs;
    for (int x = 0; x < icon.width(); ++x) {
        bool bar = false;
        for (int y = 0; y < icon.height() && !bar; ++y) {
            bar = isBar ? isBar(icon.pixel(x, y)) : isBarColour(icon.pixel(x, y), ink);
        }
        if (!bar) {
            continue;
        }
        if (!runs.isEmpty() && runs.last().second == x - 1) {
            runs.last().second = x;
        } else {
            runs.append({x, x});
        }
    }
    return runs;
}

// The colours a run is filled with: what is drawn there other than the outline.
QSet<QRgb> fills(const QImage& icon, const std::pair<int, int>& run, const StatusItemIcon::Ink& ink)
{
    QSet<QRgb> result;
    for (int x = run.first; x <= run.second; ++x) {
        for (int y = 0; y < icon.height(); ++y) {
            const QRgb pixel = icon.pixel(x, y);
            if (isBarColour(pixel, ink)) {
                result.insert(pixel);
            }
        }
    }
    return result;
}

// Twelve minutes, each busier than the one before.
QList<std::optional<double>> risingMinutes()
{
    QList<std::optional<double>> minutes;
    for (int minute = 1; minute <= 12; ++minute) {
        minutes.append(minute);
    }
    return minutes;
}

StatusItemContent bars(const QList<std::optional<double>>& minutes, bool liveDot)
{
    StatusItemContent result;
    result.glyph = Glyph::minuteBars(minutes);
    result.showsLiveDot = liveDot;
    return result;
}

} // namespace

// Every bar stands apart from the next by a column without bar colour, and as many of the newest
// minutes as fit that way are drawn: one-pixel bars and gaps are the narrowest that still part, on
// a panel of unknown colour too, where the gap is the outline the two bars share.
TEST(StatusItemIcon, EveryMinuteBarStandsApartAndAsManyAsFitAreShown)
{
    const QList<std::optional<double>> minutes = risingMinutes();
    QString counts;
    for (const PanelCase& panel : panelCases()) {
        counts += QString::fromLatin1(panel.name) + QStringLiteral(":");
        for (const int size : everySize()) {
            SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(size));
            const QImage icon = StatusItemIcon::image(bars(minutes, false), panel.ink, size);
            const QList<std::pair<int, int>> runs = barRuns(icon, panel.ink);
            const int fit = std::min(12, (size + 1) / 2);
            EXPECT_EQ(runs.size(), fit);
            counts += QStringLiteral(" %1:%2").arg(size).arg(runs.size());
            if (runs.isEmpty()) {
                continue;
            }
            // The last bar is the minute in progress, in its own fill; the others in the bar colour.
            const QRgb full = panel.ink.glyph.rgba();
            for (qsizetype i = 0; i + 1 < runs.size(); ++i) {
                EXPECT_EQ(fills(icon, runs.at(i), panel.ink), QSet<QRgb>{full}) << "bar " << i;
            }
            const QSet<QRgb> last = fills(icon, runs.last(), panel.ink);
            EXPECT_EQ(last.size(), 1);
            EXPECT_FALSE(last.contains(full));

            // With the live dot the minutes stay: the dot is drawn only where there is room beside them,
            // and it is round.
            const QImage dotted = StatusItemIcon::image(bars(minutes, true), panel.ink, size);
            const QList<std::pair<int, int>> dottedRuns = barRuns(dotted, panel.ink);
            EXPECT_GE(dottedRuns.size(), fit);
            EXPECT_LE(dottedRuns.size(), fit + 1);
            if (dottedRuns.size() == fit + 1) {
                QRect dot;
                for (int x = dottedRuns.first().first; x <= dottedRuns.first().second; ++x) {
                    for (int y = 0; y < size; ++y) {
                        if (isBarColour(dotted.pixel(x, y), panel.ink)) {
                            dot |= QRect(x, y, 1, 1);
                        }
                    }
                }
                EXPECT_GE(dot.width(), 4);
                EXPECT_EQ(dot.width(), dot.height());
                EXPECT_EQ(dotted.pixel(dot.center()), full);
                for (const QPoint& corner : {dot.topLeft(), dot.topRight(), dot.bottomLeft(), dot.bottomRight()}) {
                    EXPECT_NE(dotted.pixel(corner), full);
                }
            } else if (size >= 32) {
                ADD_FAILURE() << "no live dot beside twelve bars";
            }
        }
        counts += QStringLiteral("\n");
    }
    if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile file(QDir(dir).filePath(QStringLiteral("status-icon-bar-counts.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(counts.toUtf8());
        }
    }
}

// The attention dot keeps the top-right corner, where panels show it, and the minute bars leave its
// columns to it: no pixel of the dot or of its ring lies on a bar or between two bars, a clear column
// parts it from the newest bar, and the newest minute is still drawn.
TEST(StatusItemIcon, TheAttentionDotHasColumnsOfItsOwnBesideTheBars)
{
    const QList<std::optional<double>> minutes = risingMinutes();
    QString counts;
    for (const PanelCase& panel : panelCases()) {
        counts += QString::fromLatin1(panel.name) + QStringLiteral(", attention dot on:");
        for (const int size : everySize()) {
            SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(size));
            for (const bool liveDot : {false, true}) {
                StatusItemContent content = bars(minutes, liveDot);
                // The bars' two fills (whole pixels, never blended): the full one and the newest minute's.
                const QImage plain = StatusItemIcon::image(content, panel.ink, size);
                const QList<std::pair<int, int>> plainRuns = barRuns(plain, panel.ink);
                ASSERT_FALSE(plainRuns.isEmpty());
                const QSet<QRgb> barFills =
                    fills(plain, plainRuns.last(), panel.ink) + QSet<QRgb>{panel.ink.glyph.rgba()};
                content.needsLook = true;
                const QImage icon = StatusItemIcon::image(content, panel.ink, size);
                const QRect dot = dotArea(icon);
                ASSERT_FALSE(dot.isEmpty());
                EXPECT_LE(dot.width(), size / 4.0);
                EXPECT_GE(dot.right(), size - 2);
                EXPECT_LE(dot.top(), 1);
                // The ring of the outline around it belongs to the dot too.
                const int ring = panel.ink.outline ? StatusItemIcon::outlineWidth(content.glyph, size) : 0;
                const QList<std::pair<int, int>> runs =
                    barRuns(icon, panel.ink, [&barFills](QRgb pixel) { return barFills.contains(pixel); });
                ASSERT_FALSE(runs.isEmpty());
                EXPECT_GE(dot.left() - ring, runs.last().second + 2)
                    << "dot from " << dot.left() << ", ring " << ring << ", newest bar to " << runs.last().second;
                // The newest bar, the minute in progress, is the last: in its own fill.
                EXPECT_FALSE(fills(icon, runs.last(), panel.ink).contains(panel.ink.glyph.rgba()));
                if (!liveDot) {
                    counts += QStringLiteral(" %1:%2").arg(size).arg(runs.size());
                }
            }
        }
        counts += QStringLiteral("\n");
    }
    if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
        QFile file(QDir(dir).filePath(QStringLiteral("status-icon-bar-counts-with-dot.txt")));
        if (file.open(QIODevice::WriteOnly)) {
            file.write(counts.toUtf8());
        }
    }
}

// The brand mark is drawn on whole pixels: its three parts (the beacon, the swell and the horizon)
// stay apart and whole, with the beacon just above the top of the swell.
TEST(StatusItemIcon, TheBrandMarkIsDrawnOnThePixelGrid)
{
    StatusItemContent brand;
    brand.glyph = Glyph::brand();
    for (const PanelCase& panel : panelCases()) {
        for (const int size : everySize()) {
            SCOPED_TRACE(std::string(panel.name) + " at " + std::to_string(size));
            const QImage icon = StatusItemIcon::image(brand, panel.ink, size);
            int drawn = 0;
            int partial = 0;
            QList<QPoint> fill;
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const QRgb pixel = icon.pixel(x, y);
                    drawn += qAlpha(pixel) > 0;
                    partial += qAlpha(pixel) > 0 && qAlpha(pixel) < 255;
                    if (pixel == panel.ink.glyph.rgba()) {
                        fill.append({x, y});
                    }
                }
            }
            ASSERT_GT(drawn, 0);
            EXPECT_LE(partial, drawn / 20);

            // The parts: pixels of the fill that touch, across corners too.
            QList<QList<QPoint>> parts;
            QSet<std::pair<int, int>> left;
            for (const QPoint& p : fill) {
                left.insert({p.x(), p.y()});
            }
            for (const QPoint& start : fill) {
                if (!left.remove({start.x(), start.y()})) {
                    continue;
                }
                QList<QPoint> part{start};
                for (qsizetype i = 0; i < part.size(); ++i) {
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            const QPoint next = part.at(i) + QPoint(dx, dy);
                            if (left.remove({next.x(), next.y()})) {
                                part.append(next);
                            }
                        }
                    }
                }
                parts.append(part);
            }
            EXPECT_EQ(parts.size(), 3);
            if (parts.size() != 3) {
                continue;
            }
            // In reading order the beacon comes first, then the swell.
            const auto bounds = [](const QList<QPoint>& part) {
                QRect box;
                for (const QPoint& p : part) {
                    box |= QRect(p, QSize(1, 1));
                }
                return box;
            };
            const QRect beacon = bounds(parts.at(0));
            const QRect swell = bounds(parts.at(1));
            const QRect horizon = bounds(parts.at(2));
            EXPECT_LT(beacon.bottom(), swell.top());
            EXPECT_LE(swell.top() - beacon.bottom(), 2);
            EXPECT_LT(swell.bottom(), horizon.top());
            // The beacon stands over the swell's highest pixels.
            int peakLeft = size;
            int peakRight = -1;
            for (const QPoint& p : parts.at(1)) {
                if (p.y() == swell.top()) {
                    peakLeft = std::min(peakLeft, p.x());
                    peakRight = std::max(peakRight, p.x());
                }
            }
            EXPECT_LE(beacon.left(), peakRight);
            EXPECT_GE(beacon.right(), peakLeft);
        }
    }
}
