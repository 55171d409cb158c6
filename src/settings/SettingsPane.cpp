#include "settings/SettingsPane.h"

#include "app/AppModel.h"
#include "settings/SettingsForm.h"

#include <QShowEvent>
#include <QVBoxLayout>

namespace pelorin {

SettingsPane::SettingsPane(AppModel& model, int preferredHeight, QWidget* parent)
    : QWidget(parent), m_model(model), m_form(new SettingsForm(preferredHeight, this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_form);
    followModel();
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
    if (m_refreshQueued) {
        return;
    }
    m_refreshQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_refreshQueued = false;
            if (isVisible()) {
                refreshNow();
            } else {
                m_outOfDate = true;
            }
        },
        Qt::QueuedConnection);
}

void SettingsPane::followModel()
{
    const auto later = [this] { scheduleRefresh(); };
    connect(&m_model, &AppModel::preferencesChanged, this, later);
    connect(&m_model, &AppModel::hasTokenChanged, this, later);
    connect(&m_model, &AppModel::snapshotChanged, this, later);
    connect(&m_model, &AppModel::availableProjectsChanged, this, later);
    connect(&m_model, &AppModel::errorMessageChanged, this, later);
    connect(&m_model, &AppModel::notificationAuthorizationDeniedChanged, this, later);
    connect(&m_model, &AppModel::browserSignInStateChanged, this, later);
    connect(&m_model, &AppModel::availableUpdateChanged, this, later);
    connect(&m_model, &AppModel::updateStatusChanged, this, later);
    connect(&m_model, &AppModel::askNimbraShortcutAvailableChanged, this, later);
    connect(&m_model, &AppModel::isConfiguredChanged, this, later);
    connect(&m_model, &AppModel::needsSignInChanged, this, later);
}

void SettingsPane::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_outOfDate) {
        refreshNow();
    }
}

} // namespace pelorin
