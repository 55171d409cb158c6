#pragma once

#include <QScrollArea>

class QVBoxLayout;

namespace pelorin {

class SettingsSection;

// A pane's grouped form: its sections stacked in a scroll area, so content that does not fit
// scrolls instead of being clipped. `preferredHeight` is the pane's height when the window has
// the room; it grows with the content.
class SettingsForm : public QScrollArea
{
    Q_OBJECT

public:
    SettingsForm(int preferredHeight, QWidget* parent = nullptr);

    SettingsSection* addSection(const QString& header = {});
    QWidget* content() const { return widget(); }
    // The height that shows the whole form: the preferred height, or the content's when taller.
    int fittingHeight() const;

private:
    QVBoxLayout* m_sections;
    int m_preferredHeight;
};

} // namespace pelorin
