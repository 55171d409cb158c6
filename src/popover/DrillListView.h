#pragma once

#include <QWidget>

class QScrollArea;
class QVBoxLayout;

namespace pelorin {

class EmptyNote;

// The frame of a drill-down list: its rows in a borderless scroll area, or, while there are none, an
// empty note on a card in their place. A subclass fills the list and says which of the two shows.
class DrillListView : public QWidget
{
    Q_OBJECT

public:
    EmptyNote* emptyNote() const { return m_empty; }
    QScrollArea* scrollArea() const { return m_scroll; }

protected:
    // `spacing` is between the list's entries; `empty` is the note shown until there are rows.
    DrillListView(int spacing, EmptyNote* empty, QWidget* parent);

    // The entries of the list, ending in a stretch.
    QVBoxLayout* list() const { return m_list; }
    // Shows the list, or the empty note in its place.
    void showList(bool hasRows);

private:
    QVBoxLayout* m_list;
    EmptyNote* m_empty;
    QScrollArea* m_scroll;
    QWidget* m_emptyBox;
};

} // namespace pelorin
