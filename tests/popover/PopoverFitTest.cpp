/*
 * Opens the popover window once for each state in screenshots::popoverStates() and searches its
 * widgets for layout faults. The test measures the window as placed and, if it has a screen, again
 * on a short height and at full height. At each size it drains the events first, then layoutFaults
 * walks the one visible chrome and returns a readable line per fault. The suite's parameters are
 * state names, which the fixture's state() turns back into states.
 */
#include "PopoverStates.h"
#include "PopoverWindowFixtures.h"
#include "popover/PopoverChrome.h"
#include "popover/PopoverWindow.h"
#include "shared/WindowFrame.h"
#include "support/VirtualTime.h"

#include <QAbstractScrollArea>
#include <QLabel>
#include <QScrollBar>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// Names a widget in a fault line by its class plus, where there is one, a label's text or the
// accessible name, cut to 40 characters.
QString describe(const QWidget* widget)
{
    QString name = QString::fromLatin1(widget->metaObject()->className());
    if (const auto* label = qobject_cast<const QLabel*>(widget)) {
        name += u" \""_s + label->text().left(40) + u"\""_s;
    } else if (!widget->accessibleName().isEmpty()) {
        name += u" ("_s + widget->accessibleName().left(40) + u")"_s;
    }
    return name;
}

// Reads as position, then size: QRect(780, 0, 24, 24) gives [780,0 24×24].
QString describe(const QRect& rect)
{
    return u"[%1,%2 %3×%4]"_s.arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height());
}

// The content of a scroll area may run past its viewport vertically, never sideways.
bool scrollsVertically(const QWidget* parent)
{
    // Being inside a scroll area is not enough: its scroll bars are too. Only the viewport's own
    // children may run past the bottom.
    const auto* area =
        parent->parentWidget() ? qobject_cast<const QAbstractScrollArea*>(parent->parentWidget()) : nullptr;
    return area && area->viewport() == parent;
}

// What the user can see of a widget, in the chrome's coordinates: its rectangle clipped by every
// widget around it.
QRect shownRect(const QWidget* widget, const QWidget* chrome)
{
    QRect shown(widget->mapTo(chrome, QPoint(0, 0)), widget->size());
    for (const QWidget* around = widget->parentWidget(); around; around = around->parentWidget()) {
        // Becomes empty once the widget is scrolled wholly out of view, which callers test with
        // isEmpty().
        shown &= QRect(around->mapTo(chrome, QPoint(0, 0)), around->size());
        // Stops after the chrome itself has clipped the rectangle, since mapTo() needs its target
        // to be an ancestor of the widget, or the widget itself.
        if (around == chrome) {
            break;
        }
    }
    return shown;
}

// The rule every state of the popover holds: each shown widget lies inside the widget around it (so
// inside the chrome's rectangle), is no narrower than it can be without cutting what it draws, and no
// two shown leaves (texts, marks, badges) overlap.
QStringList layoutFaults(const QWidget* chrome)
{
    QStringList faults;
    QList<const QWidget*> leaves;
    for (const QWidget* widget : chrome->findChildren<QWidget*>()) {
        // Separate windows have their own coordinates, and hidden or empty widgets draw nothing,
        // so none of them can break the layout.
        if (widget->isWindow() || !widget->isVisibleTo(chrome) || widget->size().isEmpty()) {
            continue;
        }
        const QWidget* parent = widget->parentWidget();
        const QRect inParent(widget->pos(), widget->size());
        const QRect room = parent->rect();
        const bool fits = scrollsVertically(parent) ? inParent.left() >= room.left() && inParent.right() <= room.right()
                                                    : room.contains(inParent);
        if (!fits) {
            faults.append(describe(widget) + u" "_s + describe(inParent) + u" runs out of "_s + describe(parent) +
                          u" "_s + describe(room));
        }
        // With an Ignored policy the layout disregards the size hint, so only an explicit minimum
        // counts. A widget without a minimum hint reports -1, and the larger minimumWidth() then
        // wins.
        const int least = widget->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored
                              ? widget->minimumWidth()
                              : std::max(widget->minimumWidth(), widget->minimumSizeHint().width());
        if (widget->width() < least) {
            faults.append(describe(widget) + u" is "_s + QString::number(widget->width()) + u" wide, less than its "_s +
                          QString::number(least));
        }
        // children() also lists layouts and other objects, so only visible child widgets keep a
        // widget from being a leaf.
        const bool leaf = std::none_of(widget->children().cbegin(), widget->children().cend(), [chrome](QObject* o) {
            const auto* child = qobject_cast<const QWidget*>(o);
            return child && !child->isWindow() && child->isVisibleTo(chrome);
        });
        if (!leaf) {
            continue;
        }
        const QRect inChrome(widget->mapTo(chrome, QPoint(0, 0)), widget->size());
        // QRect::right() is the last pixel inside, so in a chrome 300 wide 299 still fits and 300
        // is cut. Height is not checked, as scrolled content may run past it.
        if (inChrome.left() < 0 || inChrome.right() >= chrome->width()) {
            faults.append(describe(widget) + u" "_s + describe(inChrome) + u" is cut by the chrome's edge"_s);
        }
        // Scroll bars are left out of the overlap check, and so are leaves scrolled out of view.
        if (!qobject_cast<const QScrollBar*>(widget) && !shownRect(widget, chrome).isEmpty()) {
            leaves.append(widget);
        }
    }
    for (qsizetype i = 0; i < leaves.size(); ++i) {
        // Starting at i + 1 compares each pair once and never a leaf with itself.
        for (qsizetype j = i + 1; j < leaves.size(); ++j) {
            const QRect a = shownRect(leaves[i], chrome);
            const QRect b = shownRect(leaves[j], chrome);
            if (a.intersects(b)) {
                faults.append(describe(leaves[i]) + u" "_s + describe(a) + u" overlaps "_s + describe(leaves[j]) +
                              u" "_s + describe(b));
            }
        }
    }
    return faults;
}

class PopoverFitTest : public PinnedLocale, public ::testing::WithParamInterface<QString>
{
protected:
    screenshots::PopoverState state() const
    {
        for (const screenshots::PopoverState& state : screenshots::popoverStates()) {
            if (state.name == GetParam()) {
                return state;
            }
        }
        // A function that returns a value cannot use ASSERT macros, so the failure is recorded and
        // a default state returned.
        ADD_FAILURE() << "no state " << GetParam().toStdString();
        return {};
    }

    // A member of the fixture, so it outlives the window, which is local to the test body.
    VirtualTime time{screenshots::clockTime().toMSecsSinceEpoch()};
};

} // namespace

TEST_P(PopoverFitTest, EveryWidgetStaysInsideTheChromeUncutAndApart)
{
    const screenshots::PopoverState shown = state();
    PopoverWindow window(screenshots::source(shown), SettingsMenu::Hooks{}, time, time);
    window.showAt(std::nullopt, QRect(780, 0, 24, 24));
    if (shown.route) {
        // A state with a route needs a screen; stopping here avoids a null dereference on the next
        // line.
        ASSERT_NE(window.screen(), nullptr);
        window.screen()->setRoute(*shown.route);
    }
    // ASSERT_EQ inside the lambda leaves only the lambda, so a failure at one size does not keep
    // the later sizes from being checked.
    const auto check = [&window](const char* how) {
        // Layout changes arrive as posted events; measuring before they are handled would see the
        // old geometry.
        drainEvents();
        QList<PopoverChrome*> chromes;
        for (PopoverChrome* chrome : window.findChildren<PopoverChrome*>()) {
            if (chrome->isVisibleTo(&window)) {
                chromes.append(chrome);
            }
        }
        ASSERT_EQ(chromes.size(), 1) << how;
        EXPECT_EQ(chromes[0]->size().width(), PopoverChrome::width) << how;
        const QStringList faults = layoutFaults(chromes[0]);
        EXPECT_TRUE(faults.isEmpty()) << how << ":\n" << faults.join(u"\n"_s).toStdString();
    };
    check("as placed");
    // Without a screen there is no height to cap, so such states are checked only as placed.
    if (window.screen()) {
        const QMargins margins = window.frame().contentMargins();
        // On a short screen the home screen scrolls, its scroll bar taking room from every card.
        window.screen()->setHeightCapped(true);
        // The fixed height is that of the whole window, so the frame's margins are added to leave
        // 420 for the content.
        window.setFixedHeight(420 + margins.top() + margins.bottom());
        check("on a short screen");
        // The whole screen, as the screenshots show it.
        window.screen()->setHeightCapped(false);
        // The preferred height is read after the cap is lifted and again needs the margins on top.
        window.setFixedHeight(window.screen()->preferredHeight() + margins.top() + margins.bottom());
        check("at full height");
    }
}

INSTANTIATE_TEST_SUITE_P(States, PopoverFitTest, ::testing::ValuesIn([] {
                             QList<QString> names;
                             for (const screenshots::PopoverState& state : screenshots::popoverStates()) {
                                 names.append(state.name);
                             }
                             return names;
                         }()),
                         [](const ::testing::TestParamInfo<QString>& info) {
                             // Test names may hold only letters, digits and underscores. replace()
                             // works in place, hence the copy of the const parameter.
                             return QString(info.param).replace(u'-', u'_').toStdString();
                         });
