#pragma once

#include "popover/PopoverActions.h"
#include "popover/PopoverCard.h"
#include "popover/PopoverContent.h"

namespace pelorin {

class PopoverButton;
class PopoverLabel;
class PopoverPlainButton;

// The assistant's note of the moment, on an accent-tinted card, with its suggested action.
class NimbraCard : public PopoverCard
{
    Q_OBJECT

public:
    NimbraCard(const PopoverContent::Nimbra& nimbra, const PopoverActions& actions, QWidget* parent = nullptr);

    const PopoverContent::Nimbra& nimbra() const { return m_nimbra; }
    void setActions(const PopoverActions& actions) { m_actions = actions; }

    // "High confidence" from " high ": each word capitalised; nothing when blank.
    static std::optional<QString> confidenceText(const std::optional<QString>& confidence);
    static std::optional<QString> actionLabel(const NimbraNote& note);
    static std::optional<QString> moreText(int more);

    PopoverButton* actionButton() const { return m_actionButton; }
    PopoverPlainButton* moreButton() const { return m_moreButton; }

private:
    PopoverContent::Nimbra m_nimbra;
    PopoverActions m_actions;
    PopoverButton* m_actionButton = nullptr;
    PopoverPlainButton* m_moreButton = nullptr;
};

} // namespace pelorin
