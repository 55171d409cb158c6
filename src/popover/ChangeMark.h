#pragma once

#include "popover/PopoverStyle.h"
#include "shared/ChangeWords.h"

#include <QWidget>
#include <optional>

namespace pelorin {

// A change in words on a coloured capsule, or a faint en dash when there is no change to show.
class ChangeMark : public QWidget
{
    Q_OBJECT

public:
    explicit ChangeMark(const std::optional<ChangeWords>& change = std::nullopt, QWidget* parent = nullptr);

    bool setChange(const std::optional<ChangeWords>& change);
    PopoverStyle::ChangeMarkLook look() const { return PopoverStyle::changeMarkLook(m_change, palette()); }
    // The text and its capsule at their natural size, trailing-aligned and centred vertically.
    QRectF body() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont markFont() const;

    std::optional<ChangeWords> m_change;
};

} // namespace pelorin
