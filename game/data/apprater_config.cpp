// The store links are placeholders in the shape each store uses; the real ones are filled
// in for a store build.
#include "data/apprater_config.hpp"

namespace zen {

eng::TablePtr makeAppraterConfig() {
    return eng::Table::record({
        {"androidRate", "https://play.google.com/store/apps/details?id=placeholder.zenbloc.aurelian"},
        {"iosRate", "https://apps.apple.com/app/id0000000000"},
        {"timesUsed", 5},
        {"daysUsed", 1},
        {"version", 1},
        {"remindTimes", 5},
        {"remindDays", 1},
        {"rateTitle", "Thank you for playing game"},
        {"rateText", "Rate this game, please?"},
        {"rateButton", "Yes"},
        {"remindButton", "Later"},
        {"cancelButton", "No"},
    });
}

const eng::TablePtr& apprater_config() {
    static const eng::TablePtr record = makeAppraterConfig();
    return record;
}

}  // namespace zen
