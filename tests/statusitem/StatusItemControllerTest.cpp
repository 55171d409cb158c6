/*
 * Exercises the controller that turns model state into the status item's appearance, and the
 * drawing of its icon. The controller gets callbacks for the content, the objects to watch and, in
 * one test, the next moment the content changes. Property signals or a timer lead to a new
 * evaluation, and a changed result reaches RecordingItem. Evaluation waits for the event loop, so
 * the tests change a model or the virtual clock, call drainEvents() and then check.
 */
#include "statusitem/StatusItemController.h"

#include "statusitem/StatusItemIcon.h"
#include "support/VirtualTime.h"

#include <QObject>
#include <gtest/gtest.h>

using namespace pelorin;

namespace {

// Keeps each appearance it is given, in order, so a test can count updates as well as read the
// latest. appearance() needs at least one, as last() must not be called on an empty list.
class RecordingItem final : public StatusItem
{
public:
    void setAppearance(const Appearance& appearance) override { m_shown.append(appearance); }
    const Appearance& appearance() const override { return m_shown.last(); }
    Form form() const override { return Form::statusNotifier; }

    QList<Appearance> m_shown;
};

} // namespace

class Observed : public QObject
{
    Q_OBJECT
    Q_PROPERTY(int value READ value NOTIFY valueChanged)
    Q_PROPERTY(int other READ other NOTIFY otherChanged)

public:
    int value() const { return m_value; }
    int other() const { return 0; }
    void set(int value)
    {
        m_value = value;
        Q_EMIT valueChanged();
    }
    void touchOther() { Q_EMIT otherChanged(); }

Q_SIGNALS:
    void valueChanged();
    void otherChanged();

private:
    int m_value = 0;
};

TEST(StatusItemController, OneEvaluationPerTurnAndNoUpdateForTheSameContent)
{
    RecordingItem item;
    Observed model;
    std::unique_ptr<Observed> store;
    test::VirtualTime time;
    // Declared after everything its arguments and callbacks refer to, so it is destroyed first.
    StatusItemController controller(
        item,
        [&](const QDateTime&) {
            StatusItemContent content;
            content.text = QString::number(model.value() + (store ? store->value() : 0));
            content.accessibilityLabel = QStringLiteral("Pelorin, ") + *content.text;
            return content;
        },
        [&] {
            return QList<QObject*>{&model, store.get()};
        },
        time, time);
    test::drainEvents();
    ASSERT_EQ(item.m_shown.size(), 1);
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("0"));
    EXPECT_EQ(item.m_shown.last().icons.size(), StatusItemIcon::sizes().size());

    // Many signals in one turn: one evaluation, one new appearance.
    const int evaluations = controller.evaluationCount();
    for (int i = 1; i <= 5; ++i) {
        model.set(i);
    }
    model.touchOther();
    test::drainEvents();
    // Five set() calls and one touchOther() make six signals, yet the count rises by one.
    EXPECT_EQ(controller.evaluationCount(), evaluations + 1);
    ASSERT_EQ(item.m_shown.size(), 2);
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("5"));
    EXPECT_EQ(item.m_shown.last().accessibleDescription, QStringLiteral("Pelorin, 5"));

    // A signal that changes nothing shown leaves the item alone.
    model.touchOther();
    test::drainEvents();
    EXPECT_EQ(item.m_shown.size(), 2);

    // A store that appears later is watched from the evaluation after it appeared.
    store = std::make_unique<Observed>();
    model.touchOther();
    test::drainEvents();
    store->set(10);
    test::drainEvents();
    // 5 from the model and 10 from the store.
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("15"));
}

TEST(StatusItemController, EvaluatesAgainWhenTheContentChangesWithTimeAndArmsNoTimerOtherwise)
{
    RecordingItem item;
    Observed model; // value: when the content turns, in seconds after the start
    test::VirtualTime time;
    const QDateTime start = time.now();
    const auto turnsAt = [&] { return start.addSecs(model.value()); };
    model.set(60);
    // Optional, so the controller can be destroyed before the clock, which is then asked for its
    // timers.
    std::optional<StatusItemController> controller;
    controller.emplace(
        item,
        [&](const QDateTime& now) {
            StatusItemContent content;
            content.text = now >= turnsAt() ? QStringLiteral("late") : QStringLiteral("early");
            return content;
        },
        [&] { return QList<QObject*>{&model}; }, time, time,
        [&](const QDateTime& now) { return now < turnsAt() ? std::optional(turnsAt()) : std::nullopt; });
    test::drainEvents();
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("early"));
    EXPECT_EQ(time.pendingTimers(), 1);

    // A change that moves the moment replaces the wait: one timer, due at the new moment.
    model.set(90);
    test::drainEvents();
    EXPECT_EQ(time.pendingTimers(), 1);
    EXPECT_EQ(time.nextDue(), start.addSecs(90).toMSecsSinceEpoch());

    // The turn is at 90 s: 89 is still early, and one second more meets it exactly, which >=
    // counts as late.
    time.advance(std::chrono::seconds(89));
    test::drainEvents();
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("early"));
    time.advance(std::chrono::seconds(1));
    test::drainEvents();
    EXPECT_EQ(item.m_shown.last().label, QStringLiteral("late"));
    // Nothing left to wait for: no timer runs on.
    EXPECT_EQ(time.pendingTimers(), 0);

    // A controller that goes leaves no timer behind.
    model.set(200);
    // The clock stands at 90 s and the turn has moved to 200 s, ahead again, so a timer is armed.
    test::drainEvents();
    EXPECT_EQ(time.pendingTimers(), 1);
    controller.reset();
    EXPECT_EQ(time.pendingTimers(), 0);
}

TEST(StatusItemIcon, SquareImagesWithTheAttentionDotInTheCorner)
{
    StatusItemContent content;
    content.glyph = StatusItemContent::Glyph::minuteBars({1, 2, 3, 4});
    content.needsLook = true;
    const QList<QImage> images =
        StatusItemIcon::images(content, StatusItemIcon::Ink{QColor(Qt::white), std::nullopt, true});
    ASSERT_EQ(images.size(), 5);
    for (int i = 0; i < images.size(); ++i) {
        EXPECT_EQ(images[i].size(), QSize(StatusItemIcon::sizes()[i], StatusItemIcon::sizes()[i]));
    }
    const QImage& large = images.last();
    // Nine pixels in from the right and top edges lies inside the dot. rgb() leaves alpha out of
    // the comparison.
    EXPECT_EQ(large.pixelColor(large.width() - 9, 9).rgb(), QColor(0xFF, 0x9F, 0x0A).rgb());

    // Every glyph draws something in the given colour.
    for (const auto& glyph : {StatusItemContent::Glyph::brand(), StatusItemContent::Glyph::warning(),
                              StatusItemContent::Glyph::minuteBars({5, 9})}) {
        StatusItemContent plain;
        plain.glyph = glyph;
        const QImage image =
            StatusItemIcon::image(plain, StatusItemIcon::Ink{QColor(Qt::black), std::nullopt, false}, 48);
        // PELORIN_SCREENSHOT_DIR keeps the pictures for a look.
        if (const QString dir = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !dir.isEmpty()) {
            image.save(dir + QStringLiteral("/status-glyph-%1.png").arg(glyph.value.index()));
        }
        int opaque = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // Counts only nearly solid pixels, alpha above 200 of 255, so faint edges alone do
                // not pass.
                opaque += qAlpha(image.pixel(x, y)) > 200 ? 1 : 0;
            }
        }
        EXPECT_GT(opaque, 40);
    }
}

#include "StatusItemControllerTest.moc"
