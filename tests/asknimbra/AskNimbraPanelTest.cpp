/*
 * Drives the panel's controller, its view and the asking session as a user would, with clicks and
 * keys, against a scripted server and a clock that moves only when told. A typed question goes
 * from the field through the session to the server; the answer, failure or stop comes back and
 * shows in the view on a later turn of the event loop, so tests drain events or wait before they
 * look at widgets. Holding a route keeps a question in the asking state until the server is told
 * to release it.
 */
#include "asknimbra/AskNimbraPanelController.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/AskNimbraWindow.h"
#include "asknimbra/ExchangeView.h"
#include "asknimbra/MarkdownView.h"
#include "shared/WindowFrame.h"
#include "support/AsyncTest.h"
#include "support/ScriptedServer.h"
#include "support/VirtualTime.h"

#include <QApplication>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

using namespace pelorin;
using namespace pelorin::test;
using namespace Qt::StringLiterals;

namespace {

const QByteArray askPath = "/api/v4/pelorin/portfolio/nimbra/ask";

} // namespace

// The members are made in the order they stand, and later ones use earlier ones: the client needs
// the server and the clock, the controller's session the client and the clock. Reordering them
// would hand out members not yet made.
class AskNimbraPanelTest : public ::testing::Test
{
protected:
    VirtualTime time;
    ScriptedServer server;
    std::shared_ptr<PelorinAPIClient> client = std::make_shared<PelorinAPIClient>(
        APIClientConfiguration{server.baseURL().toString(), u"secret-token"_s}, time);
    int boardsOpened = 0;
    // The view's first action always answers p1, the second only counts its calls, and the third
    // is left empty.
    std::unique_ptr<AskNimbraPanelController> controller = std::make_unique<AskNimbraPanelController>(
        std::make_unique<AskNimbraSession>([this] { return client; }, time, time),
        AskNimbraView::Actions{[] { return std::optional<QString>(u"p1"_s); }, [this] { ++boardsOpened; }, {}}, time,
        time);

    void TearDown() override
    {
        controller.reset();
        // Tasks that still hold the client (a cancel request in flight) end before the clock goes.
        const std::weak_ptr<PelorinAPIClient> remaining = client;
        // Drops only the test's own reference. The weak pointer expires when the last task has let
        // go of the client, so waiting for that keeps the clock and the server alive for as long
        // as they are used.
        client.reset();
        EXPECT_TRUE(waitUntil([&] { return remaining.expired(); }));
        drainEvents();
    }

    AskNimbraView& view() { return *controller->view(); }
    // Sends the text with Return, as a user does. A failed wait ends only this helper, not the
    // test that called it, which then goes on without the question typed.
    void type(const QString& text)
    {
        // The view takes the session's end on a later turn of the event loop; until then the field is
        // still disabled and a key sent to it goes nowhere.
        ASSERT_TRUE(waitUntil([this] { return view().questionField()->isEnabled(); }));
        view().questionField()->setText(text);
        QTest::keyClick(view().questionField(), Qt::Key_Return);
    }
};

TEST_F(AskNimbraPanelTest, ToggleShowsThePanelCentredNearTheTopAndHidesIt)
{
    EXPECT_EQ(controller->panel(), nullptr);
    controller->toggle();
    AskNimbraWindow* panel = controller->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_TRUE(panel->windowFlags().testFlag(Qt::FramelessWindowHint));
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect frame = panel->geometry();
    // The 620-wide view sits inside the frame's border.
    EXPECT_EQ(view().width(), 620);
    EXPECT_EQ(frame.width(), 620 + 2 * WindowFrame::border);
    // One pixel is allowed for the half lost when an odd difference is divided.
    EXPECT_LE(std::abs(frame.center().x() - available.center().x()), 1);
    EXPECT_EQ(frame.top(), available.top() + qRound(available.height() * 0.22));
    // The window's focusWidget() answers even when the window is not active, where hasFocus()
    // would be false.
    EXPECT_EQ(view().window()->focusWidget(), view().questionField());

    controller->toggle();
    EXPECT_FALSE(panel->isVisible());
    controller->toggle();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(controller->panel(), panel);

    // Escape and closing hide the panel; it is never destroyed.
    QTest::keyClick(view().questionField(), Qt::Key_Escape);
    EXPECT_FALSE(panel->isVisible());
    controller->show();
    panel->close();
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(controller->panel(), panel);
}

TEST_F(AskNimbraPanelTest, WithACompositorThePanelAsSeenIsPlacedAndItsMarginMovesNothing)
{
    controller->show();
    AskNimbraWindow* panel = controller->panel();
    controller->hide();
    // The probe is swapped while the panel is hidden because the next show is what puts its answer
    // to use. The panel has to exist for that, hence the first show.
    panel->frame().setProbe([] { return WindowCompositing::Facts{true, true}; });
    controller->show();
    ASSERT_TRUE(panel->testAttribute(Qt::WA_TranslucentBackground));
    const int margin = WindowFrame::shadowMargin;
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    const QRect visible = panel->frame().visibleRect().translated(panel->pos());
    EXPECT_EQ(visible.width(), 620 + 2 * WindowFrame::border);
    // The window is larger than what is seen by the margin on each side, and the placement counts
    // from the seen part: with the window's own top at 22 percent the panel would appear lower by
    // the margin.
    EXPECT_EQ(panel->geometry(), visible.adjusted(-margin, -margin, margin, margin));
    EXPECT_LE(std::abs(visible.center().x() - available.center().x()), 1);
    EXPECT_EQ(visible.top(), available.top() + qRound(available.height() * 0.22));

    // A press in the shadow's margin does not drag the panel.
    const QPoint before = panel->pos();
    QTest::mousePress(panel, Qt::LeftButton, {}, QPoint(margin / 2, margin / 2));
    QTest::mouseMove(panel, QPoint(margin / 2 + 40, margin / 2 + 40));
    QTest::mouseRelease(panel, Qt::LeftButton, {}, QPoint(margin / 2 + 40, margin / 2 + 40));
    EXPECT_EQ(panel->pos(), before);
}

TEST_F(AskNimbraPanelTest, PlacementIsCentredWithItsTopAtTwentyTwoPercent)
{
    // Across: (1000 - 620) / 2 = 190. Down: 800 * 0.22 = 176. The panel's height plays no part.
    EXPECT_EQ(AskNimbraPanelController::placement(QRect(0, 0, 1000, 800), QSize(620, 120)), QPoint(190, 176));
    // A screen that does not start at 0, 0 adds its own corner: 1920 + (1280 - 620) / 2 = 2250,
    // and 30 + 169.4 rounds to 199.
    EXPECT_EQ(AskNimbraPanelController::placement(QRect(1920, 30, 1280, 770), QSize(620, 200)), QPoint(2250, 199));
}

TEST_F(AskNimbraPanelTest, ReturnOnBlanksSendsNothingAndEmptiesTheField)
{
    controller->show();
    type(u"   "_s);
    EXPECT_TRUE(view().questionField()->text().isEmpty());
    EXPECT_TRUE(controller->session().exchanges().isEmpty());
    drainEvents();
    EXPECT_FALSE(view().conversationArea()->isVisible());
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(AskNimbraPanelTest, WhileAskingTheFieldIsDisabledAndTheCounterRuns)
{
    server.hold("POST", askPath);
    controller->show();
    EXPECT_FALSE(view().stopButton()->isVisible());
    type(u"How is traffic?"_s);
    EXPECT_TRUE(view().questionField()->text().isEmpty());
    drainEvents();
    EXPECT_FALSE(view().questionField()->isEnabled());
    EXPECT_TRUE(view().stopButton()->isVisible());
    EXPECT_TRUE(view().conversationArea()->isVisible());
    ASSERT_EQ(view().exchangeViews().size(), 1);
    ExchangeView* exchange = view().exchangeViews().first();
    EXPECT_EQ(exchange->questionLabel()->text(), u"How is traffic?"_s);
    EXPECT_EQ(exchange->counterLabel()->text(), u"Nimbra is reading your projects \u00b7 0 s"_s);
    // Whole seconds are shown, rounded down: 999 ms still read 0 s, and one more makes it 1 s.
    time.advance(std::chrono::milliseconds(999));
    EXPECT_EQ(exchange->counterLabel()->text(), u"Nimbra is reading your projects \u00b7 0 s"_s);
    time.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(exchange->counterLabel()->text(), u"Nimbra is reading your projects \u00b7 1 s"_s);

    // No ticker while hidden; the question keeps asking and the counter catches up when shown.
    controller->hide();
    EXPECT_FALSE(view().isTicking());
    // 1 s before hiding and 5 s hidden make the 6 s below, so the counter has to come from the
    // time elapsed, not from counted ticks.
    time.advance(std::chrono::seconds(5));
    EXPECT_TRUE(controller->session().isAsking());
    controller->show();
    EXPECT_TRUE(view().isTicking());
    EXPECT_EQ(exchange->counterLabel()->text(), u"Nimbra is reading your projects \u00b7 6 s"_s);

    QTest::mouseClick(view().stopButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(view().questionField()->isEnabled());
    EXPECT_FALSE(view().stopButton()->isVisible());
    EXPECT_FALSE(view().isTicking());
    EXPECT_EQ(exchange->failureLabel()->text(), u"Stopped."_s);
    EXPECT_TRUE(exchange->failureLabel()->isVisible());
    server.releaseAll();
}

TEST_F(AskNimbraPanelTest, AnswersShowAsMarkdownAndTheFooterActs)
{
    server.route(
        "POST", askPath,
        ScriptedResponse::json(
            R"({"run_id": "r1", "project_id": "p1", "status": "succeeded", "output_json": "{\"answer\": \"**Up** 12%\"}"})"));
    controller->show();
    type(u"<b>Traffic?</b>"_s);
    ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
    drainEvents();
    ExchangeView* exchange = view().exchangeViews().first();
    EXPECT_EQ(exchange->questionLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(exchange->answerView()->isVisible());
    // The stars around Up are gone, as the answer was read as Markdown and not shown raw.
    EXPECT_EQ(exchange->answerView()->document()->toPlainText(), u"Up 12%"_s);
    EXPECT_EQ(exchange->answerView()->blocks().size(), 1);

    QTest::mouseClick(view().newConversationButton(), Qt::LeftButton);
    drainEvents();
    EXPECT_TRUE(controller->session().exchanges().isEmpty());
    EXPECT_FALSE(view().conversationArea()->isVisible());
    EXPECT_TRUE(controller->isVisible());
    EXPECT_EQ(view().window()->focusWidget(), view().questionField());

    type(u"Again"_s);
    ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
    drainEvents();
    QTest::mouseClick(view().openBoardButton(), Qt::LeftButton);
    EXPECT_EQ(boardsOpened, 1);
    EXPECT_FALSE(controller->isVisible());
}

TEST_F(AskNimbraPanelTest, RendersAConversationWithinItsBounds)
{
    // The answer has to be a JSON string inside JSON. QJsonDocument takes only an object or an
    // array at the top, so the string is wrapped in an array, which escapes it, and the two
    // brackets are cut off again: ["x"] becomes "x".
    const QByteArray answer =
        R"({"run_id": "r1", "project_id": "p1", "status": "succeeded", "output_json": )" +
        QJsonDocument(
            QJsonArray{QString::fromUtf8(
                QJsonDocument(QJsonObject{{u"answer"_s, u"## This week\nTraffic is **up 12%** across "
                                                        u"your portfolio, led by [Alpha](https://alpha.example)."
                                                        u"\n- Alpha: 4,210 visits\n- Beta: 1,032 visits\n1. "
                                                        u"Check the `signup` funnel\n\n| Project | Visits | "
                                                        u"Change |\n|---|---:|---:|\n| Alpha | 4,210 | +18% "
                                                        u"|\n| Beta | 1,032 | -3% |"_s}})
                    .toJson(QJsonDocument::Compact))})
            .toJson(QJsonDocument::Compact)
            .mid(1)
            .chopped(1) +
        "}";
    server.route("POST", askPath, ScriptedResponse::json(answer));
    controller->show();
    type(u"How did the portfolio do this week?"_s);
    ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
    server.hold("POST", askPath);
    type(u"And which project needs attention?"_s);
    drainEvents();
    AskNimbraWindow* panel = controller->panel();
    panel->adjustSize();
    EXPECT_EQ(view().width(), 620);
    EXPECT_EQ(panel->width(), 620 + 2 * WindowFrame::border);
    EXPECT_LE(panel->height(), 460 + 200);
    const QImage image = panel->grab().toImage();
    EXPECT_FALSE(image.isNull());
    // The picture is written only when a folder is named in the environment; a normal run just
    // checks that it can be drawn.
    if (const QString folder = qEnvironmentVariable("PELORIN_SCREENSHOT_DIR"); !folder.isEmpty()) {
        image.save(folder + u"/ask-panel.png"_s);
    }
    server.releaseAll();
}

namespace {

// An answer of `lines` bullet points, as the service sends it.
ScriptedResponse longAnswer(int lines)
{
    QString markdown;
    for (int i = 1; i <= lines; ++i) {
        markdown += u"- Point %1 of the answer\n"_s.arg(i);
    }
    // The inner object becomes text and then a string value of the outer one, which escapes it, so
    // a client has to parse twice to reach the Markdown.
    const QString output = QString::fromUtf8(QJsonDocument(QJsonObject{{u"answer"_s, markdown}}).toJson());
    return ScriptedResponse::json(QJsonDocument(QJsonObject{{u"run_id"_s, u"r1"_s},
                                                            {u"project_id"_s, u"p1"_s},
                                                            {u"status"_s, u"succeeded"_s},
                                                            {u"output_json"_s, output}})
                                      .toJson());
}

} // namespace

TEST_F(AskNimbraPanelTest, ANewQuestionIsScrolledToTheTopOfTheList)
{
    // Each answer must be tall: a short last exchange could not reach the top of the list, since
    // scrolling stops at the end of the content.
    server.route("POST", askPath, longAnswer(24));
    controller->show();
    QScrollArea* scroll = view().conversationArea()->findChild<QScrollArea*>();
    ASSERT_NE(scroll, nullptr);
    QScrollBar* bar = scroll->verticalScrollBar();
    // Where the last exchange's top sits in the visible part of the list (the list's padding above it).
    const auto lastTop = [&] { return view().exchangeViews().last()->mapTo(scroll->viewport(), QPoint(0, 0)).y(); };
    const auto lastFullyShown = [&] {
        ExchangeView* last = view().exchangeViews().last();
        const QRect shown(last->mapTo(scroll->viewport(), QPoint(0, 0)), last->size());
        return scroll->viewport()->rect().contains(shown);
    };

    for (int i = 1; i <= 4; ++i) {
        type(u"Question %1"_s.arg(i));
        ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
        ASSERT_TRUE(waitUntil([&] { return lastTop() == 16; })) << "question " << i << " at " << lastTop();
    }
    ASSERT_GT(bar->maximum(), 0);

    // Asking: the question and its counter are brought into view, as far as the list scrolls.
    server.hold("POST", askPath);
    type(u"Question 5"_s);
    // With only the question and its counter there is too little below to bring the exchange's top
    // up, so the list goes to its end instead.
    EXPECT_TRUE(waitUntil([&] { return lastFullyShown() && bar->value() == bar->maximum(); }))
        << lastTop() << " " << bar->value() << "/" << bar->maximum();
    // The answer grows the exchange: its top goes to the top and stays there.
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
    EXPECT_TRUE(waitUntil([&] { return lastTop() == 16; })) << lastTop();
    drainEvents();
    EXPECT_EQ(lastTop(), 16);
    // The list could scroll further, so it stands at the exchange's top and not simply at its end.
    EXPECT_GT(bar->maximum(), bar->value());

    // Once the reader scrolls away while a question asks, its answer does not pull the list back.
    server.hold("POST", askPath);
    type(u"Question 6"_s);
    ASSERT_TRUE(waitUntil([&] { return lastFullyShown(); }));
    // triggerAction() counts as the user's scrolling: it emits actionTriggered, which setting the
    // value does not.
    bar->triggerAction(QAbstractSlider::SliderToMinimum);
    server.releaseAll();
    ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
    drainEvents();
    EXPECT_EQ(bar->value(), 0);
}

// However a question ends while the panel is active, typing goes on in the question field.
TEST_F(AskNimbraPanelTest, TheQuestionFieldHasTheFocusWhenAQuestionEnds)
{
    enum class End
    {
        answered,
        failed,
        stopped
    };
    for (const End end : {End::answered, End::failed, End::stopped}) {
        SCOPED_TRACE(int(end));
        // The route is set anew each round, as the failing one answers 500 and the others need a
        // normal answer. It is then held, so that the focus can be checked while the question is
        // still open.
        server.route("POST", askPath,
                     end == End::failed ? ScriptedResponse::json(R"({"error": "busy"})", 500) : longAnswer(2));
        server.hold("POST", askPath);
        controller->show();
        // hasFocus() is true only in the active window, so the checks below mean nothing before
        // this.
        ASSERT_TRUE(waitUntil([&] { return controller->panel()->isActiveWindow(); }));
        ASSERT_TRUE(view().questionField()->hasFocus());
        type(u"How is traffic?"_s);
        drainEvents();
        ASSERT_TRUE(controller->session().isAsking());
        // While the field is disabled, the keys go to Stop.
        EXPECT_TRUE(view().stopButton()->hasFocus());
        if (end == End::stopped) {
            QTest::keyClick(view().stopButton(), Qt::Key_Space);
        } else {
            server.releaseAll();
        }
        ASSERT_TRUE(waitUntil([&] { return !controller->session().isAsking(); }));
        drainEvents();
        EXPECT_TRUE(view().questionField()->hasFocus());
        // Typed at whatever has the focus, not at the field, so the text lands there only if the
        // focus really came back.
        QTest::keyClicks(QApplication::focusWidget(), u"next"_s);
        EXPECT_EQ(view().questionField()->text(), u"next"_s);
        // The next round uses the same panel, and its field has to start empty; the stopped round
        // also still has its held request to let go.
        view().questionField()->clear();
        server.releaseAll();
    }
}
