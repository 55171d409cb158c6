#pragma once

#include <QWidget>

class QLabel;

namespace pelorin {

// The small text that every pane puts under its controls: secondary text, or with `warning` an
// orange text behind a warning triangle. The text is shown as it is (plain text, wrapped).
class SettingsCaption : public QWidget
{
    Q_OBJECT

public:
    explicit SettingsCaption(const QString& text = {}, bool warning = false, QWidget* parent = nullptr);

    void setCaption(const QString& text, bool warning);
    QString text() const;
    bool isWarning() const { return m_warning; }
    // Whether the triangle shows (only for warnings).
    bool showsSymbol() const;
    QColor textColour() const;
    QLabel* textLabel() const { return m_text; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void restyle();

    QLabel* m_symbol;
    QLabel* m_text;
    bool m_warning = false;
};

} // namespace pelorin
