/*
 * Looks the hooks up in the current engine context's slot.
 */
#include "driver/DriverHooks.hpp"
#include "engine/system/context.hpp"

namespace zen {

DriverHooks& driverHooks() { return eng::Context::current().slot<DriverHooks>(); }

}  // namespace zen
