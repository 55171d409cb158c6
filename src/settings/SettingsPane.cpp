#include "settings/SettingsPane.h"

#include "app/AppModel.h"
#include "settings/SettingsForm.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace pelorin {

SettingsPane::SettingsPane(AppModel& model, int preferredHeight, QWidget* parent)
    : QWidget(parent), m_model(model), m_form(new SettingsForm(preferredHeight, this)),
      m_refreshLater(this, [this] { refreshIfShown(); }), m_modelWatcher(&model, [this] { scheduleRefresh(); })
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
}

int SettingsPane::fittingHeight() const
{
    return m_form->fittingHeight();
}

void SettingsPane::refreshNow()
{
    m_outOfDate = false;
    refresh();
}

void SettingsPane::scheduleRefresh()
{
    m_refreshLater.request();
}

void SettingsPane::refreshIfShown()
{
    if (isVisible()) {
        refreshNow();
    } else {
        m_outOfDate = true;
    }
}

void SettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_outOfDate) {
        refreshNow();
    }
}

} // namespace pelorin
