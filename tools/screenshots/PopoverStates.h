#pragma once

#include "popover/PopoverContent.h"
#include "popover/PopoverScreen.h"
#include "popover/PopoverWindowSource.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace pelorin::screenshots {

// 10:30 on Tuesday 14 May 2024, New York.
QDateTime clockTime();

// A home screen with every section filled: live figures, four projects, a note, work and activity.
PopoverContent homeContent();

// One state of the popover as the screenshot tool renders it, and as the layout tests check it.
struct PopoverState
{
    QString name;
    bool needsSignIn = false;
    bool hasSnapshot = true;
    SignInPanel::State signIn;
    LoadingOrError::State loading;
    std::optional<PopoverScreen::Route> route;
    // Drawn as where a compositing manager runs: rounded, with a shadow.
    bool composited = true;
    PopoverContent content = homeContent();
};

// Every state: the panels, the three routes, and the home screen with content that strains the layout
// (no connection for hours, long names, large figures, twelve projects).
QList<PopoverState> popoverStates();

// A window source that shows the state.
PopoverWindowSource source(const PopoverState& state);

} // namespace pelorin::screenshots
