/*
 * Paints a symbol itself and leaves the text below it to a wrapping label. The layout's top margin
 * keeps the label clear of the symbol, so that margin and paintEvent must agree on the symbol's
 * place.
 */
#include "popover/EmptyNote.h"

#include "popover/PopoverLabel.h"

#include <QPainter>
#include <QVBoxLayout>

namespace pelorin {

namespace {
constexpr int symbolSide = 22;
constexpr int spacing = 8;
} // namespace

EmptyNote::EmptyNote(PopoverSymbol symbol, const QString& text, QWidget* parent)
    : QWidget(parent), m_symbol(symbol),
      m_text(new PopoverLabel(text, PopoverStyle::body(), PopoverStyle::Colour::secondary, this))
{
    auto* stack = new QVBoxLayout(this);
    // The symbol is painted in the space the top margin leaves for it.
    stack->setContentsMargins(20, 32 + symbolSide + spacing, 20, 32);
    stack->setSpacing(0);
    m_text->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_text->setWordWrap(true);
    stack->addWidget(m_text);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

bool EmptyNote::setNote(PopoverSymbol symbol, const QString& text)
{
    const bool symbolChanged = m_symbol != symbol;
    m_symbol = symbol;
    if (symbolChanged) {
        update();
    }
    // The text is set before the symbol's result is looked at; in the other order a changed symbol
    // would skip the call and leave the old text.
    return m_text->setTextIfChanged(text) || symbolChanged;
}

QString EmptyNote::text() const
{
    return m_text->text();
}

void EmptyNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The 32 repeats the one in the top margin: the symbol spans 32 to 54, and the text starts at
    // 62.
    Symbols::draw(painter, m_symbol, QRectF(0, 32, width(), symbolSide), symbolSide,
                  PopoverStyle::colour(PopoverStyle::Colour::tertiary, palette()));
}

} // namespace pelorin
