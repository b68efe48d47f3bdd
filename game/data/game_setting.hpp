// The game configuration record `game_setting`: shared options, per-platform service
// identifiers and per-screen music and advertisement entries. Read through GameSetting.
#pragma once

#include <string>

#include "engine/core/value_fwd.hpp"

namespace zen {

/// The configuration of this run, built on first use; every reader shares this one record.
const eng::TablePtr& game_setting();

/// A fresh copy of the built-in configuration.
eng::TablePtr makeGameSetting();

/// Replaces the interstitial unit id of every platform (a start-up option); an empty text
/// means no interstitial unit, which disables interstitial loading.
void setInterstitialUnitId(const std::string& id);

}  // namespace zen
