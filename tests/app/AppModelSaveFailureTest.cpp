/*
 * Checks two things that happen beside the refresh itself: how a failed settings write is
 * reported, and where large old values are freed. A write failure is set on the fake settings and
 * must appear in errorMessage() without touching the connection state, until a later write works.
 * The release tests hand over a probe that records the thread of its destructor, then wait for the
 * worker before reading the record.
 */
#include "AppModelFixture.h"
#include "app/ReleaseOffMainThread.h"

#include <QThread>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

// The reason has no full stop; the shown text puts a fixed opening before it and the full stop
// after it.
const QString fullDisk = u"the file /home/u/.config/app.json could not be written"_s;
const QString shownFailure =
    u"Your settings could not be saved: the file /home/u/.config/app.json could not be written."_s;

} // namespace

TEST_F(AppModelFixture, AFailedSettingsWriteIsShownUntilAWriteSucceedsAndLeavesTheConnectionAlone)
{
    startModel();
    ASSERT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    ASSERT_FALSE(model->errorMessage());

    settings.syncFailure = fullDisk;
    model->setDashboardRange(u"7d"_s);
    EXPECT_EQ(model->errorMessage(), shownFailure);
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    // Lets the refresh caused by the new range finish, since a good pass clears its own errors but
    // must leave this one.
    waitForIdle();
    EXPECT_EQ(model->preferences().dashboardRange, u"7d"_s) << "the change holds while the app runs";
    EXPECT_EQ(model->errorMessage(), shownFailure) << "a refresh that succeeds does not hide it";
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);

    // Every path that saves reports it: the panes' direct change too.
    settings.syncFailure = u"the folder is read-only"_s;
    AppPreferences changed = model->preferences();
    changed.digestHour = 7;
    // The new reason replaces the earlier one, which shows that this write was tried and failed by
    // itself.
    model->setPreferences(changed);
    EXPECT_EQ(model->errorMessage(), u"Your settings could not be saved: the folder is read-only."_s);

    settings.syncFailure.reset();
    model->setDashboardRange(u"30d"_s);
    waitForIdle();
    EXPECT_FALSE(model->errorMessage()) << "a write that works clears it";
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
}

TEST_F(AppModelFixture, AFailedWriteOfTheAccountSettingsIsShownAfterItsRefresh)
{
    startModel();
    settings.syncFailure = fullDisk;
    // No new token is given, and the model stays connected with the stored one. The result is true
    // although the write failed, so callers have to look at errorMessage() for that.
    EXPECT_TRUE(run(model->saveSettings(server.baseURL().toString(), QString(), 300, false)))
        << "the account itself is connected";
    EXPECT_EQ(model->connectionState(), AppModel::ConnectionState::connected);
    EXPECT_EQ(model->errorMessage(), shownFailure);
}

namespace {

// Notes the thread its destructor runs on.
struct ThreadProbe
{
    // The slot is shared so that it outlives the probe; null means that no destructor has written
    // to it yet.
    std::shared_ptr<QThread*> freedOn = std::make_shared<QThread*>(nullptr);
    ThreadProbe() = default;
    // Empties the source, so a moved-from probe records nothing when it dies. Declaring this also
    // removes the copy constructor, so code that copied a probe would not compile.
    ThreadProbe(ThreadProbe&& other) noexcept : freedOn(std::move(other.freedOn)) {}
    ~ThreadProbe()
    {
        if (freedOn) {
            *freedOn = QThread::currentThread();
        }
    }
};

} // namespace

TEST(ReleaseOffMainThread, FreesTheValueOnAWorkerWithoutCopyingIt)
{
    ThreadProbe probe;
    // Taken before the move, which leaves probe.freedOn null.
    const std::shared_ptr<QThread*> freedOn = probe.freedOn;
    QList<QString> records(1000, u"record"_s);
    const QString* const data = records.constData();
    std::optional<std::pair<ThreadProbe, QList<QString>>> old(std::in_place, std::move(probe), std::move(records));
    EXPECT_EQ(old->second.constData(), data) << "moved, not copied";

    releaseOffMainThread(std::move(old));
    // The worker writes the slot, so it may be read only after this wait.
    waitForReleases();
    ASSERT_NE(*freedOn, nullptr) << "freed";
    EXPECT_NE(*freedOn, QThread::currentThread()) << "on another thread than the caller's";

    // Every release is freed on that one thread: releasing starts no thread of its own.
    ThreadProbe next;
    const std::shared_ptr<QThread*> nextFreedOn = next.freedOn;
    releaseOffMainThread(std::optional<ThreadProbe>(std::move(next)));
    waitForReleases();
    EXPECT_EQ(*nextFreedOn, *freedOn);
}
