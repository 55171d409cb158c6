/*
 * Decides the glyph, text, flags and spoken label of the status item from one set of inputs.
 * content() is a chain of early returns, so their order is the priority: not configured, then a
 * pulse, then a failed connection with nothing else to show, then the chosen mode. readsFigures()
 * mirrors the conditions of that chain and has to change together with it, since a caller may
 * leave the figures unmade when it returns false.
 */
#include "statusitem/StatusItemPresenter.h"

#include <QStringList>
#include <algorithm>

namespace pelorin::StatusItemPresenter {

namespace {

constexpr int liveColumnCount = 12;

// Empty when nothing needs attention. Otherwise it starts with its own separator, ready to follow
// a finished label: two stopped sources and one waiting item give ", 2 sources stopped, 1 waiting
// for approval".
QString attentionSuffix(const StatusItemInputs& inputs)
{
    QStringList parts;
    if (inputs.stoppedSourceCount >= 1) {
        parts.append(QString::number(inputs.stoppedSourceCount) + QStringLiteral(" source") +
                     (inputs.stoppedSourceCount == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" stopped"));
    }
    if (inputs.waitingWorkCount >= 1) {
        parts.append(QString::number(inputs.waitingWorkCount) + QStringLiteral(" waiting for approval"));
    }
    return parts.isEmpty() ? QString() : QStringLiteral(", ") + parts.join(QStringLiteral(", "));
}

} // namespace

bool readsFigures(const StatusItemInputs& inputs)
{
    // In these two cases content() returns before it looks at the figures.
    if (!inputs.configured || inputs.pulse) {
        return false;
    }
    // In live mode only the lost-connection test looks at the figures, and it gets that far only
    // when the connection failed and no total is held.
    return inputs.mode != MenuBarMode::live || (inputs.connectionFailed && !inputs.onlineTotal);
}

StatusItemContent::Glyph liveGlyph(const StatusItemInputs& inputs)
{
    const QList<std::optional<double>>& all = inputs.minuteColumns;
    // Keeps the newest end of the list: with 30 minutes it starts at index 18, with 5 the clamp to
    // 0 keeps all five, so there can be fewer than twelve bars.
    QList<std::optional<double>> last = all.mid(std::max<qsizetype>(0, all.size() - liveColumnCount));
    const bool anyValue = std::any_of(last.cbegin(), last.cend(), [](const auto& v) { return v.has_value(); });
    return anyValue ? StatusItemContent::Glyph::minuteBars(std::move(last)) : StatusItemContent::Glyph::brand();
}

StatusItemContent content(const StatusItemInputs& inputs, const QLocale& locale)
{
    using Glyph = StatusItemContent::Glyph;
    const QString opening = QStringLiteral("Pelorin, ");

    if (!inputs.configured) {
        return {Glyph::brand(), std::nullopt, false, false, QStringLiteral("Pelorin, not connected")};
    }

    const QString suffix = attentionSuffix(inputs);
    // Uses the same thresholds as attentionSuffix(), so the flag is set exactly when the suffix
    // has text.
    const bool needsLook = inputs.stoppedSourceCount >= 1 || inputs.waitingWorkCount >= 1;

    // A pulse outranks a failed connection, stale data and the mode for as long as it is set.
    if (inputs.pulse) {
        return {liveGlyph(inputs), *inputs.pulse, true, needsLook, opening + *inputs.pulse + suffix};
    }
    if (inputs.connectionFailed && !inputs.onlineTotal && inputs.figures.isEmpty()) {
        return {Glyph::warning(), std::nullopt, false, needsLook,
                QStringLiteral("Pelorin, connection needs attention")};
    }

    switch (inputs.mode) {
    case MenuBarMode::live:
        if (inputs.liveStale) {
            return {Glyph::warning(), std::nullopt, false, needsLook,
                    QStringLiteral("Pelorin, no connection to the server") + suffix};
        }
        // A missing total shows as a dash, while a total of 0 is a real count and reads "0
        // visitors online".
        if (!inputs.onlineTotal) {
            return {liveGlyph(inputs), QStringLiteral("\u2013"), inputs.liveConnected, needsLook,
                    opening + QStringLiteral("live data loading") + suffix};
        } else {
            const int total = *inputs.onlineTotal;
            return {liveGlyph(inputs), locale.toString(total), inputs.liveConnected, needsLook,
                    opening + QString::number(total) + QStringLiteral(" visitor") +
                        (total == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" online") + suffix};
        }
    case MenuBarMode::objective:
        if (!inputs.figures.isEmpty()) {
            const StatusProjectFigure& first = inputs.figures.first();
            QStringList words = {first.value, first.label};
            if (first.direction) {
                words.append(*first.direction);
            }
            const QString text = words.join(QLatin1Char(' '));
            return {Glyph::brand(), text, false, needsLook,
                    opening + first.name + QStringLiteral(": ") + text + suffix};
        }
        return {Glyph::brand(), std::nullopt, false, needsLook,
                QStringLiteral("Pelorin, no objective figure yet") + suffix};
    case MenuBarMode::projects:
        if (!inputs.figures.isEmpty()) {
            QStringList shown;
            QStringList spoken;
            for (const StatusProjectFigure& figure : inputs.figures.mid(0, 3)) {
                shown.append(figure.badge() + QLatin1Char(' ') + figure.value);
                spoken.append(figure.name + QLatin1Char(' ') + figure.value + QLatin1Char(' ') + figure.label);
            }
            return {Glyph::brand(), shown.join(QStringLiteral(" \u00B7 ")), false, needsLook,
                    opening + spoken.join(QStringLiteral(", ")) + suffix};
        }
        return {Glyph::brand(), std::nullopt, false, needsLook, QStringLiteral("Pelorin") + suffix};
    }
    // Reached only by a mode value that none of the cases names, since each case returns.
    return {Glyph::brand(), std::nullopt, false, needsLook, QStringLiteral("Pelorin") + suffix};
}

} // namespace pelorin::StatusItemPresenter
