#pragma once

#include "client/DashboardSnapshot.h"
#include "client/PelorinProject.h"

#include <QList>
#include <QPair>
#include <QWidget>
#include <optional>

class QToolButton;

namespace pelorin {

class AppModel;
class SettingsSwitch;

// One project in the Projects pane: whether it is watched, its pin and place in the order, the
// figure it shows and whether it may notify.
class ProjectSettingsRow : public QWidget
{
    Q_OBJECT

public:
    // The figure menu of a project on the dashboard.
    struct FigureMenu
    {
        // The label of the figure shown now.
        QString title;
        // Metric key and label of each choice, in the dashboard's order.
        QList<QPair<QString, QString>> choices;

        bool operator==(const FigureMenu&) const = default;
    };
    // Nothing when the project is not on the dashboard or has no figure with current data.
    static std::optional<FigureMenu> figureMenu(const std::optional<DashboardSnapshot>& snapshot,
                                                const QString& projectID,
                                                const std::optional<QString>& preferredMetricKey);
    // A figure's name in the menu: the service's label when it gives one, else one made from the key.
    static QString figureLabel(const PortfolioMetric& metric);
    static QString pinHelp(bool pinned);
    static QString muteTitle(bool muted);
    static QString muteHelp(bool muted);

    ProjectSettingsRow(AppModel& model, PelorinProject project, QWidget* parent = nullptr);

    const PelorinProject& project() const { return m_project; }
    void setProject(PelorinProject project);
    void refresh();

    SettingsSwitch* watchSwitch() const { return m_watch; }
    QToolButton* pinButton() const { return m_pin; }
    QToolButton* moveUpButton() const { return m_up; }
    QToolButton* moveDownButton() const { return m_down; }
    QToolButton* figureButton() const { return m_figure; }
    QToolButton* muteButton() const { return m_mute; }
    const std::optional<FigureMenu>& currentFigureMenu() const { return m_figureMenu; }
    bool isPinned() const { return m_pinned; }
    bool isMuted() const { return m_muted; }

private:
    QToolButton* iconButton(const QString& help);
    void rebuildFigureMenu();

    AppModel& m_model;
    PelorinProject m_project;
    bool m_pinned = false;
    bool m_muted = false;
    std::optional<FigureMenu> m_figureMenu;
    SettingsSwitch* m_watch;
    QToolButton* m_pin;
    QToolButton* m_up;
    QToolButton* m_down;
    QToolButton* m_figure;
    QToolButton* m_mute;
};

} // namespace pelorin
