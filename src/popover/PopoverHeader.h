#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverUpdate.h"
#include "popover/SettingsMenu.h"

#include <QWidget>
#include <optional>

namespace pelorin {

class AskNimbraButton;
class HeaderIconButton;

// The home header: the mark and name, Ask Nimbra, the board button and the gear menu.
class PopoverHeader : public QWidget
{
    Q_OBJECT

public:
    struct State
    {
        bool canOpenBoard = false;
        bool canAskNimbra = false;
        bool askNimbraShortcut = false;
        std::optional<PopoverUpdate> update;
        // The shortcut's keys as the desktop names them; empty while unknown.
        QString askNimbraShortcutKeys;
        bool operator==(const State&) const = default;
    };

    PopoverHeader(SettingsMenu::Hooks hooks, QWidget* parent = nullptr);

    void setState(const State& state, const PopoverActions& actions);
    const State& state() const { return m_state; }

    AskNimbraButton* askButton() const { return m_ask; }
    HeaderIconButton* boardButton() const { return m_board; }
    SettingsMenu* settingsMenu() const { return m_menu; }

    static QString boardHelp();

Q_SIGNALS:
    // A button handed focus elsewhere (the board, the assistant, Settings, an update).
    void handedOff();

private:
    State m_state;
    PopoverActions m_actions;
    AskNimbraButton* m_ask;
    HeaderIconButton* m_board;
    SettingsMenu* m_menu;
};

} // namespace pelorin
