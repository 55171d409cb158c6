/*
 * Draws the gear button and drops a menu below it. The stored offer decides what shows:
 * setUpdate() replaces it and then refreshes tooltip, menu and dot together, and a click builds
 * the menu once more before opening it. The items read the hooks and the install callback when
 * they are chosen, so a callback replaced in the meantime is the one that runs.
 */
#include "popover/SettingsMenu.h"

#include "popover/PopoverStyle.h"
#include "popover/PopoverSymbol.h"

#include <QCoreApplication>
#include <QMenu>
#include <QPainter>

namespace pelorin {

SettingsMenu::SettingsMenu(Hooks hooks, QWidget* parent)
    : QAbstractButton(parent), m_hooks(std::move(hooks)), m_menu(new QMenu(this))
{
    setFixedSize(26, 26);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Settings"));
    connect(this, &QAbstractButton::clicked, this, [this] {
        rebuildMenu();
        m_menu->popup(mapToGlobal(QPoint(0, height())));
    });
    // Fills the menu ahead of the first click, so menu() already returns one with its items.
    rebuildMenu();
    setToolTip(PopoverStyle::tooltip(help(std::nullopt)));
}

void SettingsMenu::setUpdate(const std::optional<PopoverUpdate>& offer, std::function<void()> installUpdate)
{
    // Stored before the comparison because callbacks cannot be compared: the same offer with a new
    // callback must still run the new one.
    m_installUpdate = std::move(installUpdate);
    if (m_update == offer) {
        return;
    }
    m_update = offer;
    setToolTip(PopoverStyle::tooltip(help(offer)));
    rebuildMenu();
    // Qualified because the update() getter of this class hides QWidget's; the repaint adds or
    // removes the dot.
    QWidget::update();
}

QString SettingsMenu::updateTitle(const PopoverUpdate& update)
{
    // A running install wins over installsInPlace: 2.1 then reads "Installing Version 2.1…", not
    // "Update to Version 2.1".
    if (update.installing) {
        return QStringLiteral("Installing Version ") + update.version + QStringLiteral("…");
    }
    if (update.installsInPlace) {
        return QStringLiteral("Update to Version ") + update.version;
    }
    return QStringLiteral("Download Version ") + update.version + QStringLiteral("…");
}

QString SettingsMenu::help(const std::optional<PopoverUpdate>& update)
{
    if (update) {
        return QStringLiteral("Version ") + update->version + QStringLiteral(" is available");
    }
    return QStringLiteral("Settings and Quit");
}

void SettingsMenu::rebuildMenu()
{
    // clear() also deletes the actions the menu owns, and their connections go with them, so a
    // rebuild leaves no second handler behind.
    m_menu->clear();
    if (m_update) {
        QAction* install = m_menu->addAction(PopoverStyle::mnemonicSafe(updateTitle(*m_update)));
        // During an install the item stays as a disabled status line, so it cannot start a second
        // one.
        install->setEnabled(!m_update->installing);
        connect(install, &QAction::triggered, this, [this] {
            if (m_installUpdate) {
                m_installUpdate();
            }
            Q_EMIT handedOff();
        });
        m_menu->addSeparator();
    }
    QAction* settings = m_menu->addAction(QStringLiteral("Settings…"));
    settings->setShortcut(QKeySequence(QStringLiteral("Ctrl+,")));
    connect(settings, &QAction::triggered, this, [this] {
        // Emitted before the hook runs, while the update item emits it after its callback.
        Q_EMIT handedOff();
        if (m_hooks.openSettings) {
            m_hooks.openSettings();
        }
    });
    m_menu->addSeparator();
    QAction* quit = m_menu->addAction(QStringLiteral("Quit Pelorin"));
    quit->setShortcut(QKeySequence(QStringLiteral("Ctrl+Q")));
    connect(quit, &QAction::triggered, this, [this] {
        if (m_hooks.quit) {
            m_hooks.quit();
        } else {
            QCoreApplication::quit();
        }
    });
}

void SettingsMenu::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, 26, 26);
    if (m_hovering || isDown()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(PopoverStyle::colour(PopoverStyle::Colour::primary, palette(), 0.08));
        painter.drawEllipse(square);
    }
    Symbols::draw(painter, PopoverSymbol::gear, square, 15,
                  PopoverStyle::colour(PopoverStyle::Colour::secondary, palette()));
    if (m_update) {
        // The dot over the top-right corner: 7 wide, moved 2 left and 3 down.
        painter.setPen(Qt::NoPen);
        painter.setBrush(PopoverStyle::colour(PopoverStyle::Colour::accent, palette()));
        painter.drawEllipse(QRectF(26 - 7 - 2, 3, 7, 7));
    }
}

void SettingsMenu::enterEvent(QEnterEvent* event)
{
    QAbstractButton::enterEvent(event);
    m_hovering = true;
    update();
}

void SettingsMenu::leaveEvent(QEvent* event)
{
    QAbstractButton::leaveEvent(event);
    m_hovering = false;
    update();
}

} // namespace pelorin
