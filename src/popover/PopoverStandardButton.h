#pragma once

#include <QPushButton>

namespace pelorin {

// The platform's standard push button ("Try again", "Open approval page again") in the popover's
// colours: it keeps the platform's look and follows the popover's palette, light or dark.
class PopoverStandardButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PopoverStandardButton(const QString& text, QWidget* parent = nullptr);

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyPalette();

    bool m_applying = false;
};

} // namespace pelorin
