/*
 * Shares a result by one of two routes, chosen in share: text on the clipboard for a released
 * desktop game, or a Facebook feed post built from FBConfig and a store link. Either route ends in
 * an alert, and for a post that alert waits for the manager's callback.
 */
#include "libs/FBUtil.hpp"

#include "GameGlobal.hpp"
#include "data/apprater_config.hpp"
#include "engine/core/log.hpp"
#include "engine/system/platform.hpp"
#include "libs/FB.hpp"
#include "libs/apprater.hpp"
#include "libs/devinfo.hpp"

namespace zen {

namespace {

void tellOutcome(bool ok) {
    if (ok) eng::Platform::get().showAlert(FBUtil::kSuccessTitle, FBUtil::kSuccessMessage, {"OK"});
    else eng::Platform::get().showAlert(FBUtil::kErrorTitle, FBUtil::kErrorMessage, {"OK"});
}

// Prefers the running game's own rater; without a global state or a rater, the link is worked out
// from the device type and the configuration.
std::string storeLink() {
    if (hasGlobal() && global().apprater) return global().apprater->getDownloadLink();
    return AppRater::downloadLinkFor(devinfo().isAndroid, apprater_config());
}

}  // namespace

FBUtil::FBUtil(std::shared_ptr<FB> fb, const GameSetting& setting) : fb_(std::move(fb)), game_setting_(setting) {}

// The fields are passed on unchecked: a missing or non-text one makes FB::postToWall answer with
// an error, which the player sees as the error alert.
eng::TablePtr FBUtil::buildPost() const {
    const eng::Value fb = game_setting_.getCommonConfig()->get("FBConfig");
    return eng::Table::record({{"name", fb["name"]},
                               {"caption", fb["caption"]},
                               {"description", fb["description"]},
                               {"link", storeLink()}});
}

std::string FBUtil::shareText(int64_t score, int64_t stage) const {
    const eng::Value fb = game_setting_.getCommonConfig()->get("FBConfig");
    return fb["name"].asString() + ": I scored " + std::to_string(score) + " points and reached stage " +
           std::to_string(stage) + "!";
}

void FBUtil::share(int64_t score, int64_t stage) {
    if (!hasGlobal() || !global().release_desktop) return post_to_wall();
    eng::Platform& p = eng::Platform::get();
    if (p.copyToClipboard(shareText(score, stage)))
        p.showAlert(kCopiedTitle, kCopiedMessage, {"OK"});
    else
        p.showAlert(kErrorTitle, kNoClipboardMessage, {"OK"});
}

void FBUtil::post_to_wall() {
    std::shared_ptr<FB> fb = fb_ ? fb_ : FB::shared();
    if (!fb) {
        eng::log::warn("Facebook is not set up in this build; nothing shared");
        tellOutcome(false);
        return;
    }
    // The callback captures nothing, so it may run after this object is gone.
    fb->postToWall(buildPost(), [](const FbOutcome& o) { tellOutcome(!o.isError); });
}

}  // namespace zen
