#include "settings/SettingsForm.h"

#include "settings/SettingsSection.h"

#include <QVBoxLayout>

namespace pelorin {

namespace {

constexpr int margin = 20;

// A layout's minimum height is worked out at its narrowest width, where wrapped captions are
// tallest: the form's content asks only for its height at the width it has.
class FormContent final : public QWidget
{
public:
    QSize minimumSizeHint() const override
    {
        const int height = hasHeightForWidth() ? heightForWidth(width()) : QWidget::minimumSizeHint().height();
        return QSize(0, height);
    }
};

} // namespace

SettingsForm::SettingsForm(int preferredHeight, QWidget* parent) : QScrollArea(parent), m_preferredHeight(preferredHeight)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new FormContent;
    content->setAutoFillBackground(false);
    m_sections = new QVBoxLayout(content);
    m_sections->setContentsMargins(margin, margin, margin, margin);
    m_sections->setSpacing(18);
    m_sections->addStretch(1);
    setWidget(content);
    viewport()->setAutoFillBackground(false);
}

SettingsSection* SettingsForm::addSection(const QString& header)
{
    auto* section = new SettingsSection(header, widget());
    // Keep the stretch last.
    m_sections->insertWidget(m_sections->count() - 1, section);
    return section;
}

int SettingsForm::fittingHeight() const
{
    // Wrapped captions grow taller as the form gets narrower: ask at the form's width.
    const QWidget* content = widget();
    const int contentHeight = content->hasHeightForWidth() ? content->heightForWidth(width() > 0 ? width() : 520)
                                                           : content->sizeHint().height();
    return std::max(m_preferredHeight, contentHeight);
}

} // namespace pelorin
