#pragma once

#include <QWidget>
#include <optional>

namespace pelorin {

class PopoverLabel;

// A section heading: the title at the left and an optional detail at the right, both secondary.
class SectionLabel : public QWidget
{
    Q_OBJECT

public:
    explicit SectionLabel(const QString& title, const std::optional<QString>& detail = std::nullopt,
                          QWidget* parent = nullptr);

    bool setTitle(const QString& title);
    bool setDetail(const std::optional<QString>& detail);

    PopoverLabel* titleLabel() const { return m_title; }
    PopoverLabel* detailLabel() const { return m_detail; }

private:
    PopoverLabel* m_title;
    PopoverLabel* m_detail;
};

} // namespace pelorin
