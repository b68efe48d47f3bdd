// The window platform's key translation: SDL keys to the names the application hears;
// and its text input, on only while the application asks for text entry.
#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "engine/sdl/window_platform.hpp"

namespace {

struct KeyCase {
    SDL_Keycode sym;
    Uint16 mod;
    const char* name;  // nullptr: not delivered
};

TEST(WindowKeys, SdlKeysBecomeTheApplicationsKeyNames) {
    const KeyCase cases[] = {
        {SDLK_LEFT, KMOD_NONE, "left"},
        {SDLK_RIGHT, KMOD_NONE, "right"},
        {SDLK_UP, KMOD_NONE, "up"},
        {SDLK_DOWN, KMOD_NONE, "down"},
        {SDLK_RETURN, KMOD_NONE, "enter"},
        {SDLK_KP_ENTER, KMOD_NONE, "enter"},
        {SDLK_RETURN, KMOD_LALT, "f11"},  // Alt+Enter toggles fullscreen like F11
        {SDLK_SPACE, KMOD_NONE, "space"},
        {SDLK_TAB, KMOD_NONE, "tab"},
        {SDLK_TAB, KMOD_RSHIFT, "shift+tab"},
        {SDLK_ESCAPE, KMOD_NONE, "escape"},
        {SDLK_AC_BACK, KMOD_NONE, "back"},
        {SDLK_p, KMOD_NONE, "p"},
        {SDLK_p, KMOD_LSHIFT, "p"},
        {SDLK_F11, KMOD_NONE, "f11"},
        {SDLK_a, KMOD_NONE, nullptr},
        {SDLK_F10, KMOD_NONE, nullptr},
        {SDLK_BACKSPACE, KMOD_NONE, "backspace"},  // edits a text field
        {SDLK_DELETE, KMOD_NONE, nullptr},
    };
    for (const KeyCase& c : cases) {
        const char* got = eng::keyNameFor(c.sym, c.mod);
        SCOPED_TRACE(std::string(SDL_GetKeyName(c.sym)) + " mod " + std::to_string(c.mod));
        if (!c.name) {
            EXPECT_EQ(got, nullptr);
        } else {
            ASSERT_NE(got, nullptr);
            EXPECT_STREQ(got, c.name);
        }
    }
}

// SDL's own drivers without a display: the window opens offscreen.
TEST(WindowTextInput, KeysTypeTextOnlyWhileTheApplicationAsksForTextEntry) {
    const char* before = std::getenv("SDL_VIDEODRIVER");
    const std::string kept = before ? before : "";
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    {
        eng::SdlWindowPlatform window({.title = "text input", .deviceWidth = 64, .deviceHeight = 96});
        EXPECT_FALSE(SDL_IsTextInputActive()) << "SDL's text input is on before any text entry";
        window.startTextInput({{10, 20, 300, 72}, 16, ""});
        EXPECT_TRUE(SDL_IsTextInputActive());
        window.startTextInput({{10, 40, 300, 72}, 16, ""});  // moved: still on
        EXPECT_TRUE(SDL_IsTextInputActive());
        window.stopTextInput();
        EXPECT_FALSE(SDL_IsTextInputActive());
    }
    if (before) setenv("SDL_VIDEODRIVER", kept.c_str(), 1);
    else unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
