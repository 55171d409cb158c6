#pragma once

#include <QAbstractButton>

namespace pelorin {

// "✦ Ask Nimbra" on an accent capsule in the header: the accent on a wash of it, the label's shade
// made to read on the wash (FilledButtonLook::readableLabel).
class AskNimbraButton : public QAbstractButton
{
    Q_OBJECT

public:
    explicit AskNimbraButton(QWidget* parent = nullptr);

    // The tooltip names the shortcut's keys (`keys` as the desktop names them; the asked-for keys
    // while they are unknown) when the shortcut works.
    void setShortcutShown(bool shortcut, const QString& keys = QString());
    bool hovering() const { return m_hovering; }
    static QString help(bool shortcut, const QString& keys = QString());

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QColor labelColour() const;

    bool m_hovering = false;
};

} // namespace pelorin
