// An on/off switch bound to a stored setting: two push buttons at one place, exactly one
// shown. Releasing the shown one toggles the switch. The state is the text "1" (on) or "0"
// (off), stored under "setting_key_" + setting_key; the keys "music" and "sound" also
// switch the game's music or sound effects through GameGlobal.
//
// Options: `defaultFile` (required), the on look's image; the off look's is derived from it
// ("_on_default.png" -> "_off_default.png", then "_on.png" -> "_off.png"). `setting_key`
// (optional) binds the switch; a bound switch takes its state from the store at creation,
// an unbound one starts on.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/core/value_fwd.hpp"
#include "engine/display/button.hpp"
#include "libs/Sprite.hpp"

namespace zen {

class ButtonOnOff : public Sprite {
public:
    /// Throws std::invalid_argument without a `defaultFile`.
    explicit ButtonOnOff(eng::TablePtr options);
    ~ButtonOnOff() override;

    /// Applies the record's `isOn` ("1" or "0"; anything else counts as "0").
    void setState(const eng::TablePtr& state);
    void setState(const std::string& isOn);
    /// Reads the stored state and applies it; an absent entry is stored as "1" first.
    void reloadSetting();
    /// What a release does: on becomes off, off becomes on.
    void toggle();

    /// The off look's image for an on look's image.
    static std::string offFileFor(const std::string& onFile);
    /// "setting_key_" + setting_key, or empty when unbound.
    std::string storeKey() const;

    std::optional<std::string> setting_key;
    std::string isOn = "1";
    std::shared_ptr<eng::PushButton> btn_on, btn_off;

private:
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace zen
