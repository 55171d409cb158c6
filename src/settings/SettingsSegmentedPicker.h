#pragma once

#include <QStringList>
#include <QWidget>

class QButtonGroup;
class QPushButton;

namespace pelorin {

// A row of joined buttons of which exactly one is selected, filled with the accent; each carries a tag
// (the stored text).
class SettingsSegmentedPicker : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsSegmentedPicker(QWidget* parent = nullptr);

    void addSegment(const QString& title, const QString& tag);
    // Selects the segment with this tag without announcing it; none when no segment has it.
    void setCurrentTagQuietly(const QString& tag);
    QString currentTag() const;
    QPushButton* segment(const QString& tag) const;

Q_SIGNALS:
    void chosen(const QString& tag);

private:
    QButtonGroup* m_group;
    QStringList m_tags;
    QList<QPushButton*> m_buttons;
};

} // namespace pelorin
