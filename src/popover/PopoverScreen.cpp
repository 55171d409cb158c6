/*
 * Builds the three pages once in a stacked layout, shows one of them by route, and passes each new
 * content value to the widgets already there. The height depends on the route and on m_homeHeight,
 * which is measured from the home stack after the sections have taken their content. The
 * drill-downs borrow that height, so preferredHeightChanged follows both a new route and a new
 * measurement, and a listener then reads preferredHeight() again.
 */
#include "popover/PopoverScreen.h"

#include "popover/ActivityView.h"
#include "popover/DrillHeader.h"
#include "popover/NeedsYouSection.h"
#include "popover/NowCard.h"
#include "popover/PopoverChrome.h"
#include "popover/PopoverHeader.h"
#include "popover/ProjectsSection.h"
#include "popover/WorkView.h"

#include <QPointer>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace pelorin {

PopoverScreen::PopoverScreen(SettingsMenu::Hooks hooks, QWidget* parent)
    : QWidget(parent), m_pages(new QStackedLayout(this)), m_header(new PopoverHeader(hooks)), m_homeStack(new QWidget),
      m_homeScroll(new QScrollArea), m_now(new NowCard), m_projects(new ProjectsSection),
      m_needsYou(new NeedsYouSection([this](Route route) { setRoute(route); }))
{
    auto* stack = new QVBoxLayout(m_homeStack);
    stack->setContentsMargins(10, 0, 10, 10);
    stack->setSpacing(10);
    stack->addWidget(m_now);
    stack->addWidget(m_projects);
    stack->addWidget(m_needsYou);
    stack->addStretch(1);
    m_homeScroll->setFrameShape(QFrame::NoFrame);
    m_homeScroll->setWidgetResizable(true);
    m_homeScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_homeScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The scroll area takes ownership here, and Qt wants the widget's layout to be in place before
    // this call.
    m_homeScroll->setWidget(m_homeStack);
    m_homeScroll->viewport()->setAutoFillBackground(false);
    // setWidget() switches this on for the widget it is given, so it has to be switched off
    // afterwards, or the stack would paint over what lies behind it.
    m_homeStack->setAutoFillBackground(false);
    m_home = new PopoverChrome(m_header, m_homeScroll);

    // The headers keep this callback; the guarded pointer turns a call after the screen's
    // destruction into nothing.
    QPointer<PopoverScreen> self(this);
    const auto back = [self] {
        if (self) {
            self->setRoute(Route::home);
        }
    };
    m_workHeader = new DrillHeader(QStringLiteral("Work"), back, hooks);
    m_work = new WorkView;
    m_workPage = new PopoverChrome(m_workHeader, m_work, DrillHeader::chromeLeading);
    m_activityHeader = new DrillHeader(QStringLiteral("Activity"), back, hooks);
    m_activity = new ActivityView;
    m_activityPage = new PopoverChrome(m_activityHeader, m_activity, DrillHeader::chromeLeading);

    m_pages->addWidget(m_home);
    m_pages->addWidget(m_workPage);
    m_pages->addWidget(m_activityPage);
    m_pages->setCurrentWidget(m_home);

    connect(m_header, &PopoverHeader::handedOff, this, &PopoverScreen::handedOff);
    connect(m_workHeader, &DrillHeader::handedOff, this, &PopoverScreen::handedOff);
    connect(m_activityHeader, &DrillHeader::handedOff, this, &PopoverScreen::handedOff);
    setFixedWidth(PopoverChrome::width);
}

void PopoverScreen::setRoute(Route route)
{
    if (m_route == route) {
        return;
    }
    // Stored before the signal, so a slot that reads preferredHeight() gets the height of the new
    // route.
    m_route = route;
    m_pages->setCurrentWidget(route == Route::home   ? static_cast<QWidget*>(m_home)
                              : route == Route::work ? static_cast<QWidget*>(m_workPage)
                                                     : static_cast<QWidget*>(m_activityPage));
    Q_EMIT preferredHeightChanged();
}

void PopoverScreen::setHeightCapped(bool capped)
{
    // A scroll bar that shows while everything fits would narrow the stack and make it taller.
    m_homeScroll->setVerticalScrollBarPolicy(capped ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
}

int PopoverScreen::drillHeight(std::optional<int> homeHeight)
{
    // A home height of 300 gives 420, one of 700 stays 700, and an unknown one gives 560.
    return std::max(420, homeHeight.value_or(560));
}

int PopoverScreen::preferredHeight() const
{
    if (m_route == Route::home) {
        // The floor of 420 is not applied to a measured home screen: at 300 it asks for 300, while
        // its drill-downs ask for 420. Before the first measurement both ask for 560.
        return m_homeHeight.value_or(drillHeight(std::nullopt));
    }
    return drillHeight(m_homeHeight);
}

bool PopoverScreen::setContent(const PopoverContent& content, const PopoverActions& actions)
{
    // m_content starts empty and an empty optional equals no value, so the first content always
    // goes through.
    if (m_content == content) {
        return false; // the actions of an equal content act on the same model
    }
    bool changed = false;
    m_header->setState(PopoverHeader::State{content.canOpenBoard, true, content.askNimbraShortcut, content.update,
                                            content.askNimbraShortcutKeys},
                       actions);
    // These use |= because || would stop calling the later sections once one had changed.
    changed |= m_now->setNow(content.now);
    changed |= m_projects->setContent(content, actions);
    changed |= m_needsYou->setContent(content, actions);
    changed |= m_work->setContent(content, actions);
    changed |= m_activity->setContent(content, actions);
    m_content = content;
    // Last, because the stack's height depends on what the sections now hold, and because a slot
    // of the signal it may emit can already read the new content().
    measureHome();
    return changed;
}

void PopoverScreen::measureHome()
{
    QLayout* layout = m_homeStack->layout();
    // A layout normally waits for a posted event before it is redone; forcing it now makes the
    // figures below reflect the content just set.
    layout->activate();
    // Where text wraps, the height depends on the width, so it is asked for at the popover's fixed
    // width rather than taken from the size hint.
    const int stackHeight = layout->hasHeightForWidth() ? layout->totalHeightForWidth(PopoverChrome::width)
                                                        : layout->totalSizeHint().height();
    const int height = PopoverChrome::headerHeight + stackHeight;
    if (m_homeHeight != height) {
        m_homeHeight = height;
        Q_EMIT preferredHeightChanged();
    }
}

} // namespace pelorin
