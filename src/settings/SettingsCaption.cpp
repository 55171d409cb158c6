/*
 * Shows a short wrapped text with an optional warning triangle before it. setCaption stores the
 * state and hands over to restyle, which colours the text and tints the triangle from the current
 * palette. changeEvent runs restyle again when the palette or font changes, so both follow the
 * theme.
 */
#include "settings/SettingsCaption.h"

#include "settings/SettingsStyle.h"
#include "settings/SettingsSymbol.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace pelorin {

namespace {
constexpr int symbolSide = 12;
}

SettingsCaption::SettingsCaption(const QString& text, bool warning, QWidget* parent)
    : QWidget(parent), m_symbol(new QLabel(this)), m_text(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    layout->addWidget(m_symbol, 0, Qt::AlignTop);
    layout->addWidget(m_text, 1);
    // 12 by 14 pixels, aligned to the top, so the triangle stays beside the first line when the
    // text wraps.
    m_symbol->setFixedSize(symbolSide, symbolSide + 2);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(SettingsStyle::caption(font()));
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    setCaption(text, warning);
}

void SettingsCaption::setCaption(const QString& text, bool warning)
{
    m_text->setText(text);
    m_warning = warning;
    m_symbol->setVisible(warning);
    restyle();
}

QString SettingsCaption::text() const
{
    return m_text->text();
}

bool SettingsCaption::showsSymbol() const
{
    // isHidden reports the caption's own choice; isVisible would be false as long as the window is
    // not shown.
    return !m_symbol->isHidden();
}

QColor SettingsCaption::textColour() const
{
    return m_text->palette().color(QPalette::WindowText);
}

void SettingsCaption::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        restyle();
    }
}

void SettingsCaption::restyle()
{
    const QColor colour = m_warning ? SettingsStyle::warning(palette()) : SettingsStyle::secondary(palette());
    QPalette textPalette = m_text->palette();
    textPalette.setColor(QPalette::WindowText, colour);
    textPalette.setColor(QPalette::Text, colour);
    m_text->setPalette(textPalette);
    // The colour is baked into the pixmap, so each restyle of a warning makes a new one; a plain
    // caption hides the triangle and needs none.
    if (m_warning) {
        m_symbol->setPixmap(SettingsSymbols::tinted(SettingsSymbol::warning, symbolSide, devicePixelRatioF(), colour));
    }
}

} // namespace pelorin
