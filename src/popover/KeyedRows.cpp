/*
 * Moves row widgets into place in box layouts and retires them, detaching each through its
 * parent's layout first.
 */
#include "popover/KeyedRows.h"

#include <QBoxLayout>
#include <QWidget>

namespace pelorin::keyedrows {

namespace {

void takeOutOfLayout(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (parent && parent->layout()) {
        parent->layout()->removeWidget(widget);
    }
}

} // namespace

void placeAt(QBoxLayout* layout, int index, QWidget* widget)
{
    // indexOf() gives -1 for a widget this layout doesn't hold, so newcomers take this path too.
    if (layout->indexOf(widget) != index) {
        takeOutOfLayout(widget);
        layout->insertWidget(index, widget);
    }
    if (widget->isHidden()) {
        widget->show();
    }
}

void retire(QWidget* widget)
{
    widget->hide();
    takeOutOfLayout(widget);
    widget->deleteLater();
}

} // namespace pelorin::keyedrows
