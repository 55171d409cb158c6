/*
 * Stacks two alternative bodies in one layout, a scrolling list and a note on a card. Both are
 * built once, and showList switches between them by visibility alone.
 */
#include "popover/DrillListView.h"

#include "popover/EmptyNote.h"
#include "popover/PopoverCard.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace pelorin {

DrillListView::DrillListView(int spacing, EmptyNote* empty, QWidget* parent)
    : QWidget(parent), m_list(nullptr), m_empty(empty), m_scroll(new QScrollArea), m_emptyBox(new QWidget)
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* listWidget = new QWidget;
    m_list = new QVBoxLayout(listWidget);
    m_list->setContentsMargins(10, 0, 10, 10);
    m_list->setSpacing(spacing);
    // Keeps a short list at the top; entries must be inserted before this stretch, not appended
    // after it.
    m_list->addStretch(1);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setWidget(listWidget);
    m_scroll->viewport()->setAutoFillBackground(false);
    // This must follow setWidget, which turns the widget's background filling on.
    listWidget->setAutoFillBackground(false);
    stack->addWidget(m_scroll);

    auto* emptyLayout = new QVBoxLayout(m_emptyBox);
    emptyLayout->setContentsMargins(10, 0, 10, 10);
    auto* emptyCard = new PopoverCard(12);
    emptyCard->addWidget(m_empty);
    emptyLayout->addWidget(emptyCard);
    emptyLayout->addStretch(1);
    stack->addWidget(m_emptyBox);
    // The note shows first, until a subclass calls showList(true).
    m_scroll->hide();
}

void DrillListView::showList(bool hasRows)
{
    m_scroll->setVisible(hasRows);
    m_emptyBox->setVisible(!hasRows);
}

} // namespace pelorin
