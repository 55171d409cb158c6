/*
 * Offers one choice out of several as joined buttons. A segment's position is its button id and
 * its index in both m_tags and m_buttons; clicks, lookups and selection rely on these three
 * agreeing. A click comes out as chosen with the tag, while setCurrentTagQuietly selects without a
 * signal.
 */
#include "settings/SettingsSegmentedPicker.h"

#include "settings/SettingsProminentButton.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QPushButton>
#include <QSignalBlocker>

namespace pelorin {

SettingsSegmentedPicker::SettingsSegmentedPicker(QWidget* parent) : QWidget(parent), m_group(new QButtonGroup(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    m_group->setExclusive(true);
    // idClicked answers clicks, not setChecked. A click on the segment already selected emits
    // chosen again.
    connect(m_group, &QButtonGroup::idClicked, this, [this](int id) {
        if (id >= 0 && id < m_tags.size()) {
            Q_EMIT chosen(m_tags.at(id));
        }
    });
}

void SettingsSegmentedPicker::addSegment(const QString& title, const QString& tag)
{
    auto* button = new SettingsProminentButton(title, this);
    button->setFilledWhileChecked(true);
    button->setCheckable(true);
    button->setAutoDefault(false);
    button->setMinimumWidth(74);
    // The id is the size before the append: 0 for the first segment, 1 for the second.
    m_group->addButton(button, static_cast<int>(m_tags.size()));
    m_tags.append(tag);
    m_buttons.append(button);
    layout()->addWidget(button);
}

void SettingsSegmentedPicker::setCurrentTagQuietly(const QString& tag)
{
    const QSignalBlocker blocker(m_group);
    const qsizetype index = m_tags.indexOf(tag);
    if (index < 0) {
        // An exclusive group cannot show no selection; lift it for a moment.
        m_group->setExclusive(false);
        for (QPushButton* button : m_buttons) {
            button->setChecked(false);
        }
        m_group->setExclusive(true);
        return;
    }
    m_buttons.at(index)->setChecked(true);
}

QString SettingsSegmentedPicker::currentTag() const
{
    const int id = m_group->checkedId();
    // checkedId is -1 when nothing is selected, which gives an empty tag.
    return id >= 0 ? m_tags.at(id) : QString();
}

QPushButton* SettingsSegmentedPicker::segment(const QString& tag) const
{
    const qsizetype index = m_tags.indexOf(tag);
    return index >= 0 ? m_buttons.at(index) : nullptr;
}

} // namespace pelorin
