/*
 * Builds made-up popover contents for screenshots and wraps them in a window source that answers
 * from memory. homeContent is the base: the stale and twelve-project variants alter it, and the
 * long-names and large-figures variants alter the stale one, so an edit to the base reaches them
 * too. They index its lists and dereference its optionals unchecked, so the base must keep those
 * filled. popoverStates pairs contents with picture names, and source turns one state into the
 * callbacks a PopoverWindow reads. Times count from the fixed clockTime, so repeated runs show the
 * same ages.
 */
#include "PopoverStates.h"

#include <QTimeZone>

namespace pelorin::screenshots {

using namespace Qt::StringLiterals;

namespace {

// Fills one project row. The flow flag sets two things that must agree: the noun (sign-ups for a
// count, conversion rate for a ratio) and how the trend is marked. An absent online figure is not
// the same as 0, and the base content has a row of each kind.
PopoverProjectRow project(const QString& id, const QString& name, std::optional<qint64> online, const QString& value,
                          const QString& change, ChangeWords::Tone tone, QList<double> trend, bool flow)
{
    PopoverProjectRow row;
    row.id = id;
    row.name = name;
    row.online = online;
    row.topPage = u"/pricing"_s;
    row.noun = flow ? u"sign-ups"_s : u"conversion rate"_s;
    row.value = value;
    row.change = ChangeWords{change, tone, u"clear change"_s, u"38"_s};
    row.trend = std::move(trend);
    row.trendIsFlow = flow;
    return row;
}

PopoverContent staleContent()
{
    // The live reads stopped late last night: no online figure, the link retrying.
    PopoverContent content = homeContent();
    // Clears the overall figure only; the project rows keep their own online counts.
    content.now.online.reset();
    content.now.link = LiveStore::Link::retrying(clockTime().addSecs(30));
    // 10 h 42 min is 38,520 seconds; counted back from 10:30 it gives 23:48 the evening before, so
    // the stale time falls on another day than the clock.
    content.now.staleSince = clockTime().addSecs(-(10 * 3600 + 42 * 60));
    return content;
}

// Strains the layout with long texts. It builds on the stale content, so the words about the lost
// link have to fit beside them as well.
PopoverContent longNamesContent()
{
    PopoverContent content = staleContent();
    const QString longName = u"Northwind Coffee Roasters International Wholesale and Retail"_s;
    content.comparisonWords = u"Last 90 days vs the 90 days before that, across every watched project"_s;
    content.projects[0].name = longName;
    content.projects[1].name = u"Harbor Dental Clinics of the Greater Metropolitan Area"_s;
    content.projects[1].noun = u"appointments booked online through the partner portal"_s;
    // A reference into the content, so the edits below land in the note that is returned.
    NimbraNote& note = content.nimbra->note;
    content.nimbra->projectName = longName;
    note.confidence = u"moderately high"_s;
    note.title = u"Orders from the paid social campaigns fell for the third week running, while organic orders held "
                 u"steady"_s;
    note.detail = u"Most of the drop is from the two campaigns that started on Monday; the rest of the paid traffic "
                  u"converts as before, and the newsletter brought more sign-ups than usual."_s;
    note.action = NimbraNote::Action{u"Review the paid social campaigns and pause the two that cost the most"_s, {}};
    content.nimbra->more = 12;
    // Also a reference: the rows are changed in place and keep their ids, channels and actions.
    QList<PopoverContent::WorkRow>& work = *content.work;
    for (PopoverContent::WorkRow& row : work) {
        row.projectName = longName;
        row.item.title = u"Post the long launch thread, with every screenshot and the pricing table, on the company "
                         u"account and the founders' accounts"_s;
    }
    for (PopoverActivityRow& row : *content.activity) {
        row.projectName = longName;
        row.title = u"Stripe Connect stopped syncing payments for the European storefront"_s;
        row.detail = u"from the partner newsletter of the regional chamber of commerce"_s;
    }
    content.activityToday = u"1,234 payments, 5,678 sign-ups, 12 refunds, 3 failed payments and 2 sources stopped"_s;
    return content;
}

// Strains the layout with wide numbers and a long work list. The overall online figure is set
// again here, while the retrying link and the stale time stay.
PopoverContent largeFiguresContent()
{
    PopoverContent content = staleContent();
    content.now.online = 1'234'567;
    // Replaces the figures alone; the summary keeps the time it was given in the base content.
    content.now.today->figures = {{12'345'678, u"visitor"_s, u"visitors"_s}, {987'654, u"sign-up"_s, u"sign-ups"_s}};
    // Gives the same wide values to each row, also to those that had no online figure or a dash.
    for (PopoverProjectRow& row : content.projects) {
        row.online = 12'345;
        row.value = u"$12,345,678"_s;
        row.change = ChangeWords{u"▲ 1,234%"_s, ChangeWords::Tone::improving, u"clear change"_s, u"$9,876,543"_s};
    }
    // Repeats the base rows up to 120, in a separate list because the originals are read
    // throughout the loop. With 3 base rows, i = 119 copies row 2 and gets the id w119. The new
    // ids keep the copies distinct, and an empty base list would make the remainder a division by
    // zero.
    QList<PopoverContent::WorkRow> work;
    for (int i = 0; i < 120; ++i) {
        PopoverContent::WorkRow row = content.work->at(i % content.work->size());
        row.item.id = u"w"_s + QString::number(i);
        work.append(row);
    }
    content.work = work;
    content.nimbra->more = 1'234;
    return content;
}

PopoverContent twelveProjectsContent()
{
    PopoverContent content = homeContent();
    // Copied before the clear below, which would otherwise empty the rows that the loop repeats.
    const QList<PopoverProjectRow> four = content.projects;
    content.projects.clear();
    for (int i = 0; i < 12; ++i) {
        PopoverProjectRow row = four.at(i % four.size());
        row.id = u"p"_s + QString::number(i + 1);
        // Integer division numbers the rounds: i = 5 takes row 1 and becomes "Harbor Notes 2" with
        // the id p6, and i = 11 becomes "Quiet Meadow 3" with the id p12.
        row.name += u" "_s + QString::number(i / four.size() + 1);
        content.projects.append(row);
    }
    return content;
}

} // namespace

// The one instant that the contents and the popover tool's fixed clock share. New York is four
// hours behind UTC in May, so 10:30 there is returned as 14:30 UTC; the tool sets the same zone
// for display.
QDateTime clockTime()
{
    return QDateTime(QDate(2024, 5, 14), QTime(10, 30), QTimeZone("America/New_York"_ba)).toUTC();
}

PopoverContent homeContent()
{
    PopoverContent content;
    const QDateTime now = clockTime();
    content.now.clock = now;
    content.now.online = 27;
    content.now.link = LiveStore::Link::live();
    // Thirty values from a fixed formula, uneven but the same in each run: i = 0 gives 8, i = 1
    // gives 8 + 14 + 0 = 22, and i = 29 gives 8 + 15 + 9 = 32. Minute 12 has no value, so the
    // chart also has a gap to draw.
    for (int i = 0; i < 30; ++i) {
        content.now.minutes.append(i == 12 ? std::nullopt : std::optional<double>(8 + (i * 37) % 23 + i / 3));
    }
    // Dated two minutes before the clock. The count of 1 calls for the singular word and 1342 for
    // the plural, so both forms are needed.
    content.now.today =
        PopoverTodaySummary{now.addSecs(-120), {{1342, u"visitor"_s, u"visitors"_s}, {1, u"sign-up"_s, u"sign-ups"_s}}};
    content.rangeWords = u"Last 30 days"_s;
    content.comparisonWords = u"Last 30 days vs the 30 before"_s;
    content.rangeDays = 30;
    content.trendSlots = 30;
    // The rows differ on purpose: a rising count, a falling rate, one with no online figure, and
    // one with 0 online, dashes and no trend. The trends hold 14, 7, 7 and 0 points, fewer than
    // the 30 slots set above.
    content.projects = {
        project(u"p1"_s, u"Acme Analytics"_s, 14, u"52"_s, u"▲ 37%"_s, ChangeWords::Tone::improving,
                {3, 4, 2, 6, 5, 7, 4, 8, 6, 9, 7, 5, 8, 10}, true),
        project(u"p2"_s, u"Harbor Notes"_s, 3, u"4.2%"_s, u"▼ 0.8 pt"_s, ChangeWords::Tone::worsening,
                {5, 4.8, 4.9, 4.6, 4.4, 4.5, 4.2}, false),
        project(u"p3"_s, u"R&D Sandbox"_s, std::nullopt, u"9"_s, u"0%"_s, ChangeWords::Tone::neutral,
                {1, 0, 2, 1, 0, 3, 1}, true),
        project(u"p4"_s, u"Quiet Meadow"_s, 0, u"—"_s, u"—"_s, ChangeWords::Tone::neutral, {}, true),
    };
    NimbraNote note;
    note.id = u"n1"_s;
    note.projectID = u"p1"_s;
    note.title = u"Sign-ups from the newsletter doubled this week"_s;
    note.detail = u"Tuesday's issue brought 41 sign-ups, twice the usual. A follow-up could keep the pace."_s;
    note.confidence = u"high"_s;
    note.action = NimbraNote::Action{u"Draft a follow-up"_s, {}};
    content.nimbra = PopoverContent::Nimbra{note, u"Acme Analytics"_s, std::nullopt, 2};

    QList<PopoverContent::WorkRow> work;
    for (int i = 0; i < 3; ++i) {
        WorkItem item;
        item.id = u"w"_s + QString::number(i);
        item.projectID = u"p1"_s;
        // The texts and the channels are picked by index from lists of three, so a higher loop
        // bound needs longer lists here and below.
        item.title = QStringList{u"Post the launch thread on the company account"_s, u"Send the May newsletter"_s,
                                 u"Reply to a review"_s}[i];
        item.summary = i == 0 ? std::optional<QString>(u"Five posts, scheduled for 2 PM, with the new screenshots."_s)
                              : std::nullopt;
        item.targetChannel = QStringList{u"social_x"_s, u"email_newsletter"_s, u"app_store"_s}[i];
        // The ages are 5, 35 and 65 hours, so the rows show both hours and days back; the value is
        // in milliseconds.
        item.createAt = now.addSecs(-3600 * (5 + i * 30)).toMSecsSinceEpoch();
        item.availableActions = QList<QString>{u"approve"_s, u"reject"_s};
        // The second row alone carries an approve action in its last field, so the list shows that
        // state beside two plain rows.
        work.append({item, u"Acme Analytics"_s, std::nullopt,
                     i == 1 ? std::optional<WorkAction>(WorkAction::approve) : std::nullopt});
    }
    content.work = work;
    // Newest first, from five minutes to three days before the clock, so rows from today and from
    // earlier days both appear.
    content.activity = QList<PopoverActivityRow>{
        {u"e1"_s, u"p1"_s, u"Acme Analytics"_s, u"Payment $49.00"_s, u"from Stripe"_s, now.addSecs(-300), false},
        {u"e2"_s, u"p2"_s, u"Harbor Notes"_s, u"Sign-up completed"_s, u"from Newsletter"_s, now.addSecs(-2400), false},
        {u"e3"_s, u"p1"_s, u"Acme Analytics"_s, u"Stripe Connect stopped syncing"_s, std::nullopt, now.addSecs(-7200),
         true},
        {u"e4"_s, u"p3"_s, u"R&D Sandbox"_s, u"Goal completed"_s, u"from Google"_s, now.addDays(-1), false},
        {u"e5"_s, u"p2"_s, u"Harbor Notes"_s, u"Refund $12.00"_s, std::nullopt, now.addDays(-3), true},
    };
    // Written by hand, not counted from the rows: it matches e1 and e2, so change them together.
    content.activityToday = u"1 payment, 1 sign-up"_s;
    content.canOpenBoard = true;
    content.askNimbraShortcut = true;
    content.update = PopoverUpdate{u"2.4.0"_s, true, false};
    return content;
}

// Lists the pictures in the order they are drawn. The names become file names and must differ, or
// a later picture overwrites an earlier one. The values are given by position, so reordering the
// members of PopoverState would shift them.
QList<PopoverState> popoverStates()
{
    const QString server = u"https://app.pelorin.example"_s;
    // The first four entries name no route, and the popover tool then leaves the window's height
    // alone; with a route it opens that screen at its full height.
    QList<PopoverState> states{
        {u"signed-out"_s, true, false, {false, SignInPanel::Stage::idle, {}, server}, {}},
        {u"waiting-for-approval"_s, true, false, {true, SignInPanel::Stage::waiting, {}, server}, {}},
        {u"loading"_s, false, false, {}, {}},
        {u"error"_s, false, false, {}, {u"Could not reach app.pelorin.example. Check your connection."_s, true}},
        {u"home"_s, false, true, {}, {}, PopoverScreen::Route::home},
        {u"work"_s, false, true, {}, {}, PopoverScreen::Route::work},
        {u"activity"_s, false, true, {}, {}, PopoverScreen::Route::activity},
        {u"home-no-compositor"_s, false, true, {}, {}, PopoverScreen::Route::home, false},
    };
    // Sets the content by name after the positional values, and moves it in because the argument
    // is already a copy.
    const auto home = [](const QString& name, PopoverContent content,
                         PopoverScreen::Route route = PopoverScreen::Route::home) {
        PopoverState state{name, false, true, {}, {}, route};
        state.content = std::move(content);
        return state;
    };
    states.append(home(u"stale"_s, staleContent()));
    states.append(home(u"long-names"_s, longNamesContent()));
    states.append(home(u"long-names-work"_s, longNamesContent(), PopoverScreen::Route::work));
    states.append(home(u"long-names-activity"_s, longNamesContent(), PopoverScreen::Route::activity));
    states.append(home(u"large-figures"_s, largeFiguresContent()));
    states.append(home(u"twelve-projects"_s, twelveProjectsContent()));
    return states;
}

// The callbacks capture copies, so the source stays valid after the state passed in is gone.
PopoverWindowSource source(const PopoverState& state)
{
    PopoverWindowSource source;
    source.needsSignIn = [state] { return state.needsSignIn; };
    source.hasSnapshot = [state] { return state.hasSnapshot; };
    // False for "signed-out", which needs a sign-in and is not configured; true for
    // "waiting-for-approval", which is configured, and for states that need no sign-in.
    source.isConfigured = [state] { return state.signIn.configured || !state.needsSignIn; };
    source.update = [] { return std::optional<PopoverUpdate>(PopoverUpdate{u"2.4.0"_s, true, false}); };
    // Ignores the time it is given: the content was built from the fixed clock, so asking later
    // changes nothing.
    source.content = [content = state.content](const QDateTime&) { return content; };
    source.actions = [] { return PopoverActions{}; };
    source.signIn = [state] { return state.signIn; };
    source.loading = [state] { return state.loading; };
    return source;
}

} // namespace pelorin::screenshots
