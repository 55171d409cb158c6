/*
 * Combines the two display facts into one yes or no.
 */
#include "platform/WindowCompositing.h"

namespace pelorin::WindowCompositing {

bool allowsTranslucency(const Facts& facts)
{
    return facts.managerRuns && facts.hasArgbVisual;
}

} // namespace pelorin::WindowCompositing
