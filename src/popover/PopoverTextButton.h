#pragma once

#include <QAbstractButton>
#include <functional>

namespace pelorin {

// What the popover's buttons share: a label shown as written (an "&" in it is never a mnemonic, and it
// is the accessible name), no keyboard focus, the size of its size hint, and an optional action run on
// click. Subclasses size and paint it.
class PopoverTextButton : public QAbstractButton
{
    Q_OBJECT

public:
    // False when the label was already `text`.
    bool setLabel(const QString& text);
    // The label as shown, without mnemonic escapes.
    QString label() const { return m_label; }

    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    PopoverTextButton(const QString& text, std::function<void()> action, QWidget* parent);

private:
    QString m_label;
};

} // namespace pelorin
