#include "settings/SettingsPane.h"

#include "app/AppModel.h"
#include "settings/SettingsForm.h"

#include <QApplication>
#include <QShowEvent>
#include <QVBoxLayout>

namespace pelorin {

namespace {

bool canTakeFocus(const QWidget* widget)
{
    return widget && widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus) != 0;
}

} // namespace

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
    // The focus a refresh takes from a control goes on once every control shows its new state.
    m_refreshing = true;
    refresh();
    m_refreshing = false;
    passFocusOn();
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

QList<QWidget*> SettingsPane::focusAfter(QWidget*) const
{
    return {};
}

bool SettingsPane::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    if (!focused || focused == this || !isAncestorOf(focused) || !isVisible() ||
        (focused->isVisible() && focused->isEnabled())) {
        return QWidget::focusNextPrevChild(next);
    }
    // Held by the pane itself (no text field, no selection) until passed on.
    m_focusLeft = focused;
    setFocus(Qt::OtherFocusReason);
    if (!m_refreshing) {
        passFocusOn();
    }
    return true;
}

void SettingsPane::passFocusOn()
{
    if (!m_focusLeft || QApplication::focusWidget() != this) {
        m_focusLeft.clear();
        return;
    }
    QList<QWidget*> candidates = focusAfter(m_focusLeft);
    // With no choice of the pane's, the next control as Tab would go; with one, the focus is held
    // until a later refresh shows one of its controls.
    if (candidates.isEmpty()) {
        for (QWidget* next = m_focusLeft->nextInFocusChain(); next && next != m_focusLeft;
             next = next->nextInFocusChain()) {
            candidates.append(next);
        }
    }
    for (QWidget* next : candidates) {
        if (canTakeFocus(next) && isAncestorOf(next)) {
            m_focusLeft.clear();
            next->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
}

} // namespace pelorin
