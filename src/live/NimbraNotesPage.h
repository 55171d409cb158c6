#pragma once

#include "core/JsonReader.h"
#include "live/NimbraNote.h"

#include <QList>

namespace pelorin {

// The answer of the notes read, before the kinds this app shows are picked out.
struct NimbraNotesPage
{
    QList<NimbraNote> notes;

    bool operator==(const NimbraNotesPage&) const = default;

    // The notes this app shows, in the answer's order: types "risk", "opportunity" and "worked"
    // (exact case) with a title of at least one character. Others are dropped without error.
    QList<NimbraNote> shownNotes() const
    {
        QList<NimbraNote> shown;
        for (const auto& note : notes) {
            const bool knownType = note.type == QLatin1StringView("risk") ||
                                   note.type == QLatin1StringView("opportunity") ||
                                   note.type == QLatin1StringView("worked");
            if (knownType && !note.title.isEmpty()) {
                shown.append(note);
            }
        }
        return shown;
    }

    static NimbraNotesPage decode(const JsonReader& json)
    {
        return NimbraNotesPage{json.required<QList<NimbraNote>>(QStringLiteral("notes"))};
    }
};

} // namespace pelorin
