#pragma once

#include "settings/SettingsPane.h"

#include <QHash>
#include <QList>

namespace pelorin {

class ProjectSettingsRow;
class SettingsCaption;
class SettingsSection;
class SettingsSwitch;

// The Projects tab: watch all or chosen projects, and per project its pin, place, figure and
// notifications. Every change goes through the app model; the rows follow its project list.
class ProjectSettingsPane final : public SettingsPane
{
    Q_OBJECT

public:
    // The caption in place of the rows when the model lists no project.
    static QString emptyCaption(bool isConfigured);

    explicit ProjectSettingsPane(AppModel& model, QWidget* parent = nullptr);

    SettingsSwitch* watchAllSwitch() const { return m_watchAll; }
    SettingsCaption* emptyCaptionLabel() const { return m_empty; }
    SettingsCaption* footer() const { return m_footer; }
    // The rows in the order shown.
    QList<ProjectSettingsRow*> rows() const { return m_order; }
    ProjectSettingsRow* row(const QString& projectID) const { return m_rows.value(projectID); }

protected:
    void refresh() override;

private:
    SettingsSwitch* m_watchAll;
    SettingsSection* m_projects;
    SettingsCaption* m_empty;
    SettingsCaption* m_footer;
    QHash<QString, ProjectSettingsRow*> m_rows;
    QList<ProjectSettingsRow*> m_order;
};

} // namespace pelorin
