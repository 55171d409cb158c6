#pragma once

#include "statusitem/StatusItemContent.h"
#include "statusitem/StatusItemInputs.h"

#include <QLocale>

namespace pelorin {

// Turns the gathered inputs into what the status item shows. Pure: no state, no side effects.
namespace StatusItemPresenter {

// `locale` formats the visitors shown as text; counts in the spoken label are plain digits.
StatusItemContent content(const StatusItemInputs& inputs, const QLocale& locale = QLocale::system());

// Whether content() reads `inputs.figures`: only the figure modes, and the live mode's choice
// between a lost connection and the visitors, do. Where it does not, the figures need not be made.
bool readsFigures(const StatusItemInputs& inputs);

// The glyph while live figures are shown: the last twelve minutes as bars, or the brand mark when
// none of them holds a value.
StatusItemContent::Glyph liveGlyph(const StatusItemInputs& inputs);

} // namespace StatusItemPresenter
} // namespace pelorin
