#pragma once

#include <QAbstractButton>

namespace pelorin {

// A labelled on/off switch: the title on the left, the switch drawn at the right edge. Clicking
// anywhere on the row or pressing Space toggles it.
class SettingsSwitch : public QAbstractButton
{
    Q_OBJECT

public:
    explicit SettingsSwitch(const QString& title, QWidget* parent = nullptr);

    // Sets the state without announcing it: for setting the control back from the stored value.
    void setCheckedQuietly(bool checked);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF trackRect() const;
    bool m_hovering = false;
};

} // namespace pelorin
