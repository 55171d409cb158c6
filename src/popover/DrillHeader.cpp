/*
 * Lays out a back button, a title and the settings menu in one row. The caller's back action goes
 * to the button, the hooks go to the menu, and the menu's handedOff signal is passed on as the
 * header's own.
 */
#include "popover/DrillHeader.h"

#include "popover/HeaderIconButton.h"
#include "popover/PopoverLabel.h"

#include <QHBoxLayout>

namespace pelorin {

DrillHeader::DrillHeader(const QString& title, std::function<void()> back, SettingsMenu::Hooks hooks, QWidget* parent)
    : QWidget(parent), m_back(new HeaderIconButton(PopoverSymbol::chevronLeft, backHelp(), std::move(back))),
      m_title(new PopoverLabel(title, PopoverStyle::title(), PopoverStyle::Colour::primary)),
      m_menu(new SettingsMenu(std::move(hooks)))
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(m_back);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_menu);
    // backHelp() spells out the same keys, so the two must change together.
    m_back->setShortcut(QKeySequence(QStringLiteral("Ctrl+[")));
    connect(m_menu, &SettingsMenu::handedOff, this, &DrillHeader::handedOff);
}

QString DrillHeader::title() const
{
    return m_title->text();
}

QString DrillHeader::backHelp()
{
    return QStringLiteral("Back (Ctrl+[)");
}

} // namespace pelorin
