/*
 * Shows the status item through QSystemTrayIcon and passes its clicks and menu choices on as the
 * base class's signals. The icon stays hidden until the first setAppearance(), which fills in the
 * picture and tooltip before showing it.
 */
#include "platform/StatusItemTrayIcon.h"

#include "platform/ToolTipText.h"

#include <QIcon>
#include <QMenu>
#include <QPixmap>
#include <QSystemTrayIcon>
#include <QTextDocument>

namespace pelorin {

StatusItemTrayIcon::StatusItemTrayIcon(QObject* parent) : StatusItem(parent), m_menu(std::make_unique<QMenu>())
{
    m_icon = new QSystemTrayIcon(this);
    m_menu->addAction(openTitle(), this, &StatusItem::openRequested);
    m_menu->addAction(settingsTitle(), this, &StatusItem::settingsRequested);
    m_menu->addSeparator();
    m_menu->addAction(quitTitle(), this, &StatusItem::quitRequested);
    // The tray icon does not take ownership of the menu, so m_menu has to keep it alive.
    m_icon->setContextMenu(m_menu.get());
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // Other reasons, such as the context click that opens the menu, must not count as an
        // activation.
        if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) {
            return;
        }
        const QRect geometry = m_icon->geometry();
        Q_EMIT activated(std::nullopt, geometry.isValid() ? std::optional(geometry) : std::nullopt);
    });
}

StatusItemTrayIcon::~StatusItemTrayIcon()
{
    m_icon->hide();
}

bool StatusItemTrayIcon::isAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void StatusItemTrayIcon::setAppearance(const Appearance& appearance)
{
    // The visibility test lets a first appearance equal to the empty default through, so the icon
    // still gets shown.
    if (appearance == m_appearance && m_icon->isVisible()) {
        return;
    }
    if (appearance.icons != m_appearance.icons || m_icon->icon().isNull()) {
        QIcon icon;
        for (const QImage& image : appearance.icons) {
            icon.addPixmap(QPixmap::fromImage(image));
        }
        m_icon->setIcon(icon);
    }
    // Service text (project names) must never be read as markup.
    m_icon->setToolTip(ToolTipText::fromPlainText(appearance.accessibleDescription));
    m_appearance = appearance;
    m_icon->show();
}

} // namespace pelorin
