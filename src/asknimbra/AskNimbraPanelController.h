#pragma once

#include "asknimbra/AskNimbraSession.h"
#include "asknimbra/AskNimbraView.h"
#include "asknimbra/AskNimbraWindow.h"
#include "core/Clock.h"
#include "core/TimerSource.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <memory>

class QScreen;

namespace pelorin {

// Owns the assistant's panel: makes the window at the first show and then only shows and hides it,
// so the conversation survives closing and reopening.
class AskNimbraPanelController : public QObject
{
    Q_OBJECT

public:
    AskNimbraPanelController(std::unique_ptr<AskNimbraSession> session, AskNimbraView::Actions actions,
                             Clock& clock = Clock::system(), TimerSource& timers = TimerSource::system(),
                             QObject* parent = nullptr);
    ~AskNimbraPanelController() override;

    AskNimbraSession& session() const { return *m_session; }
    // The window once it has been shown; null before.
    AskNimbraWindow* panel() const { return m_panel; }
    AskNimbraView* view() const { return m_view; }
    bool isVisible() const;

    // Shows the panel centred on the screen under the cursor, its top at 22 % of the screen's
    // available height, and gives it the focus.
    void show();
    void hide();
    // The hot key's action: hides a visible panel, else shows it.
    void toggle();

    // Top-left corner of a window of `size` centred in `available`, its top 22 % down.
    static QPoint placement(const QRect& available, const QSize& size);

private:
    void makePanel();
    static QScreen* targetScreen();

    std::unique_ptr<AskNimbraSession> m_session;
    AskNimbraView::Actions m_actions;
    Clock& m_clock;
    TimerSource& m_timers;
    QPointer<AskNimbraWindow> m_panel;
    QPointer<AskNimbraView> m_view;
};

} // namespace pelorin
