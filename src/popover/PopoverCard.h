#pragma once

#include "popover/PopoverStyle.h"

#include <QWidget>
#include <optional>

class QVBoxLayout;

namespace pelorin {

// The rounded card that holds each section: content stacked vertically with no spacing, inset by
// `padding`, over a white wash (stronger in light appearance), optionally tinted, with a hairline border.
class PopoverCard : public QWidget
{
    Q_OBJECT

public:
    explicit PopoverCard(double padding, std::optional<PopoverStyle::Colour> tint = std::nullopt,
                         QWidget* parent = nullptr);

    QVBoxLayout* contentLayout() const { return m_layout; }
    void addWidget(QWidget* widget);

    // What the card paints in its current palette.
    PopoverStyle::CardLook look() const;
    // The colour its content sits on: its fills over the window.
    QColor face() const;
    // What `widget` sits on: the face of the card it is in, or the window outside any card.
    static QColor faceBehind(const QWidget& widget);

    static constexpr double cornerRadius = 12;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<PopoverStyle::Colour> m_tint;
    QVBoxLayout* m_layout;
};

} // namespace pelorin
