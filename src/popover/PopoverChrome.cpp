/*
 * Stacks a header box of fixed height above the content in a frame of fixed width; the layouts
 * make both widgets passed in part of the frame's widget tree.
 */
#include "popover/PopoverChrome.h"

#include <QVBoxLayout>

namespace pelorin {

PopoverChrome::PopoverChrome(QWidget* header, QWidget* content, int headerLeading, QWidget* parent)
    : QWidget(parent), m_header(header), m_content(content)
{
    setFixedWidth(width);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    auto* headerBox = new QWidget;
    headerBox->setFixedHeight(headerHeight);
    auto* headerLayout = new QVBoxLayout(headerBox);
    headerLayout->setContentsMargins(headerLeading, 0, 14, 0);
    headerLayout->addWidget(header);
    stack->addWidget(headerBox);
    // The stretch gives the content all the height the header leaves.
    stack->addWidget(content, 1);
}

} // namespace pelorin
