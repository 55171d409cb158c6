#pragma once

#include <QPalette>
#include <QTimer>
#include <QWidget>

namespace pelorin {

// A small spinner of eight spokes that turns only while it is visible. The newest spoke is the most
// opaque; the others fade behind it. The popover and Settings draw it each in their own look.
class Spinner : public QWidget
{
    Q_OBJECT

public:
    struct Look
    {
        int side = 16;    // of the square widget
        int stepMs = 100; // time between steps
        double innerRadius = 4;
        double outerRadius = 8;
        // The spokes' colour: this palette role, made opaque, at `inkAlpha`.
        QPalette::ColorRole ink = QPalette::WindowText;
        double inkAlpha = 1.0;
        // The newest spoke's opacity, and how much less each older one has.
        double newestOpacity = 1.0;
        double fadePerStep = 0.1;
    };

    explicit Spinner(const Look& look, QWidget* parent = nullptr);

    QSize sizeHint() const override { return QSize(m_look.side, m_look.side); }
    bool isSpinning() const { return m_timer.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Look m_look;
    QTimer m_timer;
    int m_step = 0;
};

} // namespace pelorin
