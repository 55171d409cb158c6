#pragma once

#include <QPoint>
#include <QSize>
#include <QWidget>

namespace pelorin {

class WindowFrame;

// The assistant's floating panel: frameless but framed by a border (and where the display
// composites, rounded corners and a shadow), above other windows, on every workspace, hidden
// rather than closed, hidden by Escape or Ctrl+., and dragged by its background.
class AskNimbraWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AskNimbraWindow(QWidget* parent = nullptr);

    // Places the content and lets the window follow its preferred height.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

    // Asks the display whether it composites and frames the panel to suit; before each show.
    void prepareFrame();
    WindowFrame& frame() const { return *m_frame; }
    // The panel as seen, without the shadow's margin, and a move that places that part.
    QSize visibleSize() const;
    void moveVisibleTo(const QPoint& topLeft);

protected:
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_content = nullptr;
    WindowFrame* m_frame = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace pelorin
