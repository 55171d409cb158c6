#pragma once

#include "popover/SettingsMenu.h"

#include <QWidget>
#include <functional>

namespace pelorin {

class HeaderIconButton;
class PopoverLabel;

// The header of a drill-down: back, the title, and the gear menu without an update item.
class DrillHeader : public QWidget
{
    Q_OBJECT

public:
    DrillHeader(const QString& title, std::function<void()> back, SettingsMenu::Hooks hooks, QWidget* parent = nullptr);

    HeaderIconButton* backButton() const { return m_back; }
    SettingsMenu* settingsMenu() const { return m_menu; }
    QString title() const;

    static QString backHelp();
    // The back button sits 6 further left than other headers' content, so its symbol lines up below.
    static constexpr int chromeLeading = 14 - 6;

Q_SIGNALS:
    void handedOff();

private:
    HeaderIconButton* m_back;
    PopoverLabel* m_title;
    SettingsMenu* m_menu;
};

} // namespace pelorin
