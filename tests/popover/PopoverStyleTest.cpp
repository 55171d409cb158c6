/*
 * Pins how the popover's style functions and widgets look and word things. The style functions are
 * asked with a hand-made light or dark palette and compared with literal colours, paddings and
 * sizes through expectColour(); the widget tests hand the same palettes to a card, button or label
 * and read back what it derived from them. Since the expected shades and alphas are written out
 * here, a deliberate change of style has to be made in both places.
 */
#include "popover/PopoverStyle.h"

#include "popover/ChangeMark.h"
#include "popover/CountBadge.h"
#include "popover/IconTile.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverSymbol.h"
#include "popover/SectionLabel.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QSvgRenderer>
#include <QToolTip>
#include <gtest/gtest.h>

using namespace pelorin;
namespace Style = pelorin::PopoverStyle;
using namespace Qt::StringLiterals;

namespace {

// Highlight is the same blue in both palettes, so an accent expectation holds for either one,
// while the text roles flip between black and white.
QPalette lightPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    palette.setColor(QPalette::Text, Qt::black);
    palette.setColor(QPalette::WindowText, Qt::black);
    palette.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xe5));
    return palette;
}

QPalette darkPalette()
{
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(0x28, 0x28, 0x2a));
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::WindowText, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x1f, 0x6f, 0xe5));
    return palette;
}

// Sets the alpha outright and drops the one the colour came with, so a label level at a further
// opacity has to be passed as a product, such as 0.85 * 0.08 = 0.068.
QColor at(QColor colour, double alpha)
{
    colour.setAlphaF(alpha);
    return colour;
}

// rgb() leaves the alpha out, so the two are checked apart: the channels must match exactly, while
// the alpha may be off by 0.005, a little more than one step of an 8-bit channel (1/255, about
// 0.0039).
void expectColour(const QColor& actual, const QColor& expected)
{
    EXPECT_EQ(actual.rgb(), expected.rgb()) << actual.name().toStdString() << " vs " << expected.name().toStdString();
    EXPECT_NEAR(actual.alphaF(), expected.alphaF(), 0.005);
}

} // namespace

TEST(PopoverStyle, LabelLevelsAreTheTextColourAtFixedAlphas)
{
    const QPalette light = lightPalette();
    expectColour(Style::colour(Style::Colour::primary, light), at(Qt::black, 0.85));
    expectColour(Style::colour(Style::Colour::secondary, light), at(Qt::black, 0.50));
    expectColour(Style::colour(Style::Colour::tertiary, light), at(Qt::black, 0.26));
    expectColour(Style::colour(Style::Colour::quaternary, light), at(Qt::black, 0.10));
    // "Primary at 0.08" multiplies the level's alpha.
    expectColour(Style::colour(Style::Colour::primary, darkPalette(), 0.08), at(Qt::white, 0.85 * 0.08));
    expectColour(Style::colour(Style::Colour::accent, light), QColor(0x1f, 0x6f, 0xe5));
    EXPECT_FALSE(Style::isDark(light));
    EXPECT_TRUE(Style::isDark(darkPalette()));
    EXPECT_NE(Style::colour(Style::Colour::green, light), Style::colour(Style::Colour::green, darkPalette()));
}

// Without a tint the border is the primary label level thinned again: 0.85 * 0.07 = 0.0595 on
// light, 0.85 * 0.10 = 0.085 on dark. A tint leaves the base alone, adds a separate fill that is
// stronger on dark, and replaces the border with the tint at 0.25 in both schemes.
TEST(PopoverStyle, CardFillsAndBorders)
{
    const QColor tint(0x1f, 0x6f, 0xe5);
    struct Case
    {
        QPalette palette;
        std::optional<QColor> tint;
        Style::CardLook expected;
    };
    const Case cases[] = {
        {lightPalette(), std::nullopt, {at(Qt::white, 0.62), std::nullopt, at(Qt::black, 0.85 * 0.07)}},
        {darkPalette(), std::nullopt, {at(Qt::white, 0.06), std::nullopt, at(Qt::white, 0.85 * 0.10)}},
        {lightPalette(), tint, {at(Qt::white, 0.62), at(tint, 0.07), at(tint, 0.25)}},
        {darkPalette(), tint, {at(Qt::white, 0.06), at(tint, 0.12), at(tint, 0.25)}},
    };
    for (const Case& c : cases) {
        const Style::CardLook look = Style::cardLook(c.palette, c.tint);
        expectColour(look.base, c.expected.base);
        // Both sides must agree on having a tint fill before either is dereferenced; ASSERT leaves
        // the test at a mismatch, so the later cases do not run then.
        ASSERT_EQ(look.tintFill.has_value(), c.expected.tintFill.has_value());
        if (look.tintFill) {
            expectColour(*look.tintFill, *c.expected.tintFill);
        }
        expectColour(look.border, c.expected.border);
    }
}

// One card gets both palettes in turn, so a look cached at construction or at the first palette
// would fail. The constructor's 12 comes back as the content margin.
TEST(PopoverStyle, CardFollowsThePaletteItIsGiven)
{
    PopoverCard card(12);
    card.setPalette(lightPalette());
    expectColour(card.look().base, at(Qt::white, 0.62));
    card.setPalette(darkPalette());
    expectColour(card.look().base, at(Qt::white, 0.06));
    expectColour(card.look().border, at(Qt::white, 0.85 * 0.10));
    EXPECT_EQ(card.contentLayout()->contentsMargins(), QMargins(12, 12, 12, 12));
}

// No change and a change worded as an em dash both end as the faint en dash, even with an
// improving tone, so the wording decides before the tone does. Of these cases only improving and
// worsening are semibold and get a capsule with side padding; neutral keeps its words and the
// vertical padding alone.
TEST(PopoverStyle, ChangeMarkStyles)
{
    const QPalette palette = lightPalette();
    const auto green = Style::colour(Style::Colour::green, palette);
    const auto red = Style::colour(Style::Colour::red, palette);
    struct Case
    {
        std::optional<ChangeWords> change;
        Style::ChangeMarkLook expected;
    };
    const Case cases[] = {
        {std::nullopt, {u"\u2013"_s, false, at(Qt::black, 0.10), 0, 0, std::nullopt}},
        {ChangeWords{u"\u2014"_s, ChangeWords::Tone::improving, {}, {}},
         {u"\u2013"_s, false, at(Qt::black, 0.10), 0, 0, std::nullopt}},
        {ChangeWords{u"▲ 12%"_s, ChangeWords::Tone::improving, {}, {}},
         {u"▲ 12%"_s, true, green, 6, 2, Style::withOpacity(green, 0.15)}},
        {ChangeWords{u"▼ 3%"_s, ChangeWords::Tone::worsening, {}, {}},
         {u"▼ 3%"_s, true, red, 6, 2, Style::withOpacity(red, 0.14)}},
        {ChangeWords{u"0%"_s, ChangeWords::Tone::neutral, {}, {}},
         {u"0%"_s, false, at(Qt::black, 0.50), 0, 2, std::nullopt}},
    };
    for (const Case& c : cases) {
        const Style::ChangeMarkLook look = Style::changeMarkLook(c.change, palette);
        EXPECT_EQ(look.text, c.expected.text);
        EXPECT_EQ(look.semibold, c.expected.semibold) << look.text.toStdString();
        expectColour(look.colour, c.expected.colour);
        EXPECT_EQ(look.horizontalPadding, c.expected.horizontalPadding);
        EXPECT_EQ(look.verticalPadding, c.expected.verticalPadding);
        ASSERT_EQ(look.capsule.has_value(), c.expected.capsule.has_value());
        if (look.capsule) {
            expectColour(*look.capsule, *c.expected.capsule);
        }
    }
}

// A press wins whether or not the pointer is over the button. The secondary kind uses the primary
// label level, with a factor that rises from 0.08 at rest to 0.11 hovered and 0.14 pressed.
TEST(PopoverStyle, ButtonFillsWithPressedOverHover)
{
    const QPalette palette = lightPalette();
    const QColor accent(0x1f, 0x6f, 0xe5);
    using Kind = Style::ButtonKind;
    struct Case
    {
        Kind kind;
        bool pressed;
        bool hovered;
        QColor expected;
    };
    // The accent reads under white as it is; hover and press darken it a step each, opaque.
    const QColor hovered(0x1c, 0x64, 0xce);
    // Per channel the steps are about 90 and 80 percent of the accent: its blue, 0xe5 or 229,
    // becomes 206 (0xce) hovered and 183 (0xb7) pressed.
    const QColor pressed(0x19, 0x59, 0xb7);
    const Case cases[] = {
        {Kind::primary, true, true, pressed},
        {Kind::primary, true, false, pressed},
        {Kind::primary, false, true, hovered},
        {Kind::primary, false, false, accent},
        {Kind::secondary, true, true, at(Qt::black, 0.85 * 0.14)},
        {Kind::secondary, false, true, at(Qt::black, 0.85 * 0.11)},
        {Kind::secondary, false, false, at(Qt::black, 0.85 * 0.08)},
    };
    for (const Case& c : cases) {
        expectColour(Style::buttonFill(c.kind, c.pressed, c.hovered, palette), c.expected);
    }
    EXPECT_EQ(Style::buttonOpacity(true), 1.0);
    EXPECT_EQ(Style::buttonOpacity(false), 0.45);
}

// Disabling changes the opacity the button is drawn with, not the colour currentFill() reports.
// text() holds the doubled ampersand that Qt needs to draw a literal one.
TEST(PopoverStyle, DisabledButtonIsDrawnFaintButKeepsItsFill)
{
    PopoverButton button(PopoverButton::Kind::primary, u"R&D plan"_s);
    button.setPalette(lightPalette());
    button.setEnabled(false);
    EXPECT_EQ(button.currentOpacity(), 0.45);
    expectColour(button.currentFill(), QColor(0x1f, 0x6f, 0xe5));
    // Shown with its "&", never as a mnemonic.
    EXPECT_EQ(button.label(), u"R&D plan"_s);
    EXPECT_EQ(button.text(), u"R&&D plan"_s);
    EXPECT_EQ(button.sizeHint().height(), 24);

    // Painted at 0.45: the accent body over white is much lighter than the accent itself.
    button.resize(button.sizeHint());
    QImage image(button.size(), QImage::Format_ARGB32);
    image.fill(Qt::white);
    // Without DrawWindowBackground the widget's background is left out, so the white fill stays
    // beneath the faint body. At 0.45 the blend comes to blue 255 - 0.45 * 26 = 243.3 and red 255
    // - 0.45 * 224 = 154.2, and the tolerance of 6 takes up rounding.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    const QColor centreLeft = image.pixelColor(3, 12);
    EXPECT_NEAR(centreLeft.blue(), 255 - 0.45 * (255 - 0xe5), 6);
    EXPECT_NEAR(centreLeft.red(), 255 - 0.45 * (255 - 0x1f), 6);
}

TEST(PopoverStyle, CountBadgeGroupsDigits)
{
    CountBadge badge(1234, true);
    badge.setLocale(QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(badge.text(), u"1,234"_s);
    EXPECT_EQ(Style::countText(1234, QLocale(QLocale::German, QLocale::Germany)), u"1.234"_s);
}

TEST(PopoverStyle, IconTileGeometry)
{
    // At a side of 28 the symbol takes half of it, and the corner radius is 0.27 of it: 28 * 0.27
    // = 7.56.
    IconTile tile(PopoverSymbol::checklist, std::nullopt, 28);
    EXPECT_EQ(tile.symbolSide(), 14);
    EXPECT_DOUBLE_EQ(tile.cornerRadius(), 7.56);
    EXPECT_EQ(tile.size(), QSize(28, 28));
}

TEST(PopoverStyle, RoundedCornersAreCircularAndClamped)
{
    // A radius of 12 does not fit a height of 10, so both radii drop to half the shorter side, 5.
    // Clamping each axis by itself would give 12 by 5, an elliptical corner.
    const QPainterPath path = Style::roundedRect(QRectF(0, 0, 40, 10), 12);
    QPainterPath expected;
    expected.addRoundedRect(QRectF(0, 0, 40, 10), 5, 5);
    EXPECT_EQ(path, expected);
}

TEST(PopoverStyle, EverySymbolLoadsAndIsTinted)
{
    // Walks the enum by value, which relies on the values running from 0 without gaps and on
    // warning being the highest; a symbol numbered above it is not visited.
    for (int i = 0; i <= static_cast<int>(PopoverSymbol::warning); ++i) {
        const auto symbol = static_cast<PopoverSymbol>(i);
        const QPixmap pixmap = Symbols::tinted(symbol, 16, 2, QColor(255, 0, 0));
        EXPECT_EQ(pixmap.width(), 32) << Symbols::resourcePath(symbol).toStdString();
        const QImage image = pixmap.toImage();
        int inked = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QColor pixel = image.pixelColor(x, y);
                // Faint edge pixels are skipped, since a colour recovered from a low alpha can be
                // rounded away from the exact tint. The count below keeps a blank image from
                // passing.
                if (pixel.alpha() > 200) {
                    ++inked;
                    EXPECT_EQ(pixel.rgb(), QColor(255, 0, 0).rgb());
                }
            }
        }
        EXPECT_GT(inked, 10) << Symbols::resourcePath(symbol).toStdString();
    }
}

TEST(PopoverStyle, TextsStayPlain)
{
    SectionLabel label(u"<b>Projects</b>"_s, std::nullopt);
    EXPECT_EQ(label.titleLabel()->textFormat(), Qt::PlainText);
    EXPECT_FALSE(label.detailLabel()->isVisibleTo(&label));
    EXPECT_EQ(Style::tooltip(u"R&D \"plan\""_s).contains(u"&amp;"_s), true);
    EXPECT_EQ(Style::mnemonicSafe(u"A&B"_s), u"A&&B"_s);
}

TEST(PopoverStyle, TooltipsHoldASentencePerLineBeforeWrapping)
{
    QWidget anchor;
    anchor.resize(100, 100);
    anchor.show();
    // The size of the tip as Qt shows it.
    const auto shown = [&anchor](const QString& text) {
        QToolTip::showText(anchor.mapToGlobal(QPoint(10, 10)), Style::tooltip(text), &anchor);
        QSize size;
        // The tip's widget class is private to Qt, so it is found by class name among the
        // top-level windows. With no visible tip the size stays -1 by -1, which the lower bounds
        // on the width reject.
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (window->inherits("QTipLabel") && window->isVisible()) {
                size = window->size();
            }
        }
        QToolTip::hideText();
        return size;
    };
    const QFontMetrics metrics(QToolTip::font());
    const int line = metrics.lineSpacing();

    const QString sentence = u"Acme Analytics: 52 sign-ups, up 37%."_s;
    ASSERT_LT(metrics.horizontalAdvance(sentence), 320);
    QSize size = shown(sentence);
    EXPECT_GE(size.width(), metrics.horizontalAdvance(sentence));
    EXPECT_LT(size.height(), 2 * line) << "one sentence, one line";

    size = shown(sentence + u" Harbor Notes: 4.2% conversion rate, down 0.8 points, a clear change."_s);
    EXPECT_GE(size.width(), 320);
    EXPECT_LE(size.width(), Style::tooltipWidth + 20);
    EXPECT_LT(size.height(), 4 * line) << "two sentences wrap into a few lines";

    EXPECT_LT(shown(u"Move up"_s).width(), 120) << "a short tip stays short";
}

// Only the parent's palette is set: the label inherits it and has to derive its colour anew,
// keeping the 0.5 alpha while black turns to white.
TEST(PopoverStyle, LabelColourFollowsPaletteChanges)
{
    QWidget parent;
    parent.setPalette(lightPalette());
    auto* label = new PopoverLabel(u"x"_s, Style::detail(), Style::Colour::secondary, &parent);
    expectColour(label->palette().color(QPalette::WindowText), at(Qt::black, 0.5));
    parent.setPalette(darkPalette());
    expectColour(label->palette().color(QPalette::WindowText), at(Qt::white, 0.5));
}

TEST(PopoverStyle, LabelsThatGiveWayNeverCutTheirText)
{
    const QFont font = Style::detail();
    const QString note = u"Most of the drop is from the two campaigns that started on Monday; the rest of the paid "
                         u"traffic converts as before."_s;
    // The note is too long for two lines of 160 pixels, so the first line is a plain prefix and
    // the second is elided at its end; the ellipsis counts towards the width.
    const QStringList two = PopoverLabel::shownLines(note, font, 160, 2);
    ASSERT_EQ(two.size(), 2);
    EXPECT_TRUE(note.startsWith(two[0])) << "the text shows from its start";
    EXPECT_TRUE(two[1].endsWith(u"…"_s)) << two[1].toStdString();
    EXPECT_LE(QFontMetrics(font).horizontalAdvance(two[1]), 160);
    EXPECT_EQ(PopoverLabel::shownLines(u"Send the May newsletter"_s, font, 300, 2),
              QStringList{u"Send the May newsletter"_s})
        << "a text that fits is shown as it is";

    // A droppable label shows its text whole or not at all.
    PopoverLabel time(u"by 10:28 AM"_s, font, Style::Colour::tertiary);
    time.setDroppable(true);
    // A minimum width of 0 lets a layout squeeze the label below its text. The text's exact
    // advance is the limit, and one pixel less already hides it.
    EXPECT_EQ(time.minimumSizeHint().width(), 0);
    const int whole = QFontMetrics(font).horizontalAdvance(time.text());
    time.resize(whole, time.sizeHint().height());
    EXPECT_TRUE(time.showsText());
    time.resize(whole - 1, time.height());
    EXPECT_FALSE(time.showsText());
}
