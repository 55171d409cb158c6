#pragma once

#include "popover/PopoverStyle.h"
#include "popover/PopoverTextButton.h"

#include <functional>

namespace pelorin {

// The popover's push button: a 24-pixel rounded body, accent-filled (primary) or faint (secondary),
// darker while hovered and pressed, drawn at 0.45 opacity while disabled. A label longer than the
// room it is given is elided.
class PopoverButton : public PopoverTextButton
{
    Q_OBJECT

public:
    using Kind = PopoverStyle::ButtonKind;

    // `text` is shown as written: an "&" in it is never a mnemonic.
    PopoverButton(Kind kind, const QString& text, std::function<void()> action = {}, QWidget* parent = nullptr);

    Kind kind() const { return m_kind; }
    bool hovering() const { return m_hovering; }
    QColor currentFill() const;
    double currentOpacity() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    Kind m_kind;
    bool m_hovering = false;
};

} // namespace pelorin
