#pragma once

#include "shared/FilledButtonLook.h"

#include <QPushButton>

namespace pelorin {

// A push button filled with the accent colour and labelled in white, the face darkened where the
// accent is too light for white to read (FilledButtonLook); the style lays out its label and draws
// its focus frame. A checkable one, as a segment of a picker, is filled only while checked and is the
// style's own button otherwise.
class SettingsProminentButton : public QPushButton
{
    Q_OBJECT

public:
    explicit SettingsProminentButton(const QString& text = QString(), QWidget* parent = nullptr);

    // Filled only while checked.
    void setFilledWhileChecked(bool whileChecked);
    bool isFilled() const;
    // The face and label colours for the current palette, hover and press.
    FilledButtonLook look() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_whileChecked = false;
};

} // namespace pelorin
