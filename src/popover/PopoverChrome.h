#pragma once

#include <QWidget>

namespace pelorin {

// The popover's fixed-width frame: a 44-pixel header inset 14 at the sides, then the content.
class PopoverChrome : public QWidget
{
    Q_OBJECT

public:
    // `headerLeading` is the header's left inset: 14, or less for a header whose first button sits further left.
    PopoverChrome(QWidget* header, QWidget* content, int headerLeading = 14, QWidget* parent = nullptr);

    QWidget* header() const { return m_header; }
    QWidget* content() const { return m_content; }

    static constexpr int width = 400;
    static constexpr int headerHeight = 44;

private:
    QWidget* m_header;
    QWidget* m_content;
};

} // namespace pelorin
