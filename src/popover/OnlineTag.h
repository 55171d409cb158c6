#pragma once

#include <QWidget>

namespace pelorin {

// Visitors online on a project row: a green dot and the count.
class OnlineTag : public QWidget
{
    Q_OBJECT

public:
    explicit OnlineTag(qint64 count, QWidget* parent = nullptr);

    bool setCount(qint64 count);
    qint64 count() const { return m_count; }
    QString text() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    qint64 m_count;
};

} // namespace pelorin
