/*
 * Stacks an optional header, a rounded group of rows and an optional footer. addLabelledRow builds
 * a row and passes it to addRow, which puts it in the group's layout. The group paints the
 * hairlines itself from that layout's order and the rows' geometry, so the rows need not know of
 * them.
 */
#include "settings/SettingsSection.h"

#include "settings/SettingsStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace pelorin {

namespace {

// Half the gap between two rows; the hairline runs through its middle.
constexpr int rowPadding = 7;

// The rounded group: draws its background and a hairline between neighbouring visible rows.
class SettingsGroup : public QWidget
{
public:
    explicit SettingsGroup(QWidget* parent) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPalette& pal = palette();
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        painter.setPen(QPen(SettingsStyle::separator(pal), 1));
        painter.setBrush(SettingsStyle::groupBackground(pal));
        painter.drawRoundedRect(box, 8, 8);

        const QLayout* rows = layout();
        QWidget* previous = nullptr;
        for (int i = 0; rows && i < rows->count(); ++i) {
            QWidget* row = rows->itemAt(i)->widget();
            // A hidden row does not become `previous`, so its neighbours share one line and none
            // is drawn above the first visible row or below the last.
            if (!row || row->isHidden()) {
                continue;
            }
            if (previous) {
                // bottom() is the last pixel inside the row, hence the 0.5. With one row ending at
                // 28 and the next starting at 43, y is 36, the middle of the 14-pixel gap.
                const double y = (previous->geometry().bottom() + row->geometry().top()) / 2.0 + 0.5;
                painter.drawLine(QPointF(12, y), QPointF(width() - 12, y));
            }
            previous = row;
        }
    }
};

} // namespace

SettingsSection::SettingsSection(const QString& header, QWidget* parent)
    : QWidget(parent), m_group(new SettingsGroup(this)), m_rows(new QVBoxLayout(m_group)),
      m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(6);
    if (!header.isEmpty()) {
        m_header = new QLabel(header, this);
        m_header->setTextFormat(Qt::PlainText);
        m_header->setFont(SettingsStyle::sectionHeader(font()));
        m_header->setContentsMargins(4, 0, 0, 0);
        m_layout->addWidget(m_header);
    }
    m_layout->addWidget(m_group);
    m_rows->setContentsMargins(12, 9, 12, 9);
    m_rows->setSpacing(2 * rowPadding);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
}

void SettingsSection::addRow(QWidget* row)
{
    row->setParent(m_group);
    // The group's margins and spacing set the distances, so the row's own margins are cleared.
    // This reaches a layout the row already has: give it one before calling addRow.
    if (row->layout()) {
        row->layout()->setContentsMargins(0, 0, 0, 0);
    }
    m_rows->addWidget(row);
}

QLabel* SettingsSection::addLabelledRow(const QString& title, QWidget* control, bool expand)
{
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setSpacing(12);
    auto* label = new QLabel(title, row);
    label->setTextFormat(Qt::PlainText);
    layout->addWidget(label);
    if (expand) {
        layout->addWidget(control, 1);
    } else {
        layout->addStretch(1);
        layout->addWidget(control);
    }
    label->setBuddy(control);
    addRow(row);
    return label;
}

void SettingsSection::moveRowsToEnd(const QList<QWidget*>& rows)
{
    // Taking each row out and appending it yields the order of the list: from 1, 2, 3, 4, moving 3
    // and 1 gives 2, 4, 3, 1.
    for (QWidget* row : rows) {
        m_rows->removeWidget(row);
        m_rows->addWidget(row);
    }
    // The hairlines belong to the group, not to the rows, so the group has to repaint.
    m_group->update();
}

void SettingsSection::setFooter(QWidget* footer)
{
    footer->setParent(this);
    footer->setContentsMargins(4, 0, 4, 0);
    m_layout->addWidget(footer);
}

QString SettingsSection::header() const
{
    return m_header ? m_header->text() : QString();
}

} // namespace pelorin
