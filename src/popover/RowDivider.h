#pragma once

#include <QWidget>

namespace pelorin {

// A hairline across the width, indented on the left by `leading` and on the right by `trailing`.
class RowDivider : public QWidget
{
    Q_OBJECT

public:
    explicit RowDivider(double leading, double trailing = 0, QWidget* parent = nullptr);

    double leading() const { return m_leading; }
    double trailing() const { return m_trailing; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double m_leading;
    double m_trailing;
};

} // namespace pelorin
