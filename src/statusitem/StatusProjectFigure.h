#pragma once

#include <QList>
#include <QLocale>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

namespace pelorin {

struct DashboardSnapshot;
struct ProjectDashboard;

// One project's figure as the status item tells it.
struct StatusProjectFigure
{
    QString name;
    // The formatted figure, or "—" when the metric has no current data.
    QString value;
    // What the figure counts, lower-cased unless it is an acronym.
    QString label;
    // The change with an arrow and an amount; absent when there is none or it is neutral.
    std::optional<QString> direction;

    bool operator==(const StatusProjectFigure&) const = default;

    // The project's initials: the first character of each of the first two words (split at spaces
    // and hyphens), else the first two characters of the name; upper-cased. A character is what a
    // reader sees as one (a whole emoji, a letter with its accents), never half of one.
    QString badge() const;

    // The figure of the project's objective metric; nothing when the project has no metric.
    static std::optional<StatusProjectFigure> make(const ProjectDashboard& dashboard,
                                                   const std::optional<QString>& preferredMetricKey,
                                                   const QLocale& locale = QLocale::system());

    // The figures of at most the first three candidates: the pinned projects on the dashboard in
    // pinned order, or, when none is, the dashboard's projects in `displayOrder`. A candidate with no
    // metric gives no figure. `preferredMetricKeys` maps a project id to the figure its user chose.
    static QList<StatusProjectFigure> figures(const DashboardSnapshot& snapshot, const QStringList& pinnedProjectIDs,
                                              const QStringList& displayOrder,
                                              const QMap<QString, QString>& preferredMetricKeys,
                                              const QLocale& locale = QLocale::system());
    // The figures of the candidates already chosen (at most three), in their order.
    static QList<StatusProjectFigure> figuresOf(const QList<const ProjectDashboard*>& candidates,
                                                const QMap<QString, QString>& preferredMetricKeys,
                                                const QLocale& locale = QLocale::system());

    // How many candidates give figures.
    static constexpr qsizetype candidateCount = 3;
};

} // namespace pelorin
