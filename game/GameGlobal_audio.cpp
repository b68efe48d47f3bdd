// GameGlobal's audio operations: forwarded unchanged to the audio manager.
#include "AudioManager.hpp"
#include "GameGlobal.hpp"
#include "engine/core/log.hpp"

namespace zen {

namespace {
// Gives null after a warning that names the operation, which turns each forwarder below into a
// no-op until audio_manager is set. Ownership stays with the shared pointer.
AudioManager* manager(const std::shared_ptr<AudioManager>& m, const char* op) {
    if (!m) eng::log::warn(std::string("GameGlobal::") + op + ": no audio manager yet");
    return m.get();
}
}  // namespace

// The same table is handed on, so the prefix the manager writes into the request is visible to the
// caller afterwards.
void GameGlobal::playSound(const eng::TablePtr& request) {
    if (auto* m = manager(audio_manager, "playSound")) m->playSound(request);
}
void GameGlobal::playMusic(const eng::TablePtr& request) {
    if (auto* m = manager(audio_manager, "playMusic")) m->playMusic(request);
}
void GameGlobal::stopSound(const eng::TablePtr& request) {
    if (auto* m = manager(audio_manager, "stopSound")) m->stopSound(request);
}
void GameGlobal::stopMusic(const eng::TablePtr& request) {
    if (auto* m = manager(audio_manager, "stopMusic")) m->stopMusic(request);
}
// Without a manager the new switch value is dropped, not remembered or stored.
void GameGlobal::setEnableMusic(int v) {
    if (auto* m = manager(audio_manager, "setEnableMusic")) m->setEnableMusic(v);
}
void GameGlobal::setEnableSound(int v) {
    if (auto* m = manager(audio_manager, "setEnableSound")) m->setEnableSound(v);
}

}  // namespace zen
