#pragma once

#include <QColor>
#include <QWidget>

namespace pelorin {

// A count on a capsule: white on the accent (darkened where white would not read) when emphasized,
// secondary on a faint wash otherwise.
class CountBadge : public QWidget
{
    Q_OBJECT

public:
    CountBadge(qint64 count, bool emphasized, QWidget* parent = nullptr);

    bool setCount(qint64 count, bool emphasized);
    QString text() const;
    bool emphasized() const { return m_emphasized; }

    struct Look
    {
        QColor fill;
        QColor text;
    };
    // The capsule's fill and the count's colour in the current palette.
    Look look() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
    bool m_emphasized;
};

} // namespace pelorin
