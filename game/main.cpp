// Entry point of the game.
#include <cstdio>

int main() {
    std::fprintf(stderr, "zenbloc: the game is not assembled yet in this build; nothing to play.\n");
    return 1;
}
