/*
 * Declares a widget that holds finished groups of words rather than the project rows behind them,
 * so painting needs no project data.
 */
#pragma once

#include "popover/PopoverProjectRow.h"
#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"

#include <QWidget>
#include <optional>

namespace pelorin {

// How many projects got better or worse over the range: "↗ 2 better   ↘ 1 worse   5 no clear change".
class ChangeSummaryLine : public QWidget
{
    Q_OBJECT

public:
    struct Group
    {
        QString text;
        PopoverStyle::Colour colour;
        std::optional<PopoverSymbol> symbol;
        // Compares text, colour and symbol together; setRows relies on it to tell whether the line
        // would look different.
        bool operator==(const Group&) const = default;
    };

    explicit ChangeSummaryLine(QWidget* parent = nullptr);
    bool setRows(const QList<PopoverProjectRow>& rows);
    const QList<Group>& groups() const { return m_groups; }

    static QList<Group> groups(const QList<PopoverProjectRow>& rows);
    static Group count(int count, const QString& word, ChangeWords::Tone tone);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Empty until the first setRows, and nothing is painted while it is.
    QList<Group> m_groups;
};

} // namespace pelorin
