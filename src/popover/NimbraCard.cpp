/*
 * Builds the whole card in the constructor from a copy of the note: a header line, the title, an
 * optional detail and, last, a line of buttons. The static text helpers decide through an empty
 * optional whether a part is made at all, so an absent part leaves neither a widget nor its
 * spacing behind. The content is not rebuilt afterwards; a different note needs a new card. The
 * actions are the exception, since a click reads them from the card at that moment and setActions
 * therefore reaches buttons that already exist.
 */
#include "popover/NimbraCard.h"

#include "core/TextHelpers.h"
#include "popover/PopoverButton.h"
#include "popover/PopoverLabel.h"
#include "popover/PopoverPlainButton.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QRegularExpression>

namespace pelorin {

NimbraCard::NimbraCard(const PopoverContent::Nimbra& nimbra, const PopoverActions& actions, QWidget* parent)
    : PopoverCard(12, PopoverStyle::Colour::accent, parent), m_nimbra(nimbra), m_actions(actions)
{
    const NimbraNote& note = nimbra.note;
    auto* header = new QHBoxLayout;
    header->setSpacing(6);
    header->addWidget(
        new PopoverLabel(QStringLiteral("✦ Nimbra"), PopoverStyle::label(), PopoverStyle::Colour::accent));
    if (!nimbra.projectName.isEmpty()) {
        auto* project = new PopoverLabel(nimbra.projectName, PopoverStyle::detail(), PopoverStyle::Colour::secondary);
        project->setElided(true);
        // The name takes the same stretch as the blank in the other branch, so the confidence text
        // ends up at the right edge either way.
        header->addWidget(project, 1);
    } else {
        header->addStretch(1);
    }
    if (const auto confidence = confidenceText(note.confidence)) {
        header->addWidget(new PopoverLabel(*confidence, PopoverStyle::detail(), PopoverStyle::Colour::tertiary));
    }
    contentLayout()->addLayout(header);

    contentLayout()->addSpacing(7);
    auto* title = new PopoverLabel(note.title, PopoverStyle::title(), PopoverStyle::Colour::primary);
    title->setWordWrap(true);
    addWidget(title);

    if (const auto detail = nilIfEmpty(note.detail)) {
        contentLayout()->addSpacing(3);
        auto* detailLabel = new PopoverLabel(*detail, PopoverStyle::font(12), PopoverStyle::Colour::secondary);
        detailLabel->setMaximumLines(2);
        addWidget(detailLabel);
    }

    const auto label = actionLabel(note);
    const auto more = moreText(nimbra.more);
    if (label || more) {
        contentLayout()->addSpacing(10);
        auto* actionLine = new QHBoxLayout;
        actionLine->setSpacing(10);
        // The click handlers hold the card through a guarded pointer, which turns null when the
        // card is destroyed, so a late call does nothing.
        QPointer<NimbraCard> self(this);
        if (label) {
            // Copied for the handler to keep, because `note` refers to the caller's data, which
            // need not outlive this constructor.
            const QString projectID = note.projectID;
            m_actionButton = new PopoverButton(PopoverButton::Kind::primary, *label, [self, projectID] {
                // An empty std::function throws when called, so a caller may pass actions without
                // openBoard only because of this test.
                if (self && self->m_actions.openBoard) {
                    self->m_actions.openBoard(projectID);
                }
            });
            m_actionButton->setToolTip(PopoverStyle::tooltip(*label));
            actionLine->addWidget(m_actionButton);
        }
        actionLine->addStretch(1);
        if (more) {
            m_moreButton = new PopoverPlainButton(*more, PopoverStyle::detail(), PopoverStyle::Colour::secondary,
                                                  std::nullopt, [self] {
                                                      if (self && self->m_actions.openBoard) {
                                                          // No id here: this button leads to the board of the
                                                          // whole portfolio, not to the note's project.
                                                          self->m_actions.openBoard(std::nullopt);
                                                      }
                                                  });
            actionLine->addWidget(m_moreButton);
        }
        contentLayout()->addLayout(actionLine);
    }
    setAccessibleName(QStringLiteral("Nimbra: ") + note.title);
}

std::optional<QString> NimbraCard::confidenceText(const std::optional<QString>& confidence)
{
    const auto trimmed = nilIfEmpty(confidence);
    if (!trimmed) {
        return std::nullopt;
    }
    static const QRegularExpression word(QStringLiteral("\\S+"));
    QString text = *trimmed;
    auto matches = word.globalMatch(*trimmed);
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        const QString lowered = match.captured().toLower();
        // The matches run over `trimmed` while the edits go to the copy. "VERY high" becomes "Very
        // High", and the white space between words stays as it was.
        text.replace(match.capturedStart(), match.capturedLength(), lowered.left(1).toUpper() + lowered.mid(1));
    }
    return text + QStringLiteral(" confidence");
}

std::optional<QString> NimbraCard::actionLabel(const NimbraNote& note)
{
    // Empty in two cases, a note without an action and an action whose label is empty; both leave
    // the card without its main button.
    return note.action ? nilIfEmpty(note.action->label) : std::nullopt;
}

std::optional<QString> NimbraCard::moreText(int more)
{
    // Zero and negative counts give nothing, so the button is left out; 3 gives "3 more on the
    // board".
    if (more < 1) {
        return std::nullopt;
    }
    return QString::number(more) + QStringLiteral(" more on the board");
}

} // namespace pelorin
