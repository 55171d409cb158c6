#pragma once

#include "core/Error.h"
#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverStyle.h"

#include <QCoroSignal>
#include <QCoroTask>
#include <QDateTime>
#include <QLocale>
#include <QObject>
#include <QPointer>
#include <QTimeZone>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace pelorin::test {

using namespace Qt::StringLiterals;

// 10:30 on Tuesday 14 May 2024 in New York.
inline QDateTime fixtureClock()
{
    // New York is four hours behind UTC in May, so this is 14:30 UTC.
    return QDateTime(QDate(2024, 5, 14), QTime(10, 30), QTimeZone("America/New_York"_ba)).toUTC();
}

inline PopoverProjectRow projectRow(const QString& id, const QString& name)
{
    PopoverProjectRow row;
    row.id = id;
    row.name = name;
    row.noun = u"visitors"_s;
    row.value = u"1.2K"_s;
    row.change = ChangeWords{u"▲ 12%"_s, ChangeWords::Tone::improving, u"1.2K vs 1.1K · clear change"_s, u"1.1K"_s};
    row.trend = {1, 3, 2, 5, 4};
    row.trendIsFlow = true;
    return row;
}

inline WorkItem workItem(const QString& id, const QString& title, QList<QString> actions = {u"approve"_s, u"reject"_s})
{
    WorkItem item;
    item.id = id;
    item.projectID = u"p1"_s;
    item.title = title;
    item.availableActions = std::move(actions);
    return item;
}

inline PopoverActivityRow activityRow(const QString& id, const QString& title, const QDateTime& at,
                                      bool warning = false)
{
    return PopoverActivityRow{id, u"p1"_s, u"Acme"_s, title, u"from Newsletter"_s, at, warning};
}

// Views word times and figures in en-US and New York time.
class PinnedLocale : public ::testing::Test
{
protected:
    // The default locale and the style's time zone are process-wide, so TearDown() puts the
    // system's back for later tests. SetUp() runs after the fixture is constructed: members of a
    // derived fixture are built before these settings apply.
    void SetUp() override
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        PopoverStyle::setTimeZone(QTimeZone("America/New_York"_ba));
    }
    void TearDown() override
    {
        QLocale::setDefault(QLocale::system());
        PopoverStyle::setTimeZone(QTimeZone::systemTimeZone());
    }
};

// A home screen's worth of content: live figures, projects, work and activity.
inline PopoverContent fixtureContent(int projects = 3)
{
    PopoverContent content;
    content.now.clock = fixtureClock();
    content.now.online = 12;
    content.now.link = LiveStore::Link::live();
    for (int i = 0; i < 30; ++i) {
        // Minutes 3, 10, 17 and 24 have no value, which gives the series gaps; the others vary
        // between 0 and 22, for example 37 % 23 = 14 at minute 1.
        content.now.minutes.append(i % 7 == 3 ? std::nullopt : std::optional<double>((i * 37) % 23));
    }
    content.now.today = PopoverTodaySummary{fixtureClock().addSecs(-120),
                                            {{340, u"visitor"_s, u"visitors"_s}, {1, u"sign-up"_s, u"sign-ups"_s}}};
    content.rangeWords = u"Last 30 days"_s;
    content.comparisonWords = u"Last 30 days vs the 30 before"_s;
    for (int i = 0; i < projects; ++i) {
        content.projects.append(projectRow(u"p"_s + QString::number(i + 1), u"Project "_s + QString::number(i + 1)));
    }
    // Both lists are set but empty; a test that needs rows assigns its own before the window is
    // shown.
    content.work = QList<PopoverContent::WorkRow>{};
    content.activity = QList<PopoverActivityRow>{};
    content.canOpenBoard = true;
    return content;
}

// Records what the popover asks of the app. `act` waits until the test opens its gate, then fails
// with the set error, if any.
class RecordingActions : public QObject
{
    Q_OBJECT

public:
    struct Act
    {
        WorkAction action;
        QString itemID;
    };

    QList<std::optional<QString>> boards;
    int asks = 0;
    int installs = 0;
    QList<Act> acts;
    // Read when the gate opens, not when the action starts, so a test may set it at any point
    // before open().
    std::shared_ptr<Error> failure;

    // The callbacks hold a QPointer, so one that is called after the recorder is gone does
    // nothing.
    PopoverActions actions()
    {
        QPointer<RecordingActions> self(this);
        return PopoverActions{[self](std::optional<QString> projectID) {
                                  if (self) {
                                      self->boards.append(projectID);
                                  }
                              },
                              [self] {
                                  if (self) {
                                      ++self->asks;
                                  }
                              },
                              [self] {
                                  if (self) {
                                      ++self->installs;
                                  }
                              },
                              [self](WorkAction action, WorkItem item) { return act(self, action, std::move(item)); }};
    }

    // A signal is not remembered: this releases the actions already waiting, and one started later
    // waits for the next call.
    void open() { Q_EMIT opened(); }

Q_SIGNALS:
    void opened();

private:
    // Static, with its arguments kept in the coroutine's frame, so it does not lean on this while
    // suspended. The recorder may be destroyed during the wait, hence the second check of self.
    static QCoro::Task<void> act(QPointer<RecordingActions> self, WorkAction action, WorkItem item)
    {
        if (!self) {
            co_return;
        }
        self->acts.append(Act{action, item.id});
        auto opening = qCoro(self.data(), &RecordingActions::opened);
        co_await std::move(opening);
        if (self && self->failure) {
            std::shared_ptr<Error> failure = self->failure;
            // Throwing the dereferenced base would slice it to Error, so the concrete type is made
            // again: a cancellation stays one, and anything else becomes a TransportError with the
            // same message.
            if (dynamic_cast<Cancelled*>(failure.get())) {
                throw Cancelled();
            }
            throw TransportError(QNetworkReply::TimeoutError, failure->message());
        }
    }
};

} // namespace pelorin::test
