#include "data/apprater_config.hpp"
#include "engine/core/value.hpp"

namespace zen {

eng::TablePtr makeAppraterConfig() {
    return eng::Table::record({
        // The game's page, where a player rates it: the rate button and the prompt's "Yes"
        // open it. Empty while the game has none: the menu hides its rate button.
        {"gamePage", ""},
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
