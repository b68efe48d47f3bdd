/*
 * Keeps the visible button, the `isOn` text and the stored setting of a switch in step. A release,
 * a reload and a state record all end in the text form of setState, which writes the store first,
 * then the buttons, then the music or sound switch. Both buttons must exist before a state is
 * applied, because setState dereferences them.
 */
#include "libs/gui/ButtonOnOff.hpp"

#include <stdexcept>

#include "GameGlobal.hpp"
#include "Setting.hpp"
#include "engine/core/log.hpp"
#include "engine/core/value.hpp"

namespace zen {

namespace {

// The search goes on behind the inserted text, so a replacement that contains `from` is not
// replaced again. `from` must not be empty: it would match at every position and the loop would
// not end.
std::string replaceAll(std::string s, const std::string& from, const std::string& to) {
    for (size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
    return s;
}

Setting& store() {
    // An unbound switch does not get here, so it works without a settings store.
    if (!hasGlobal() || !global().setting) throw std::logic_error("ButtonOnOff: the settings store is not built");
    return *global().setting;
}

}  // namespace

std::string ButtonOnOff::offFileFor(const std::string& onFile) {
    return replaceAll(replaceAll(onFile, "_on_default.png", "_off_default.png"), "_on.png", "_off.png");
}

ButtonOnOff::ButtonOnOff(eng::TablePtr options) : Sprite(std::move(options)) {
    const eng::Value file = params_->get("defaultFile");
    if (!file.isString() || file.asString().empty())
        throw std::invalid_argument("ButtonOnOff needs a defaultFile, got " + eng::Value(params_).debugString());
    const eng::Value key = params_->get("setting_key");
    if (key.isString() && !key.asString().empty()) setting_key = key.asString();

    const std::string& onFile = file.asString();
    const std::string offFile = offFileFor(onFile);
    // A name with neither pattern comes back from offFileFor unchanged, which is how a missing off
    // look is noticed.
    if (offFile == onFile) eng::log::warn("ButtonOnOff: '" + onFile + "' names no off look; both looks use it");

    // The handlers outlive nothing they touch: the switch may go before its buttons do.
    std::weak_ptr<bool> alive = alive_;
    auto onRelease = [this, alive](const eng::TouchEvent&) {
        if (alive.lock()) toggle();
    };
    btn_on = eng::PushButton::create({.id = "btn_on", .image = onFile, .size = std::nullopt, .onRelease = onRelease});
    btn_off = eng::PushButton::create({.id = "btn_off", .image = offFile, .size = std::nullopt, .onRelease = onRelease});
    insert(btn_on);
    insert(btn_off);

    if (setting_key) reloadSetting();
    else setState("1");
}

ButtonOnOff::~ButtonOnOff() = default;

std::string ButtonOnOff::storeKey() const { return setting_key ? "setting_key_" + *setting_key : std::string(); }

void ButtonOnOff::setState(const eng::TablePtr& state) {
    // A null record gives an empty text, which the other overload warns about and treats as off.
    setState(state ? state->get("isOn").asString() : std::string());
}

void ButtonOnOff::setState(const std::string& requested) {
    if (requested != "1" && requested != "0")
        eng::log::warn("ButtonOnOff: state '" + requested + "' is neither \"1\" nor \"0\"; switching off");
    const std::string s = requested == "1" ? "1" : "0";
    if (setting_key) store().set(storeKey(), s);

    const bool on = s == "1";
    btn_on->isVisible = on;
    btn_off->isVisible = !on;
    isOn = s;
    // An empty `setting_key` equals neither name, so an unbound switch leaves the global sound
    // settings alone.
    if (setting_key == "music") global().setEnableMusic(on ? 1 : 0);
    else if (setting_key == "sound") global().setEnableSound(on ? 1 : 0);
}

void ButtonOnOff::reloadSetting() {
    if (!setting_key) return;
    eng::Value v = store().get(storeKey());
    if (v.isNil()) {
        store().set(storeKey(), "1");
        v = "1";
    }
    std::string s;
    if (v.isString() && (v.asString() == "1" || v.asString() == "0")) s = v.asString();
    else if (v.isNumber()) s = v.asNumber() != 0 ? "1" : "0";
    else {
        eng::log::warn("ButtonOnOff: '" + storeKey() + "' holds " + v.debugString() + "; switching on");
        s = "1";
    }
    setState(s);
}

void ButtonOnOff::toggle() { setState(isOn == "1" ? "0" : "1"); }

}  // namespace zen
