#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

namespace pelorin {

// A borderless text button, optionally with a trailing symbol: "3 more on the board", "Review ↗", "Cancel".
class PopoverPlainButton : public QAbstractButton
{
    Q_OBJECT

public:
    PopoverPlainButton(const QString& text, const QFont& font, PopoverStyle::Colour colour,
                       std::optional<PopoverSymbol> symbol = std::nullopt, std::function<void()> action = {},
                       QWidget* parent = nullptr);

    bool setLabel(const QString& text);
    QString label() const { return m_label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_label;
    QFont m_font;
    PopoverStyle::Colour m_colour;
    std::optional<PopoverSymbol> m_symbol;
};

} // namespace pelorin
