/*
 * Lays out the brand mark, the name and three controls in one row, and turns clicks into
 * callbacks. setState() replaces the stored state and actions together and pushes the matching
 * parts into the controls. The click handlers look up m_actions when a click arrives, so they are
 * connected once and follow the latest callbacks. Both button clicks end in handedOff(), even when
 * no callback is set, and the gear menu's own signal is passed on as the same one.
 */
#include "popover/PopoverHeader.h"

#include "popover/AskNimbraButton.h"
#include "popover/HeaderIconButton.h"
#include "popover/PopoverLabel.h"
#include "shared/PelorinBrandMark.h"

#include <QHBoxLayout>

namespace pelorin {

PopoverHeader::PopoverHeader(SettingsMenu::Hooks hooks, QWidget* parent)
    : QWidget(parent), m_ask(new AskNimbraButton), m_board(new HeaderIconButton(PopoverSymbol::openBoard, boardHelp())),
      m_menu(new SettingsMenu(std::move(hooks)))
{
    // The controls are created without a parent; adding them to this widget's layout makes the
    // header their owner.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* mark = new PelorinBrandMark;
    mark->setObjectName(QStringLiteral("brandMark"));
    mark->setFixedSize(22, 13);
    row->addWidget(mark);
    row->addWidget(new PopoverLabel(QStringLiteral("Pelorin"), PopoverStyle::title(), PopoverStyle::Colour::primary));
    row->addStretch(1);
    row->addWidget(m_ask);
    row->addWidget(m_board);
    row->addWidget(m_menu);

    // The same keys are spelled out in boardHelp(), so change both together.
    m_board->setShortcut(QKeySequence(QStringLiteral("Ctrl+O")));
    connect(m_ask, &QAbstractButton::clicked, this, [this] {
        if (m_actions.askNimbra) {
            m_actions.askNimbra();
        }
        Q_EMIT handedOff();
    });
    connect(m_board, &QAbstractButton::clicked, this, [this] {
        if (m_actions.openBoard) {
            m_actions.openBoard(std::nullopt);
        }
        Q_EMIT handedOff();
    });
    connect(m_menu, &SettingsMenu::handedOff, this, &PopoverHeader::handedOff);
    // Starts with both buttons disabled until the owner supplies a state; it needs the controls to
    // exist already.
    setState(State{}, PopoverActions{});
}

QString PopoverHeader::boardHelp()
{
    return QStringLiteral("Open the board (Ctrl+O)");
}

void PopoverHeader::setState(const State& state, const PopoverActions& actions)
{
    m_actions = actions;
    m_state = state;
    m_ask->setEnabled(state.canAskNimbra);
    m_ask->setShortcutShown(state.askNimbraShortcut, state.askNimbraShortcutKeys);
    m_board->setEnabled(state.canOpenBoard);
    m_menu->setUpdate(state.update, actions.installUpdate);
}

} // namespace pelorin
