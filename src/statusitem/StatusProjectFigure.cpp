/*
 * Turns project dashboards into the short figures that the status item shows and speaks. figures()
 * picks the candidates by id, figuresOf() looks up each one's preferred metric, and make() formats
 * that project's value, label and change. Candidates are pointers into the caller's dashboards, so
 * those must stay alive and unchanged until the call returns; the figures handed back hold their
 * own strings. badge() needs only the stored name.
 */
#include "statusitem/StatusProjectFigure.h"

#include "client/DashboardSnapshot.h"
#include "client/PelorinDisplayLabel.h"
#include "client/ProjectDashboard.h"
#include "shared/ChangeWording.h"
#include "shared/MetricFormatter.h"

#include <QHash>
#include <QStringList>
#include <QTextBoundaryFinder>

namespace pelorin {

namespace {

// The first `count` grapheme clusters of `text`.
QString leadingCharacters(const QString& text, int count)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    qsizetype end = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype next = finder.toNextBoundary();
        // A negative result means there is no further boundary, so a text shorter than `count` is
        // returned whole.
        if (next < 0) {
            break;
        }
        end = next;
    }
    return text.left(end);
}

} // namespace

QString StatusProjectFigure::badge() const
{
    QStringList pieces;
    QString piece;
    // Empty pieces are dropped, so "Blue - Sky" still gives two words and the badge "BS". A single
    // word such as "Acme" gives "AC".
    for (const QChar c : name) {
        if (c == QLatin1Char(' ') || c == QLatin1Char('-')) {
            if (!piece.isEmpty()) {
                pieces.append(piece);
            }
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    if (!piece.isEmpty()) {
        pieces.append(piece);
    }
    const QString initials = pieces.size() >= 2
                                 ? leadingCharacters(pieces.at(0), 1) + leadingCharacters(pieces.at(1), 1)
                                 : leadingCharacters(name, 2);
    return initials.toUpper();
}

std::optional<StatusProjectFigure> StatusProjectFigure::make(const ProjectDashboard& dashboard,
                                                             const std::optional<QString>& preferredMetricKey,
                                                             const QLocale& locale)
{
    const std::optional<PortfolioMetric> metric = dashboard.objectiveMetric(preferredMetricKey);
    if (!metric) {
        return std::nullopt;
    }
    const QString& currency = dashboard.project.defaultCurrency;

    StatusProjectFigure figure;
    figure.name = dashboard.project.name;
    // The dash keeps a project whose metric exists but has no current data, unlike a missing
    // metric, which gives no figure at all.
    figure.value = metric->currentDataAvailable ? MetricFormatter::format(metric->value, metric->unit, currency, locale)
                                                : QStringLiteral("\u2014");

    QString label;
    if (metric->definition && metric->definition->label) {
        label = metric->definition->label->trimmed();
    }
    if (label.isEmpty()) {
        label = pelorinDisplayLabel(metric->metricKey);
    }
    // "ROI" equals its own upper case and stays, while "Page Views" becomes "page views".
    figure.label = label == label.toUpper() ? label : label.toLower();

    // When a change is present, neutral or missing words leave the direction unset; the delta text
    // is used only when there is no change to word.
    if (metric->growth && metric->growth->change) {
        const std::optional<ChangeWords> words = ChangeWording::words(*metric, currency, locale);
        if (words && words->tone != ChangeWords::Tone::neutral) {
            figure.direction = words->text;
        }
    } else {
        figure.direction = MetricFormatter::delta(*metric, locale);
    }
    return figure;
}

QList<StatusProjectFigure> StatusProjectFigure::figures(const DashboardSnapshot& snapshot,
                                                        const QStringList& pinnedProjectIDs,
                                                        const QStringList& displayOrder,
                                                        const QMap<QString, QString>& preferredMetricKeys,
                                                        const QLocale& locale)
{
    QHash<QString, const ProjectDashboard*> byID;
    for (const ProjectDashboard& dashboard : snapshot.projects) {
        // The first dashboard with an id wins; a later one with the same id is ignored.
        if (!byID.contains(dashboard.id())) {
            byID.insert(dashboard.id(), &dashboard);
        }
    }
    // Follows the order of `ids` and skips those not in the snapshot, for which the lookup gives a
    // null pointer.
    const auto candidatesFrom = [&](const QStringList& ids) {
        QList<const ProjectDashboard*> found;
        for (const QString& id : ids) {
            if (const ProjectDashboard* dashboard = byID.value(id)) {
                found.append(dashboard);
            }
        }
        return found;
    };
    QList<const ProjectDashboard*> candidates = candidatesFrom(pinnedProjectIDs);
    if (candidates.isEmpty()) {
        candidates = candidatesFrom(displayOrder);
    }
    // The cut comes before the metrics are looked up, so a project without one still uses a place:
    // of five candidates with the second lacking a metric, two figures come back.
    return figuresOf(candidates.mid(0, candidateCount), preferredMetricKeys, locale);
}

// Does not shorten the list itself and dereferences each pointer, so the candidates must not be
// null.
QList<StatusProjectFigure> StatusProjectFigure::figuresOf(const QList<const ProjectDashboard*>& candidates,
                                                          const QMap<QString, QString>& preferredMetricKeys,
                                                          const QLocale& locale)
{
    QList<StatusProjectFigure> result;
    for (const ProjectDashboard* dashboard : candidates) {
        const auto key = preferredMetricKeys.constFind(dashboard->id());
        const std::optional<QString> preferred =
            key == preferredMetricKeys.cend() ? std::nullopt : std::optional<QString>(*key);
        if (auto figure = make(*dashboard, preferred, locale)) {
            result.append(std::move(*figure));
        }
    }
    return result;
}

} // namespace pelorin
