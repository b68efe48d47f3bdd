#include "driver/DriverHooks.hpp"

namespace zen {

DriverHooks& driverHooks() {
    static DriverHooks hooks;
    return hooks;
}

}  // namespace zen
