#pragma once

#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace pelorin {

// One section of a grouped form: an optional header, a rounded group of rows separated by
// hairlines, and an optional footer below the group.
class SettingsSection : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSection(const QString& header = {}, QWidget* parent = nullptr);

    // Adds a row to the group; the section takes ownership.
    void addRow(QWidget* row);
    // A row with `title` on the left and `control` at the right edge, or filling the rest of the
    // row with `expand`. Gives the title's label; the row is its parent.
    QLabel* addLabelledRow(const QString& title, QWidget* control, bool expand = false);
    void setFooter(QWidget* footer);
    // Puts these rows, all of this section, last in the group in the given order.
    void moveRowsToEnd(const QList<QWidget*>& rows);

    QString header() const;
    QWidget* group() const { return m_group; }

private:
    QLabel* m_header = nullptr;
    QWidget* m_group;
    QVBoxLayout* m_rows;
    QVBoxLayout* m_layout;
};

} // namespace pelorin
