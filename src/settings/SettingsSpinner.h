#pragma once

#include <QTimer>
#include <QWidget>

namespace pelorin {

// A small spinning progress indicator. Its timer runs only while it is on screen.
class SettingsSpinner : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSpinner(QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(16, 16); }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QTimer m_timer;
    int m_step = 0;
};

} // namespace pelorin
