#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverScreenRoute.h"
#include "popover/SettingsMenu.h"

#include <QWidget>
#include <optional>

class QScrollArea;
class QStackedLayout;

namespace pelorin {

class ActivityView;
class DrillHeader;
class NeedsYouSection;
class NowCard;
class PopoverChrome;
class PopoverHeader;
class ProjectsSection;
class WorkView;

// The live screen: home (Now card, projects, needs-you) and the Work and Activity drill-downs. It is
// updated in place from each new content value, so the route, scroll positions, hover and a work
// card's failure survive rebuilds.
class PopoverScreen : public QWidget
{
    Q_OBJECT

public:
    using Route = PopoverScreenRoute;

    explicit PopoverScreen(SettingsMenu::Hooks hooks, QWidget* parent = nullptr);

    // Answers whether anything changed.
    bool setContent(const PopoverContent& content, const PopoverActions& actions);
    const std::optional<PopoverContent>& content() const { return m_content; }

    Route route() const { return m_route; }
    void setRoute(Route route);

    // The home screen's natural height, header included, once it has been laid out.
    std::optional<int> homeHeight() const { return m_homeHeight; }
    // The height the screen asks for on its current route.
    int preferredHeight() const;
    // A drill-down keeps the home screen's height but is never lower than 420; 560 before any is known.
    static int drillHeight(std::optional<int> homeHeight);

    // The home stack scrolls only when the screen cannot give the home screen its whole height.
    void setHeightCapped(bool capped);

    PopoverHeader* header() const { return m_header; }
    DrillHeader* workHeader() const { return m_workHeader; }
    DrillHeader* activityHeader() const { return m_activityHeader; }
    NowCard* nowCard() const { return m_now; }
    ProjectsSection* projects() const { return m_projects; }
    NeedsYouSection* needsYou() const { return m_needsYou; }
    WorkView* workView() const { return m_work; }
    ActivityView* activityView() const { return m_activity; }
    QScrollArea* homeScroll() const { return m_homeScroll; }

Q_SIGNALS:
    void preferredHeightChanged();
    // The user chose something that hands focus to another window.
    void handedOff();

private:
    void measureHome();

    Route m_route = Route::home;
    std::optional<int> m_homeHeight;
    std::optional<PopoverContent> m_content;
    QStackedLayout* m_pages;
    PopoverHeader* m_header;
    QWidget* m_homeStack;
    QScrollArea* m_homeScroll;
    NowCard* m_now;
    ProjectsSection* m_projects;
    NeedsYouSection* m_needsYou;
    PopoverChrome* m_home;
    DrillHeader* m_workHeader;
    WorkView* m_work;
    PopoverChrome* m_workPage;
    DrillHeader* m_activityHeader;
    ActivityView* m_activity;
    PopoverChrome* m_activityPage;
};

} // namespace pelorin
