/*
 * Shares the player's result by the route that fits the build, and reports the outcome in alerts.
 * Outside a released game it posts the configured text to the wall; a released desktop game copies
 * a score line to the clipboard; other released games hand that line to the request manager, whose
 * answer arrives in a callback.
 */
#include "libs/FBUtil.hpp"

#include "GameGlobal.hpp"
#include "data/apprater_config.hpp"
#include "engine/core/log.hpp"
#include "engine/system/platform.hpp"
#include "libs/FB.hpp"
#include "libs/apprater.hpp"

namespace zen {

namespace {

void tellOutcome(bool ok) {
    if (ok) eng::Platform::get().showAlert(FBUtil::kSuccessTitle, FBUtil::kSuccessMessage, {"OK"});
    else eng::Platform::get().showAlert(FBUtil::kErrorTitle, FBUtil::kErrorMessage, {"OK"});
}

// Asks the running game's rater for the page when there is one; otherwise the page comes from the
// configuration, so a post can be built without a global object.
std::string storeLink() {
    if (hasGlobal() && global().apprater) return global().apprater->gamePage();
    return AppRater::gamePageOf(apprater_config());
}

}  // namespace

FBUtil::FBUtil(std::shared_ptr<FB> fb, const GameSetting& setting) : fb_(std::move(fb)), game_setting_(setting) {}

eng::TablePtr FBUtil::buildPost() const {
    const eng::Value fb = game_setting_.getCommonConfig()->get("FBConfig");
    return eng::Table::record({{"name", fb["name"]},
                               {"caption", fb["caption"]},
                               {"description", fb["description"]},
                               {"link", storeLink()}});
}

std::string FBUtil::shareText(int64_t score, int64_t level, const std::string& daily) const {
    const eng::Value fb = game_setting_.getCommonConfig()->get("FBConfig");
    return fb["name"].asString() + (daily.empty() ? "" : " daily " + daily) + ": I scored " + std::to_string(score) + " points and reached Level " +
           std::to_string(level) + "!";
}

void FBUtil::share(int64_t score, int64_t level, const std::string& daily) {
    // The wall post is built from the configuration alone, so score, level and daily are not used
    // on this route.
    if (!hasGlobal() || !global().released) return post_to_wall();
    eng::Platform& p = eng::Platform::get();
    const std::string text = shareText(score, level, daily);
    if (global().release_desktop) {
        if (p.copyToClipboard(text))
            p.showAlert(kCopiedTitle, kCopiedMessage, {"OK"});
        else
            p.showAlert(kErrorTitle, kNoClipboardMessage, {"OK"});
        return;
    }
    // The platform's own sharing: the text, with the address the platform knows as the
    // game's own (the web page's). A share sheet answers for itself; a copy is said.
    std::shared_ptr<FB> fb = fb_ ? fb_ : FB::shared();
    if (!fb) {
        p.showAlert(kErrorTitle, kNoShareMessage, {"OK"});
        return;
    }
    const eng::Value name = game_setting_.getCommonConfig()->get("FBConfig")["name"];
    // postToWall requires name, caption and description to be texts, so the unused description is
    // passed as "" and not left out.
    fb->postToWall(eng::Table::record({{"name", name}, {"caption", text}, {"description", ""}, {"link", ""}}),
                   [](const FbOutcome& o) {
                       // The callback captures nothing, so it does not depend on this object when
                       // the answer comes. A success without kCopiedPost in its text shows no
                       // alert.
                       eng::Platform& platform = eng::Platform::get();
                       if (o.isError)
                           platform.showAlert(kErrorTitle, kNoShareMessage, {"OK"});
                       else if (o.response.asString("").find(kCopiedPost) != std::string::npos)
                           platform.showAlert(kCopiedTitle, kCopiedMessage, {"OK"});
                   });
}

void FBUtil::post_to_wall() {
    // The manager given at construction wins over the shared one, which is null until setShared.
    std::shared_ptr<FB> fb = fb_ ? fb_ : FB::shared();
    if (!fb) {
        eng::log::warn("Facebook is not set up in this build; nothing shared");
        tellOutcome(false);
        return;
    }
    fb->postToWall(buildPost(), [](const FbOutcome& o) { tellOutcome(!o.isError); });
}

}  // namespace zen
