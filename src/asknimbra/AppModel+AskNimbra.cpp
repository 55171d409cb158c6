#include "app/AppModel.h"

// The assistant's part of the app model. The assistant feature fills these in.

namespace pelorin {

void AppModel::setUpAskNimbra() {}

void AppModel::updateAskNimbraShortcut() {}

void AppModel::showAskNimbra() {}

} // namespace pelorin
