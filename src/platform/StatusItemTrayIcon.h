#pragma once

#include "platform/StatusItem.h"

class QMenu;
class QSystemTrayIcon;

namespace pelorin {

// The status item in the older embedded tray, through Qt's own tray icon: a picture and a tooltip
// only (such trays show no text). Used only where no status-notifier host runs.
class StatusItemTrayIcon final : public StatusItem
{
    Q_OBJECT

public:
    explicit StatusItemTrayIcon(QObject* parent = nullptr);
    ~StatusItemTrayIcon() override;

    void setAppearance(const Appearance& appearance) override;
    const Appearance& appearance() const override { return m_appearance; }
    Form form() const override { return Form::trayIcon; }

    static bool isAvailable();

private:
    Appearance m_appearance;
    std::unique_ptr<QMenu> m_menu;
    QSystemTrayIcon* m_icon = nullptr;
};

} // namespace pelorin
