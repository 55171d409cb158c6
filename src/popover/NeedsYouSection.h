#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverContent.h"
#include "popover/PopoverScreenRoute.h"

#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace pelorin {

class DrillRow;
class NimbraCard;

// What waits for the user: the assistant's note, and the rows that lead to Work and Activity.
class NeedsYouSection : public QWidget
{
    Q_OBJECT

public:
    explicit NeedsYouSection(std::function<void(PopoverScreenRoute)> open, QWidget* parent = nullptr);

    bool setContent(const PopoverContent& content, const PopoverActions& actions);

    static QString workDetail(const PopoverContent& content);
    static QString activityDetail(const PopoverContent& content);

    DrillRow* workRow() const { return m_work; }
    DrillRow* activityRow() const { return m_activity; }
    NimbraCard* nimbraCard() const { return m_nimbra; }

private:
    QVBoxLayout* m_stack;
    NimbraCard* m_nimbra = nullptr;
    DrillRow* m_work;
    DrillRow* m_activity;
};

} // namespace pelorin
