/*
 * Frames a window in two layers: paint() lays the shadow and the face below the content, and a
 * FrameEdge child calls paintEdge() above it. prepare() sets the look that both layers and the
 * geometry methods share, so it comes before the window is shown and before its geometry is worked
 * out. The shadow image is made on first use and kept until the window's size or look changes. An
 * event filter on the window keeps the edge at full size and on top.
 */
#include "shared/WindowFrame.h"

#include <QChildEvent>
#include <QEvent>
#include <QLayout>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <algorithm>
#include <cmath>

namespace pelorin {

namespace {

// Drawn over the window's content, taking no input: the frame's edge.
class FrameEdge final : public QWidget
{
public:
    // As a child of the window it is painted after the window itself, and lets clicks through to
    // the content below.
    FrameEdge(WindowFrame& frame, QWidget* window) : QWidget(window), m_frame(frame)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        m_frame.paintEdge(painter);
    }

private:
    WindowFrame& m_frame;
};

QPainterPath rounded(const QRectF& rect, double radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// A box blur of the alpha channel, `radius` pixels each way, along rows then columns.
void blurAlpha(QImage& image, int radius)
{
    const int w = image.width();
    const int h = image.height();
    const int span = 2 * radius + 1;
    // A copy of the row or column being blurred: the pixels are overwritten in place, while the
    // sum still needs their old values.
    std::vector<int> line(size_t(std::max(w, h)));
    const auto pass = [&](bool rows) {
        const int outer = rows ? h : w;
        const int inner = rows ? w : h;
        for (int o = 0; o < outer; ++o) {
            const auto pixel = [&](int i) -> QRgb& {
                return reinterpret_cast<QRgb*>(image.scanLine(rows ? o : i))[rows ? i : o];
            };
            for (int i = 0; i < inner; ++i) {
                line[size_t(i)] = qAlpha(pixel(i));
            }
            // A running sum over the span, so the cost per pixel does not grow with the radius.
            // Positions past an end repeat the end pixel, which keeps the divisor the same
            // throughout.
            int sum = 0;
            for (int i = -radius; i <= radius; ++i) {
                sum += line[size_t(std::clamp(i, 0, inner - 1))];
            }
            for (int i = 0; i < inner; ++i) {
                // Writing black loses nothing, as the shadow is drawn in black, and it stays valid
                // premultiplied colour at any alpha.
                pixel(i) = qRgba(0, 0, 0, sum / span);
                sum += line[size_t(std::clamp(i + radius + 1, 0, inner - 1))];
                sum -= line[size_t(std::clamp(i - radius, 0, inner - 1))];
            }
        }
    };
    // One box blur leaves straight ramps; three in a row come close to a Gaussian's soft fall-off.
    for (int round = 0; round < 3; ++round) {
        pass(true);
        pass(false);
    }
}

} // namespace

WindowFrame::Look WindowFrame::lookFor(const std::optional<WindowCompositing::Facts>& facts)
{
    if (facts && WindowCompositing::allowsTranslucency(*facts)) {
        return Look{true, cornerRadius, shadowMargin};
    }
    return Look{};
}

WindowFrame::WindowFrame(QWidget& window)
    : QObject(&window), m_window(window), m_probe(&WindowCompositing::query), m_edge(new FrameEdge(*this, &window))
{
    m_window.installEventFilter(this);
    // An automatic fill would cover the whole rectangle, the transparent margin included.
    m_window.setAutoFillBackground(false);
    m_edge->setGeometry(m_window.rect());
    m_edge->raise();
}

void WindowFrame::setProbe(Probe probe)
{
    m_probe = std::move(probe);
}

bool WindowFrame::prepare()
{
    // An empty probe counts as a display that gave no answer, which means the square look.
    const Look look = lookFor(m_probe ? m_probe() : std::nullopt);
    // Compared before the attribute is set below, while it still tells which look the native
    // window was made for. With no native window yet there is nothing to remake.
    const bool remake = m_window.testAttribute(Qt::WA_WState_Created) &&
                        m_window.testAttribute(Qt::WA_TranslucentBackground) != look.translucent;
    m_look = look;
    m_window.setAttribute(Qt::WA_TranslucentBackground, look.translucent);
    // Set explicitly because Qt turns this on along with translucency but does not turn it off
    // again with it.
    m_window.setAttribute(Qt::WA_NoSystemBackground, look.translucent);
    if (QLayout* layout = m_window.layout()) {
        layout->setContentsMargins(contentMargins());
    }
    // The cache is checked by size alone, so a new margin or radius at the same size would
    // otherwise keep the old shadow.
    m_shadow = QImage();
    m_window.update();
    return remake;
}

QMargins WindowFrame::contentMargins() const
{
    const int inset = m_look.margin + border;
    return QMargins(inset, inset, inset, inset);
}

QRect WindowFrame::visibleRect() const
{
    return m_window.rect().marginsRemoved(QMargins(m_look.margin, m_look.margin, m_look.margin, m_look.margin));
}

QRect WindowFrame::windowGeometry(const QRect& visible) const
{
    // The inverse of visibleRect(): with a margin of 16, a 300 by 200 frame at (100, 100) needs a
    // 332 by 232 window at (84, 84).
    return visible.marginsAdded(QMargins(m_look.margin, m_look.margin, m_look.margin, m_look.margin));
}

const QImage& WindowFrame::shadow()
{
    if (m_shadow.size() == m_window.size()) {
        return m_shadow;
    }
    // The face, a little lower, darkened and blurred into the margin.
    m_shadow = QImage(m_window.size(), QImage::Format_ARGB32_Premultiplied);
    m_shadow.fill(Qt::transparent);
    {
        QPainter painter(&m_shadow);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillPath(rounded(QRectF(visibleRect()).translated(0, 3), m_look.radius), QColor(0, 0, 0, 110));
    }
    // A margin of 16 gives a radius of 5, and three rounds spread the shade by up to 15 pixels,
    // just inside the margin at the sides.
    blurAlpha(m_shadow, m_look.margin / 3);
    return m_shadow;
}

void WindowFrame::paint(QPainter& painter)
{
    const QColor face = m_window.palette().color(QPalette::Window);
    if (!m_look.translucent) {
        painter.fillRect(m_window.rect(), face);
        return;
    }
    // Source mode replaces the pixels with their alpha, so the half-transparent shadow does not
    // build up over earlier paints.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, shadow());
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(QRectF(visibleRect()), m_look.radius), face);
}

void WindowFrame::paintEdge(QPainter& painter)
{
    const QColor line = m_window.palette().color(QPalette::Mid);
    const QRect visible = visibleRect();
    if (!m_look.translucent) {
        painter.setPen(line);
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline reaches one pixel past the rectangle's width and height, so both
        // shrink by one to keep it inside.
        painter.drawRect(visible.adjusted(0, 0, -1, -1));
        return;
    }
    QPainterPath outside;
    outside.addRect(QRectF(m_window.rect()));
    outside = outside.subtracted(rounded(QRectF(visible), m_look.radius));
    painter.setClipPath(outside);
    // Replacing rather than blending wipes out whatever a child drew beyond the curve and puts the
    // shadow back.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, shadow());
    // The border lies inside the face, where the clip would hide it.
    painter.setClipping(false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(line, border));
    painter.setBrush(Qt::NoBrush);
    // A pen is centred on its path. Moving the path in by 0.5 and taking the radius from 10 to 9.5
    // puts the line's outer rim on the face's edge.
    const double half = border / 2.0;
    painter.drawPath(rounded(QRectF(visible).adjusted(half, half, -half, -half), m_look.radius - half));
}

bool WindowFrame::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        switch (event->type()) {
        case QEvent::Resize:
            // The edge is in no layout, so it has to follow the window's size here.
            m_edge->setGeometry(m_window.rect());
            break;
        case QEvent::ChildAdded:
            // Content added later would cover the edge.
            if (static_cast<QChildEvent*>(event)->child() != m_edge) {
                m_edge->raise();
            }
            break;
        case QEvent::PaletteChange:
            m_edge->update();
            break;
        default:
            break;
        }
    }
    // The filter only watches: the window still gets these events.
    return QObject::eventFilter(watched, event);
}

} // namespace pelorin
