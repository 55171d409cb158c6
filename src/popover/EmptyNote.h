#pragma once

#include "popover/PopoverSymbol.h"

#include <QWidget>

namespace pelorin {

class PopoverLabel;

// What an empty list shows: a faint symbol above a centred line of text.
class EmptyNote : public QWidget
{
    Q_OBJECT

public:
    EmptyNote(PopoverSymbol symbol, const QString& text, QWidget* parent = nullptr);

    bool setNote(PopoverSymbol symbol, const QString& text);
    PopoverSymbol symbol() const { return m_symbol; }
    QString text() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    PopoverSymbol m_symbol;
    PopoverLabel* m_text;
};

} // namespace pelorin
