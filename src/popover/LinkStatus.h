#pragma once

#include "live/LiveStore.h"
#include "popover/PopoverStyle.h"

#include <QDateTime>
#include <QWidget>
#include <optional>

namespace pelorin {

class PopoverLabel;

// The realtime link's state as a coloured dot and a few words.
class LinkStatus : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        std::optional<LiveStore::Link> link;
        std::optional<QDateTime> staleSince;
        QDateTime clock;
        bool operator==(const State&) const = default;
    };

    explicit LinkStatus(QWidget* parent = nullptr);
    bool setState(const State& state);
    QString text() const;

    // Since when the figures have been lost: never while the link is live or signed out.
    static std::optional<QDateTime> lostSince(const std::optional<LiveStore::Link>& link,
                                              const std::optional<QDateTime>& staleSince);
    static QString text(const State& state, const QTimeZone& zone, const QLocale& locale);
    // The dot's colour and whether it wears the live ring.
    struct Dot
    {
        PopoverStyle::Colour colour;
        double opacity = 1;
        bool ring = false;
        bool operator==(const Dot&) const = default;
    };
    static Dot dot(const State& state);

private:
    class DotView;

    State m_state;
    DotView* m_dot;
    PopoverLabel* m_text;
};

} // namespace pelorin
