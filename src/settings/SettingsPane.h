#pragma once

#include "core/OncePerTurn.h"
#include "core/PropertyWatcher.h"

#include <QList>
#include <QPointer>
#include <QWidget>

namespace pelorin {

class AppModel;
class SettingsForm;

// What the four panes share: the app model, the scrolling form, and one redraw per turn of the
// event loop after the model announces changes. A pane that is not on screen only notes that it
// is out of date and redraws when it is shown again.
//
// Qt passes the focus of a control that is hidden or disabled on as a Tab press would, and a text
// field that gets it so selects its whole text: the next key typed would replace it. A pane passes
// such focus on itself, to the control a user acts on next (focusAfter). Until one of those can
// take it (a check that runs, a sign-in that starts), the pane holds the focus, and no field has it.
class SettingsPane : public QWidget
{
    Q_OBJECT

public:
    SettingsPane(AppModel& model, int preferredHeight, QWidget* parent = nullptr);

    AppModel& model() const { return m_model; }
    SettingsForm* form() const { return m_form; }
    // The height that shows the whole pane.
    int fittingHeight() const;

    // Sets every control from the model now (signals blocked).
    void refreshNow();
    // Asks for one refresh on a later turn of the event loop.
    void scheduleRefresh();

protected:
    virtual void refresh() = 0;
    // Where the focus goes from `left`, a control of this pane that was hidden or disabled while it
    // had the focus: the first of these that can take it. None: the next control that can, as Tab
    // would go, with no text selected.
    virtual QList<QWidget*> focusAfter(QWidget* left) const;
    void showEvent(QShowEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void refreshIfShown();
    void passFocusOn();

    // The control whose focus the pane holds, until one of focusAfter's can take it.
    QPointer<QWidget> m_focusLeft;
    bool m_refreshing = false;

    AppModel& m_model;
    SettingsForm* m_form;
    OncePerTurn m_refreshLater;
    bool m_outOfDate = true;
    // Last: it goes first, so no announcement reaches a pane half taken apart.
    PropertyWatcher m_modelWatcher;
};

} // namespace pelorin
