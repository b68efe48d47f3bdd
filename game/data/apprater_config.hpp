// The rating prompt's configuration record `apprater_config`: the game's page, the
// counting rules and the prompt's texts. Read-only, built into the game.
#pragma once

#include "engine/core/value_fwd.hpp"

namespace zen {

/// The built-in record, shared by every reader.
const eng::TablePtr& apprater_config();

/// A fresh copy of the built-in record (tests change theirs).
eng::TablePtr makeAppraterConfig();

}  // namespace zen
