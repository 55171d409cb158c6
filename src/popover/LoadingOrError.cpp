/*
 * Switches one centred stack between a spinner with a loading text and an error with a retry
 * button. setState() derives all three parts from shownError(), so spinner and button are never
 * both switched on. A click on the button only runs the callback; the display changes when a new
 * state is set.
 */
#include "popover/LoadingOrError.h"

#include "popover/PopoverLabel.h"
#include "popover/PopoverStandardButton.h"
#include "popover/PopoverStyle.h"

#include <QPushButton>
#include <QVBoxLayout>

namespace pelorin {

LoadingOrError::LoadingOrError(std::function<void()> refresh, QWidget* parent)
    : QWidget(parent), m_refresh(std::move(refresh)), m_spinner(new Spinner(PopoverStyle::spinnerLook())),
      m_message(new PopoverLabel(QString(), PopoverStyle::body(), PopoverStyle::Colour::secondary)),
      m_retry(new PopoverStandardButton(QStringLiteral("Try again")))
{
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(28, 28, 28, 28);
    stack->setSpacing(10);
    stack->addStretch(1);
    stack->addWidget(m_spinner, 0, Qt::AlignHCenter);
    m_message->setAlignment(Qt::AlignHCenter);
    m_message->setWordWrap(true);
    stack->addWidget(m_message);
    stack->addWidget(m_retry, 0, Qt::AlignHCenter);
    stack->addStretch(1);
    connect(m_retry, &QPushButton::clicked, this, [this] {
        if (m_refresh) {
            m_refresh();
        }
    });
    setState(State{});
}

// Both parts are needed: a message without the failed flag is ignored, and a failure without a
// message keeps the spinner.
std::optional<QString> LoadingOrError::shownError(const State& state)
{
    return state.failed ? state.errorMessage : std::nullopt;
}

void LoadingOrError::setState(const State& state)
{
    const auto error = shownError(state);
    m_spinner->setVisible(!error);
    m_message->setTextIfChanged(error.value_or(QStringLiteral("Loading your projects…")));
    m_retry->setVisible(error.has_value());
}

} // namespace pelorin
