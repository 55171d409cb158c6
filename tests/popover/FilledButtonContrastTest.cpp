/*
 * Draws the popover's buttons, labels and status texts under each accent palette and requires a
 * contrast of at least 4.5 between a text and what lies behind it. Every test starts from Fusion's
 * standard palette, has accentPalettes() derive named palettes from it, gives one to a widget and
 * reads the colours back. Most colours are sampled from painted pixels, while the count badge is
 * judged by the colours it reports. Where a text has to keep a hue, sameHue() is checked next to
 * the ratio. The status test renders a whole window and so changes the application's palette,
 * which it has to put back at the end.
 */
#include "PopoverStates.h"
#include "PopoverWindowFixtures.h"
#include "popover/AskNimbraButton.h"
#include "popover/ChangeMark.h"
#include "popover/ChangeSummaryLine.h"
#include "popover/CountBadge.h"
#include "popover/LoadingOrError.h"
#include "popover/NimbraCard.h"
#include "popover/OnlineTag.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverPlainButton.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverWindow.h"
#include "popover/SignInPanel.h"
#include "popover/WorkCard.h"
#include "support/FilledButtonSampling.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QEnterEvent>
#include <QEvent>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// What a card paints under its content: its wash over the window.
QColor cardBackground(const QPalette& palette)
{
    const QColor window = palette.color(QPalette::Window);
    const QColor wash = PopoverStyle::cardLook(palette, std::nullopt).base;
    // Ordinary source-over blending, channel by channel: a wash of 1.0 at alpha 0.5 over a window
    // of 0.2 gives 0.5 + 0.1 = 0.6. The result is opaque, so it can stand as a plain background.
    const double a = wash.alphaF();
    return QColor::fromRgbF(float(wash.redF() * a + window.redF() * (1 - a)),
                            float(wash.greenF() * a + window.greenF() * (1 - a)),
                            float(wash.blueF() * a + window.blueF() * (1 - a)));
}

} // namespace

// The button is built on its own, with no card around it, so the blended card colour is handed to
// the sampler as its background.
TEST(FilledButtonContrast, ThePopoversPrimaryButtonsLabelReadsInEveryPaletteAndState)
{
    // The factory hands over ownership, hence the unique_ptr. The style only supplies the base
    // palette here; it is not set on the button.
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        for (const char* state : {"normal", "hovered", "pressed"}) {
            // A fresh button for each state keeps a hover or a press from carrying over into the
            // next reading.
            PopoverButton button(PopoverButton::Kind::primary, solidLabel());
            button.setPalette(each.palette);
            // No layout sizes a button that has no parent, so it takes its own hint before it is
            // drawn.
            button.resize(button.sizeHint());
            // The string_view makes this compare characters; two plain char pointers would be
            // compared by address.
            if (state == std::string_view("hovered")) {
                QEvent enter(QEvent::Enter);
                // sendEvent() delivers before it returns, so the button has handled the hover by
                // the time it is sampled.
                QApplication::sendEvent(&button, &enter);
            } else if (state == std::string_view("pressed")) {
                // setDown() gives the pressed look without emitting pressed() or clicked().
                button.setDown(true);
            }
            // The points run down the left edge at three heights, so a face that changes from top
            // to bottom is not judged by one spot. They need a button more than 18 pixels high.
            const SampledFace sampled =
                sampleFilledButton(button, cardBackground(each.palette), {QPoint(3, 6), QPoint(3, 12), QPoint(3, 18)});
            // EXPECT rather than ASSERT, so one failing palette or state does not hide the results
            // of the rest; the message names the combination.
            EXPECT_GE(sampled.contrast, 4.5)
                << each.name.toStdString() << ", " << state << ": " << sampled.text.name().toStdString() << " on "
                << sampled.face.name().toStdString() << ", " << sampled.contrast << ":1";
        }
    }
}

TEST(FilledButtonContrast, AnEmphasizedCountReadsOnItsCapsule)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        CountBadge badge(3, true);
        badge.setPalette(each.palette);
        const CountBadge::Look look = badge.look();
        // The ratio below takes only the fill and the text. Were the fill translucent, the
        // background would show through and the ratio would no longer describe what is on screen.
        EXPECT_EQ(look.fill.alpha(), 255) << each.name.toStdString();
        EXPECT_GE(wcagContrast(look.fill, look.text), 4.5) << each.name.toStdString();
    }
}

namespace {

// Brings a widget to the state the sampling needs: palette set, width fixed, height matching that
// width, and pending layout work done.
void showLaidOut(QWidget& widget, const QPalette& palette, int width)
{
    widget.setPalette(palette);
    // heightForWidth() is -1 for a widget whose height does not depend on its width; the size
    // hint's height is used then.
    widget.resize(width, widget.heightForWidth(width) > 0 ? widget.heightForWidth(width) : widget.sizeHint().height());
    widget.show();
    // Layout requests are posted, not run at once. Without this the children could still have
    // their old geometry when they are measured.
    QCoreApplication::sendPostedEvents();
}

// Gives text such as "#ffffff on #1a1a1a, 17.40:1". The ratio is rounded to two decimals, so a
// failing 4.496 is printed as 4.50.
QString describe(const SampledFace& sampled)
{
    return sampled.text.name() + QStringLiteral(" on ") + sampled.face.name() + QStringLiteral(", ") +
           QString::number(sampled.contrast, 'f', 2) + QStringLiteral(":1");
}

} // namespace

// "✦ Ask Nimbra": the accent on a wash of the accent over the header, at rest and hovered. The label
// is read where the glyphs cover whole pixels; it keeps the accent's hue.
TEST(ButtonLabelContrast, TheAskNimbraCapsuleReadsOnItsWashAndKeepsTheAccent)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        for (const bool hovered : {false, true}) {
            AskNimbraButton button;
            button.setPalette(each.palette);
            button.resize(button.sizeHint());
            if (hovered) {
                // The three positions are local, scene and global; the same point inside the
                // button serves for all of them.
                QEnterEvent enter(QPointF(4, 4), QPointF(4, 4), QPointF(4, 4));
                QApplication::sendEvent(&button, &enter);
            }
            const int w = button.width();
            const int h = button.height();
            // The button is its own root. For a size of 100 by 24 the face points are (5, 12),
            // (50, 2), (50, 21) and (95, 12), one near the middle of each side, and the rectangle
            // spans x 8 to 91 and y 4 to 19, so no face point falls inside it.
            const SampledFace sampled =
                sampleButtonIn(button, button, each.palette.color(QPalette::Window),
                               {QPoint(5, h / 2), QPoint(w / 2, 2), QPoint(w / 2, h - 3), QPoint(w - 5, h / 2)},
                               QRect(8, 4, w - 16, h - 8));
            const std::string where = each.name.toStdString() + (hovered ? ", hovered: " : ": ");
            EXPECT_GE(sampled.contrast, 4.5) << where << describe(sampled).toStdString();
            const QColor accent = each.palette.color(QPalette::Highlight);
            EXPECT_TRUE(sameHue(sampled.text, accent)) << where << "label for " << accent.name().toStdString();
        }
    }
}

// The popover's text buttons, read on the card or panel each sits on, at rest and pressed: Reject and
// Review on a work card, the count of further notes on the assistant's tinted card, Cancel (in the
// accent, whose hue it keeps) and the standard buttons in the popover's colours.
TEST(ButtonLabelContrast, TextButtonsReadOnTheCardsTheySitOn)
{
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        const QColor window = each.palette.color(QPalette::Window);
        // Expects a root that is already laid out and shown. The ASSERT returns from this lambda
        // only, so a missing button is reported and the remaining buttons are still checked. A hue
        // is compared only when one is passed.
        const auto check = [&](QWidget& root, QAbstractButton* button, const char* name,
                               std::optional<QColor> hue = std::nullopt) {
            ASSERT_NE(button, nullptr) << name;
            if (auto* text = qobject_cast<PopoverTextButton*>(button)) {
                text->setLabel(solidLabel());
            } else {
                button->setText(solidLabel());
            }
            // A new label can change the button's size hint and so post a layout request; it has
            // to be handled before the width and height are read.
            QCoreApplication::sendPostedEvents();
            for (const bool pressed : {false, true}) {
                button->setDown(pressed);
                const int w = button->width();
                const int h = button->height();
                // A standard button's face is inside its bevel; a plain one's is the card around its label.
                QList<QPoint> face{QPoint(w / 2, 0), QPoint(w / 2, h - 1), QPoint(0, 0)};
                if (qobject_cast<QPushButton*>(button)) {
                    // The points for a plain button are replaced by a column at x = 6 that leaves
                    // out four rows at the top and bottom: a height of 24 gives y 4 to 19. A
                    // height of 8 or less would leave no points at all.
                    face.clear();
                    for (int y = 4; y < h - 4; ++y) {
                        face.append(QPoint(6, y));
                    }
                }
                const SampledFace sampled = sampleButtonIn(root, *button, window, face);
                const std::string where = name + (", " + each.name.toStdString()) + (pressed ? ", pressed: " : ": ");
                EXPECT_GE(sampled.contrast, 4.5) << where << describe(sampled).toStdString();
                if (hue) {
                    EXPECT_TRUE(sameHue(sampled.text, *hue)) << where << "label for " << hue->name().toStdString();
                }
            }
            // The loop ends with the button pressed, so it is released before the next button on
            // the same root is sampled.
            button->setDown(false);
        };

        WorkCard work(PopoverContent::WorkRow{workItem(u"w1"_s, u"Post to X"_s), u"Acme"_s, std::nullopt, std::nullopt},
                      fixtureClock(), PopoverActions{});
        showLaidOut(work, each.palette, 380);
        check(work, work.reviewButton(), "Review");
        check(work, work.rejectButton(), "Reject");

        NimbraNote note;
        note.id = u"n1"_s;
        note.projectID = u"p1"_s;
        note.title = u"Sign-ups doubled"_s;
        note.action = NimbraNote::Action{u"Draft a follow-up"_s, {}};
        // The 2 is the number of further notes. With 0 the card has no button for them, and the
        // check would stop at its null pointer.
        NimbraCard nimbra(PopoverContent::Nimbra{note, u"Acme"_s, std::nullopt, 2}, PopoverActions{});
        showLaidOut(nimbra, each.palette, 380);
        check(nimbra, nimbra.moreButton(), "more on the board");

        SignInPanel signIn(SignInPanel::Operations{});
        // Both buttons looked up below have to exist in this state. findChild() returns null for a
        // name it does not find, which the ASSERT in the check reports.
        signIn.setState(SignInPanel::State{false, SignInPanel::Stage::waiting, {}, u"https://a.example"_s});
        showLaidOut(signIn, each.palette, 400);
        check(signIn, signIn.findChild<QAbstractButton*>(u"cancelSignIn"_s), "Cancel",
              each.palette.color(QPalette::Highlight));
        check(signIn, signIn.findChild<QAbstractButton*>(u"reopenApproval"_s), "Open approval page again");

        LoadingOrError error([] {});
        error.setState(LoadingOrError::State{u"The service is unreachable."_s, true});
        showLaidOut(error, each.palette, 400);
        // Without a name findChild() takes the first QPushButton it meets, so the retry button has
        // to be that one.
        check(error, error.findChild<QPushButton*>(), "Try again");
    }
}

namespace {

// Of the pixels in `area` (in `widget`'s coordinates) of `hue`'s family, the one that stands out
// most from `face`: where the glyphs cover whole pixels, the text's own colour.
SampledFace sampleHuedText(const QImage& image, const QWidget& widget, const QWidget& root, const QRect& area,
                           const QPoint& facePoint, const QColor& hue)
{
    // The image shows the whole root, so the widget's coordinates are shifted by its place in the
    // root. This holds only for an image whose pixels match the root's coordinates one to one.
    const QPoint origin = widget.mapTo(&root, QPoint(0, 0));
    // If no pixel is of the hue's family, the text and contrast keep the values they start with
    // here.
    SampledFace sampled;
    // One pixel stands for the face, so the caller has to pick a point that no glyph covers.
    sampled.face = image.pixelColor(origin + facePoint);
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(origin + QPoint(x, y));
            // Hue is a circle, so the shorter way round counts: 355 and 5 are 350 apart one way
            // and 10 the other, which is within the limit of 12.
            const int apart = std::abs(pixel.hsvHue() - hue.hsvHue());
            // Greys have hue -1, which would otherwise pass as close to a hue such as 5. Pixels
            // with a saturation under 60 of 255 are left out too.
            if (pixel.hsvHue() < 0 || std::min(apart, 360 - apart) > 12 || pixel.hsvSaturation() < 60) {
                continue;
            }
            // Pixels at a glyph's edge are blends of text and face and stand out less, so the
            // strongest contrast leads to the unblended text colour.
            if (const double c = wcagContrast(pixel, sampled.face); c > sampled.contrast) {
                sampled.contrast = c;
                sampled.text = pixel;
            }
        }
    }
    return sampled;
}

} // namespace

// Text that tells of a success or a warning keeps its hue and reads on what is behind it, in the
// home screen in each palette: the projects' "better" and "worse", a project's visitors online, and a
// figure's change on its wash of the change's own colour.
TEST(StatusTextContrast, SuccessAndWarningTextsReadOnWhatIsBehindThem)
{
    const QPalette saved = QApplication::palette();
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
    // The window's time starts at the moment the screenshot states are built around, not at the
    // machine's clock.
    VirtualTime time{screenshots::clockTime().toMSecsSinceEpoch()};
    screenshots::PopoverState home;
    for (const screenshots::PopoverState& state : screenshots::popoverStates()) {
        if (state.name == u"home"_s) {
            home = state;
        }
    }
    // Stops the test if the state was not found. The application's palette has not been touched
    // yet, so leaving here needs no restoring.
    ASSERT_EQ(home.name, u"home"_s);
    for (const AccentPalette& each : accentPalettes(fusion->standardPalette())) {
        // Set on the application before the window is built, so that the window and its children
        // start out with this palette.
        QApplication::setPalette(each.palette);
        PopoverWindow window(screenshots::source(home), SettingsMenu::Hooks{}, time, time);
        window.showAt(std::nullopt, QRect(780, 0, 24, 24));
        drainEvents();
        // The image has the window's size and no scaling, as sampleHuedText() needs. Rendering
        // with DrawChildren alone leaves out the window's own background, so the fill puts the
        // palette's window colour beneath the children.
        QImage image(window.size(), QImage::Format_ARGB32);
        image.fill(each.palette.color(QPalette::Window));
        window.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        const QColor green = PopoverStyle::colour(PopoverStyle::Colour::green, each.palette);
        const QColor red = PopoverStyle::colour(PopoverStyle::Colour::red, each.palette);
        const auto check = [&](const SampledFace& sampled, const char* name, const QColor& hue) {
            const std::string where = name + (", " + each.name.toStdString()) + ": ";
            EXPECT_GE(sampled.contrast, 4.5) << where << describe(sampled).toStdString();
            EXPECT_TRUE(sameHue(sampled.text, hue)) << where << sampled.text.name().toStdString();
        };
        // Counts what was really sampled. Without the minimum below, a window that showed none of
        // these widgets would pass.
        int checked = 0;
        for (const ChangeSummaryLine* line : window.findChildren<ChangeSummaryLine*>()) {
            if (line->isVisibleTo(&window)) {
                // The texts are looked for in the left half and the face is read at the right end:
                // a line of 200 by 16 is searched over x 0 to 99, with the face at (198, 8). Each
                // visible line has to show both a green and a red text there.
                const QRect area(0, 0, line->width() / 2, line->height());
                const QPoint face(line->width() - 2, line->height() / 2);
                check(sampleHuedText(image, *line, window, area, face, green), "better", green);
                check(sampleHuedText(image, *line, window, area, face, red), "worse", red);
                ++checked;
            }
        }
        for (const OnlineTag* tag : window.findChildren<OnlineTag*>()) {
            if (tag->isVisibleTo(&window)) {
                // Right of the dot, where the count is; the face above the dot.
                const QRect area(tag->height(), 0, tag->width() - tag->height(), tag->height());
                check(sampleHuedText(image, *tag, window, area, QPoint(1, 0), green), "visitors online", green);
                ++checked;
            }
        }
        for (const ChangeMark* mark : window.findChildren<ChangeMark*>()) {
            const PopoverStyle::ChangeMarkLook look = mark->look();
            // A mark without a capsule has no wash of its own to be read on, so it is passed over.
            if (mark->isVisibleTo(&window) && look.capsule) {
                const QRect body = mark->body().toAlignedRect();
                const QColor hue = look.colour;
                // Half the padding in from the left lies between the capsule's edge and its text:
                // with a padding of 6, that is 3 pixels in.
                const QPoint face(body.left() + int(look.horizontalPadding / 2), body.center().y());
                // The search area is shrunk by two pixels at the sides and one at top and bottom,
                // to keep the capsule's edge out of it. The hue is the mark's own, not the green
                // or red above.
                check(sampleHuedText(image, *mark, window, body.adjusted(2, 1, -2, -1), face, hue), "change", hue);
                ++checked;
            }
        }
        EXPECT_GE(checked, 5) << each.name.toStdString();

        // The words of a failure (a work item's, the sign-in's) on the card they are in.
        PopoverCard card(12);
        auto* label = new PopoverLabel(solidLabel(), PopoverStyle::detail(), PopoverStyle::Colour::red);
        card.addWidget(label);
        showLaidOut(card, each.palette, 300);
        // The face point is in the label's coordinates, so -6 lies to the left of the label, on
        // the card itself.
        const SampledFace failure = sampleButtonIn(card, *label, each.palette.color(QPalette::Window),
                                                   {QPoint(-6, label->height() / 2)}, label->rect());
        check(failure, "failure", red);
    }
    // The application's palette outlives this test and would colour the widgets of later ones.
    QApplication::setPalette(saved);
}
