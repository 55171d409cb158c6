#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

namespace pelorin::Symbols {

// Any bundled symbol by its file name ("gear" for ":/symbols/gear.svg"), rendered at `side`
// device-independent pixels for the device pixel ratio and filled with `colour`. Results are cached
// per symbol, size, ratio and colour: the one tint of every symbol the app draws.
QPixmap tintedFile(const QString& fileName, double side, double devicePixelRatio, const QColor& colour);

} // namespace pelorin::Symbols
