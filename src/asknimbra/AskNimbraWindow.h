#pragma once

#include <QPoint>
#include <QWidget>

namespace pelorin {

// The assistant's floating panel: frameless, above other windows, on every workspace, hidden
// rather than closed, hidden by Escape or Ctrl+., and dragged by its background.
class AskNimbraWindow : public QWidget
{
    Q_OBJECT

public:
    explicit AskNimbraWindow(QWidget* parent = nullptr);

    // Places the content and lets the window follow its preferred height.
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QWidget* m_content = nullptr;
    bool m_dragging = false;
    QPoint m_dragOffset;
};

} // namespace pelorin
