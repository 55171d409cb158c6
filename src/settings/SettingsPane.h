#pragma once

#include "core/OncePerTurn.h"
#include "core/PropertyWatcher.h"

#include <QWidget>

namespace pelorin {

class AppModel;
class SettingsForm;

// What the four panes share: the app model, the scrolling form, and one redraw per turn of the
// event loop after the model announces changes. A pane that is not on screen only notes that it
// is out of date and redraws when it is shown again.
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
    void showEvent(QShowEvent* event) override;

private:
    void refreshIfShown();

    AppModel& m_model;
    SettingsForm* m_form;
    OncePerTurn m_refreshLater;
    bool m_outOfDate = true;
    // Last: it goes first, so no announcement reaches a pane half taken apart.
    PropertyWatcher m_modelWatcher;
};

} // namespace pelorin
