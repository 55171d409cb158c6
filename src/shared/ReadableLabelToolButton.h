#pragma once

#include <QToolButton>
#include <functional>

namespace pelorin {

// A tool button whose label has a colour of its own, its palette's ButtonText (a secondary grey): the
// style paints it as any tool button, with the label darkened or lightened, keeping its hue, until it
// reads at 4.5:1 on the face the style paints for the button's state, or, where the style paints
// none (an auto-raised button at rest), on the backdrop behind it. Disabled, it is painted as the
// style paints it.
class ReadableLabelToolButton : public QToolButton
{
    Q_OBJECT

public:
    using Backdrop = std::function<QColor(const QPalette&)>;

    // The backdrop is the palette's window colour unless given.
    explicit ReadableLabelToolButton(QWidget* parent = nullptr, Backdrop backdrop = {});

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // The label as it is painted now.
    QColor labelColour() const;

    Backdrop m_backdrop;
};

} // namespace pelorin
