#pragma once

#include <QPushButton>

namespace pelorin {

// A push button whose label has a colour of its own, its palette's ButtonText (a link's accent, a
// warning red): the style paints it as any push button, with the label darkened or lightened, keeping
// its hue, until it reads at 4.5:1 on the face the style paints for the button's state. A flat one's
// face at rest is the window behind it. Disabled, it is painted as the style paints it.
class ReadableLabelButton : public QPushButton
{
    Q_OBJECT

public:
    explicit ReadableLabelButton(const QString& text, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label as it is painted now.
    QColor labelColour() const;
};

} // namespace pelorin
