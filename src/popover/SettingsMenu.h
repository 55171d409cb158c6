#pragma once

#include "popover/PopoverUpdate.h"

#include <QAbstractButton>
#include <functional>
#include <optional>

class QMenu;

namespace pelorin {

// The gear of the header: Settings…, Quit Pelorin and, when a release is on offer, its update item,
// with an accent dot on the gear.
class SettingsMenu : public QAbstractButton
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::function<void()> openSettings;
        // Ends the app; QCoreApplication::quit when not given.
        std::function<void()> quit;
    };

    SettingsMenu(Hooks hooks, QWidget* parent = nullptr);

    // The update on offer (none in the drill-down headers) and what installs it.
    void setUpdate(const std::optional<PopoverUpdate>& update, std::function<void()> installUpdate);
    const std::optional<PopoverUpdate>& update() const { return m_update; }
    bool showsDot() const { return m_update.has_value(); }
    // The menu as it would open now.
    QMenu* menu() const { return m_menu; }

    static QString updateTitle(const PopoverUpdate& update);
    static QString help(const std::optional<PopoverUpdate>& update);

    QSize sizeHint() const override { return QSize(26, 26); }

Q_SIGNALS:
    // An item that hands focus elsewhere was chosen.
    void handedOff();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void rebuildMenu();

    Hooks m_hooks;
    std::optional<PopoverUpdate> m_update;
    std::function<void()> m_installUpdate;
    QMenu* m_menu;
    bool m_hovering = false;
};

} // namespace pelorin
