#!/usr/bin/env bash
# Plays a seeded game headless through the line driver and writes a PNG of every screen a
# player looks at: the menu, the game at its start, a praise word, the stage-clear banner,
# the end-of-board message, the pause overlay over the game, the settings and the game-over
# screen with its confetti.
#
#   tools/screenshots.sh OUTDIR [BINARY]
#
# BINARY defaults to build/bin/zenbloc (which finds its build's assets). Stage 1 is a dealt
# board played biggest group first; the last game is a saved one at stage 3, so that it
# ends at once with a new highest stage. The driver's log goes to OUTDIR/driver.log.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="${1:?usage: tools/screenshots.sh OUTDIR [BINARY]}"
bin="${2:-$here/build/bin/zenbloc}"
seed="${ZEN_SEED:-7}"
[[ -x "$bin" ]] || { echo "screenshots: no game binary at $bin (build it first)" >&2; exit 1; }
mkdir -p "$out"
out="$(cd "$out" && pwd)"
data="$(mktemp -d -t zen-shots.XXXXXX)"

coproc GAME { exec "$bin" --headless --driver --seed "$seed" --data-dir "$data" --simulator 0 \
    --wall-clock 1700000000 2>"$out/driver.log"; }
game_in=${GAME[1]}
game_out=${GAME[0]}
# shellcheck disable=SC2153 # set by coproc
game_pid=$GAME_PID
cleanup() {
    exec {game_in}>&- 2>/dev/null || true
    wait "$game_pid" 2>/dev/null || true
    rm -rf "$data"
}
trap cleanup EXIT

die() { echo "screenshots: $*" >&2; exit 1; }

# One request; its answer in REPLY. Anything but {"ok":true,...} stops the script.
req() {
    printf '%s\n' "$1" >&"$game_in"
    IFS= read -r -t 60 -u "$game_out" REPLY || die "no answer to $1"
    [[ $REPLY == '{"ok":true'* ]] || die "$1 -> $REPLY"
}
frames() { req "{\"cmd\":\"frames\",\"n\":$1}"; }
advance() { req "{\"cmd\":\"advance\",\"ms\":$1}"; }
tap() { req "{\"cmd\":\"tap_control\",\"name\":\"$1\"${2:+,\"screen\":\"$2\"}}"; }
shot() {
    req "{\"cmd\":\"screenshot\",\"path\":\"$out/$1.png\"}"
    echo "$out/$1.png"
}
state() { req '{"cmd":"state"}'; STATE=$REPLY; }
screens() { state; [[ $STATE =~ \"screens\":\[([^]]*)\] ]] && SCREENS=${BASH_REMATCH[1]}; }
flag() { [[ $STATE =~ \"$1\":true ]]; }
number() { [[ $STATE =~ \"$1\":(-?[0-9]+) ]] && echo "${BASH_REMATCH[1]}"; }

# The board from the last state: CELL[(col-1)*10 + (row-11)] = type, 0 for empty.
read_matrix() {
    [[ $STATE =~ \"matrix\":\[(\[[0-9,]*\](,\[[0-9,]*\])*)\] ]] || die "no board in $STATE"
    local flat=${BASH_REMATCH[1]//[\[\]]/}
    IFS=, read -r -a CELL <<<"$flat"
}
# The biggest group of the board in GCOL, GROW, GSIZE (GSIZE < 2: none).
biggest_group() {
    read_matrix
    local -a seen=() stack=()
    local i j t size c r n
    GSIZE=0
    for ((i = 0; i < 100; i++)); do
        t=${CELL[i]}
        ((t == 0)) || [[ -n ${seen[i]:-} ]] && continue
        size=0
        stack=("$i")
        seen[i]=1
        while ((${#stack[@]})); do
            j=${stack[-1]}
            unset 'stack[-1]'
            size=$((size + 1))
            c=$((j / 10)) r=$((j % 10))
            for n in $((r > 0 ? j - 1 : -1)) $((r < 9 ? j + 1 : -1)) $((c > 0 ? j - 10 : -1)) $((c < 9 ? j + 10 : -1)); do
                ((n >= 0)) && [[ -z ${seen[n]:-} ]] && ((CELL[n] == t)) && { seen[n]=1; stack+=("$n"); }
            done
        done
        ((size > GSIZE)) && { GSIZE=$size; GCOL=$((i / 10 + 1)); GROW=$((i % 10 + 11)); }
    done
    return 0
}
# Runs frames until the board has settled after a tap (or the screen changed).
settle() {
    local k
    for ((k = 0; k < 100; k++)); do
        frames 2
        state
        [[ $STATE == *'"state":"GridStateDefault"'* || $STATE != *'"SCENE_GAME"]'* ]] && return 0
    done
    die "the board never settled"
}

# The menu after its entrance.
frames 3
advance 1500
shot 01_menu

# The game as it starts: the board has come in, the count-down is still on.
tap btn_play
advance 1500
shot 02_game_start
advance 800

# Stage 1, biggest group first, noting the first praise word, the banner and the end.
praised=0 banner=0
for ((move = 0; move < 100; move++)); do
    state
    biggest_group
    ((GSIZE >= 2)) || break
    was_clear=0
    flag stage_clear && was_clear=1
    req "{\"cmd\":\"tap_cell\",\"col\":$GCOL,\"row\":$GROW}"
    state
    if ((!banner && !was_clear)) && flag stage_clear; then
        frames 6 # the first blink is at its brightest 100 ms in
        shot 04_stage_clear
        banner=1
    elif ((!praised && GSIZE >= 4)); then
        advance 250 # the word has grown, not yet faded
        shot 03_praise
        praised=1
    fi
    settle
done
# No group left: the message, and perhaps the bonus reaching the target.
state
if ((!banner)) && flag stage_clear; then
    frames 6
    shot 04_stage_clear
    banner=1
fi
advance 400
shot 05_end_of_board
((praised)) || echo "screenshots: no group of 4 or more in stage 1 (seed $seed): no praise picture" >&2
((banner)) || echo "screenshots: stage 1 (seed $seed) missed its target: no banner picture" >&2

# Whatever follows (the next stage or the game-over screen), then a game to pause.
advance 3500
screens
if [[ $SCREENS == *SCENE_GAMEOVER* ]]; then
    tap btn_replay
    advance 1500
fi
tap btn_pause
advance 1200
shot 06_pause

# Back to the menu, the settings.
tap btn_menu SCENE_PAUSE
advance 1100
advance 1500
tap btn_setting
advance 300
shot 07_settings
tap btn_menu
advance 1500

# A saved game at stage 3 with one pair over twelve lone blocks: it ends at once below
# its target, with a new highest stage, so the game-over screen celebrates.
board='['
for ((c = 1; c <= 10; c++)); do
    col='{'
    for ((r = 11; r <= 20; r++)); do
        height=$((c <= 6 ? 2 : 0))
        ((c == 1)) && height=4
        t=0
        if ((r > 20 - height)); then
            if ((c == 1 && r <= 18)); then t=3; else t=$((1 + (c + r) % 2)); fi
        fi
        cell='{}'
        ((t)) && cell="{\"row\":$r,\"col\":$c,\"type\":$t}"
        col+="\"$r\":$cell"
        ((r < 20)) && col+=','
    done
    board+="$col}"
    ((c < 10)) && board+=','
done
board+=']'
req "{\"cmd\":\"store_set\",\"key\":\"MoveData\",\"value\":{\"undos\":[{\"data\":$board,\"score\":5000,\"level\":3}],\"redos\":[]}}"
tap btn_play
advance 1400
req '{"cmd":"tap_cell","col":1,"row":18}'
for ((k = 0; k < 60; k++)); do
    advance 100
    screens
    [[ $SCREENS == *SCENE_GAMEOVER* ]] && break
done
[[ $SCREENS == *SCENE_GAMEOVER* ]] || die "the last game never ended"
advance 900 # the count-ups are done, the confetti has spread
shot 08_game_over

req '{"cmd":"quit"}'
