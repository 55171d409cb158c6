/*
 * Draws a rounded tile and lays a favicon widget over it, with a letter label as that widget's
 * placeholder. setProject() feeds both from the project's name and address text, and an address
 * that fails the checks becomes no address at all. The tile's colours are taken from the palette
 * at each paint, while the letter's colour is stored in its label and has to be renewed when the
 * palette changes.
 */
#include "popover/ProjectBadge.h"

#include "popover/FaviconImage.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>
#include <cmath>

namespace pelorin {
namespace {

QColor textAt(const QPalette& palette, double alpha)
{
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(float(alpha));
    return colour;
}

} // namespace

ProjectBadge::ProjectBadge(const QString& name, const std::optional<QString>& faviconURL, double size, QWidget* parent,
                           FaviconCache* cache)
    : QWidget(parent), m_size(size), m_favicon(new FaviconImage(this, cache)), m_letter(new QLabel)
{
    // The widget takes whole pixels, while m_size keeps the unrounded size for the corner radius.
    const int side = int(std::lround(size));
    setFixedSize(side, side);
    m_favicon->setGeometry(rect());

    m_letter->setTextFormat(Qt::PlainText);
    m_letter->setAlignment(Qt::AlignCenter);
    QFont font = m_letter->font();
    // A size of 24 gives a 12 pixel letter. The lower bound matters for tiny badges, because Qt
    // accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, int(std::lround(size * letterFactor))));
    font.setWeight(QFont::DemiBold);
    m_letter->setFont(font);
    m_favicon->setPlaceholder(m_letter);
    updateLetterColour();

    setAccessibleName(QString());
    setProject(name, faviconURL);
}

void ProjectBadge::setProject(const QString& name, const std::optional<QString>& faviconURL)
{
    m_letter->setText(letter(name));
    m_favicon->setUrl(url(faviconURL));
}

std::optional<QUrl> ProjectBadge::url(const std::optional<QString>& faviconText)
{
    if (!faviconText) {
        return std::nullopt;
    }
    const QString trimmed = faviconText->trimmed();
    if (trimmed.isEmpty()) {
        return std::nullopt;
    }
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString scheme = parsed.scheme().toLower();
    // Text without a scheme, such as "example.com/icon.png", can parse as a valid relative
    // address, so the scheme test is what turns it away.
    if (!parsed.isValid() || (scheme != u"https" && scheme != u"http")) {
        return std::nullopt;
    }
    return parsed;
}

QString ProjectBadge::letter(const QString& name)
{
    if (name.isEmpty()) {
        return {};
    }
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, name);
    // Cutting at a grapheme boundary keeps a surrogate pair or a letter with combining accents
    // whole. Upper-casing can lengthen the result, as "ß" becomes "SS".
    const qsizetype end = graphemes.toNextBoundary();
    return name.left(end > 0 ? end : 1).toUpper();
}

QString ProjectBadge::placeholderText() const
{
    return m_letter->text();
}

void ProjectBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(rect());
    const double radius = cornerFactor * m_size;
    QPainterPath body;
    body.addRoundedRect(frame, radius, radius);
    painter.fillPath(body, palette().color(QPalette::Base));
    // Stroked inside the edge: the shape inset by half the line.
    const double inset = borderWidth / 2;
    QPainterPath edge;
    // For a 24 pixel badge the inset is 0.25, so the path is 23.5 wide with a radius of 6.48 -
    // 0.25 = 6.23, and the line's outer edge meets the fill's.
    edge.addRoundedRect(frame.adjusted(inset, inset, -inset, -inset), radius - inset, radius - inset);
    painter.strokePath(edge, QPen(textAt(palette(), 0.85 * 0.1), borderWidth));
}

void ProjectBadge::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::PaletteChange) {
        updateLetterColour();
    }
    QWidget::changeEvent(event);
}

void ProjectBadge::updateLetterColour()
{
    QPalette colours = m_letter->palette();
    // Setting the role on the label itself stops it from inheriting that colour, which is why
    // changeEvent() has to call this again.
    colours.setColor(QPalette::WindowText, textAt(palette(), 0.5));
    m_letter->setPalette(colours);
}

} // namespace pelorin
