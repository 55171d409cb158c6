/*
 * Keeps one row widget per project the model lists. refresh matches rows to projects by id, reuses
 * those it can, creates and deletes the others, and then puts them in the model's order. The
 * watch-all switch writes to the model and schedules that same refresh, because each row's own
 * switch depends on it.
 */
#include "settings/ProjectSettingsPane.h"

#include "app/AppModel.h"
#include "platform/PlatformWords.h"
#include "settings/ProjectSettingsRow.h"
#include "settings/SettingsCaption.h"
#include "settings/SettingsForm.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"

namespace pelorin {

namespace {
constexpr int paneHeight = 520;
}

QString ProjectSettingsPane::emptyCaption(bool isConfigured)
{
    return isConfigured ? QStringLiteral("Projects appear here after the first refresh.")
                        : QStringLiteral("Sign in under Account to choose projects.");
}

ProjectSettingsPane::ProjectSettingsPane(AppModel& model, QWidget* parent) : SettingsPane(model, paneHeight, parent)
{
    SettingsSection* all = form()->addSection();
    m_watchAll = new SettingsSwitch(QStringLiteral("Watch all projects I can open"));
    all->addRow(m_watchAll);
    connect(m_watchAll, &SettingsSwitch::toggled, this, [this](bool on) {
        this->model().setWatchAllProjects(on);
        scheduleRefresh();
    });

    m_projects = form()->addSection(QStringLiteral("Projects"));
    m_empty = new SettingsCaption;
    m_projects->addRow(m_empty);
    m_footer = new SettingsCaption(QStringLiteral("Pinned projects come first and supply the ") +
                                   platformWords::statusArea() + QStringLiteral("'s figures."));
    m_projects->setFooter(m_footer);
}

void ProjectSettingsPane::refresh()
{
    const AppModel& m = model();
    m_watchAll->setCheckedQuietly(m.preferences().watchAllProjects);

    const QList<PelorinProject>& projects = m.availableProjects();
    QHash<QString, ProjectSettingsRow*> kept;
    QList<ProjectSettingsRow*> order;
    for (const PelorinProject& project : projects) {
        // take removes each reused row from m_rows, so what remains after the loop belongs to
        // projects no longer listed. With rows A, B, C and a new list C, A, only B is left to
        // delete.
        ProjectSettingsRow* row = m_rows.take(project.id);
        if (row) {
            // setProject refreshes the row itself, so either branch refreshes it once.
            if (row->project() != project) {
                row->setProject(project);
            } else {
                row->refresh();
            }
        } else {
            row = new ProjectSettingsRow(model(), project);
            m_projects->addRow(row);
        }
        kept.insert(project.id, row);
        order.append(row);
    }
    // Rows of projects that left the list.
    qDeleteAll(m_rows);
    m_rows = std::move(kept);
    // m_order may still hold deleted rows here, but its pointers are only compared. New rows are
    // created before old ones are deleted, so none can reuse an old address and pass for it.
    if (order != m_order) {
        m_projects->moveRowsToEnd(QList<QWidget*>(order.cbegin(), order.cend()));
        m_order = std::move(order);
    }

    m_empty->setVisible(projects.isEmpty());
    m_empty->setCaption(emptyCaption(m.isConfigured()), false);
    m_footer->setVisible(!projects.isEmpty());
}

} // namespace pelorin
