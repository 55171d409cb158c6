/*
 * Gives a frameless tool window its behaviour: it follows its content's size, hides instead of
 * closing, and moves by a left-button drag. The frame object draws it and converts between the
 * whole widget and the part that is seen. A drag is first offered to the window system; only when
 * that declines do the press, move and release handlers work together through m_dragging and
 * m_dragOffset.
 */
#include "asknimbra/AskNimbraWindow.h"

#include "platform/GlobalHotKey.h"
#include "shared/WindowFrame.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

namespace pelorin {

AskNimbraWindow::AskNimbraWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("Ask Nimbra"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // Pins the window to the layout's size hint, so it grows and shrinks with its content.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    m_frame = new WindowFrame(*this);
    prepareFrame();
}

void AskNimbraWindow::prepareFrame()
{
    // Destroying the native window of a visible panel would take it off the screen.
    if (isVisible()) {
        return;
    }
    if (m_frame->prepare()) {
        // Only the native window goes; the widget and its children stay, and the next show creates
        // a new one.
        destroy();
    }
}

QSize AskNimbraWindow::visibleSize() const
{
    return m_frame->visibleRect().size();
}

void AskNimbraWindow::moveVisibleTo(const QPoint& topLeft)
{
    move(m_frame->windowGeometry(QRect(topLeft, visibleSize())).topLeft());
}

void AskNimbraWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    m_frame->paint(painter);
}

void AskNimbraWindow::setContent(QWidget* content)
{
    m_content = content;
    // The layout reparents the content, so the window owns it from here on.
    layout()->addWidget(content);
}

void AskNimbraWindow::closeEvent(QCloseEvent* event)
{
    // The panel and its conversation live on; closing only hides it.
    event->ignore();
    hide();
}

void AskNimbraWindow::keyPressEvent(QKeyEvent* event)
{
    // The cancel keys: Escape and Ctrl+.
    const bool cancel = (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) ||
                        (event->key() == Qt::Key_Period && event->modifiers() == Qt::ControlModifier);
    if (cancel) {
        hide();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AskNimbraWindow::mousePressEvent(QMouseEvent* event)
{
    // The shadow's transparent margin is not the panel: it does not move it.
    if (event->button() != Qt::LeftButton || !m_frame->visibleRect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    // The window manager moves the window where it can; elsewhere the window follows the mouse.
    if (windowHandle() && windowHandle()->startSystemMove()) {
        return;
    }
    m_dragging = true;
    // Pressing at (510, 320) on a window at (500, 300) keeps (10, 20); a pointer at (600, 400)
    // then puts the window at (590, 380).
    m_dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void AskNimbraWindow::mouseMoveEvent(QMouseEvent* event)
{
    if (m_dragging) {
        move(event->globalPosition().toPoint() - m_dragOffset);
    }
}

void AskNimbraWindow::mouseReleaseEvent(QMouseEvent* event)
{
    m_dragging = false;
    QWidget::mouseReleaseEvent(event);
}

} // namespace pelorin
