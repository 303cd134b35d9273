#!/usr/bin/env bash
# Plays the game: installs what the build needs, builds the player and the game's data in
# build/release, and starts the game on a documents folder of the user's, so the next run goes on
# with the same save. With a display it opens a window; without one it plays the opening
# tutorial's scripted taps at a fixed step and writes a few screenshots.
set -euo pipefail

usage()
{
    cat <<'EOF'
usage: tools/run-player.sh [--demo NAME] [--documents DIR] [--screenshots DIR]
                           [--window | --headless] [player options...]

Builds the player and the game's data (build/release) and plays the game. With a display
($DISPLAY or $WAYLAND_DISPLAY) the game opens in a window: the mouse is the finger. Without
one it plays the opening tutorial's taps headless and writes screenshots.

  --demo NAME        play a demo scene instead of the game: default, physics, physics2d,
                     navigation, ui, image-effects, terrain, procedural, particles, character,
                     mascot, sound
  --documents DIR    the documents folder, where the save lives (also -documents DIR);
                     default: ${XDG_DATA_HOME:-~/.local/share}/kyrel/documents (the demos:
                     .../kyrel/demo-documents)
  --screenshots DIR  where a headless run writes its screenshots;
                     default: ${XDG_DATA_HOME:-~/.local/share}/kyrel/screenshots
  --window           open a window even without $DISPLAY set
  --headless         play the scripted taps headless even with a display
  --dry-run          print the player's command line instead of running it
  --help             this text; kyrel-player -help lists the player's options

Other options go to the player as they are (-data DIR plays another data folder, -frames N
ends the run after N frames, -screen 1136x640 a wide screen, ...).
KYREL_BUILD_DIR=DIR uses the player and data already built in DIR: no install, no build.
EOF
}

root="$(cd "$(dirname "$0")/.." && pwd)"
user_data="${XDG_DATA_HOME:-$HOME/.local/share}/kyrel"
documents=""
shots="$user_data/screenshots"
demo=""
data=""
frames=""
mode=""
dry_run=0
pass=()
while [ $# -gt 0 ]; do
    case "$1" in
        --help | -h) usage; exit 0 ;;
        --demo | --documents | -documents | --screenshots | -data | -frames)
            if [ $# -lt 2 ]; then
                echo "run-player: $1 needs a value (tools/run-player.sh --help)" >&2
                exit 2
            fi
            case "$1" in
                --demo) demo="$2" ;;
                --documents | -documents) documents="$2" ;;
                --screenshots) shots="$2" ;;
                -data) data="$2" ;;
                -frames) frames="$2" ;;
            esac
            shift ;;
        --window) mode=window ;;
        --headless) mode=headless ;;
        --dry-run) dry_run=1 ;;
        *) pass+=("$1") ;;
    esac
    shift
done

# The game's save has a folder of its own; the demos share another.
if [ -z "$documents" ]; then
    if [ -z "$demo" ]; then documents="$user_data/documents"; else documents="$user_data/demo-documents"; fi
fi

demos="default physics physics2d navigation ui image-effects terrain procedural particles character mascot sound"
if [ -n "$demo" ] && [[ " $demos " != *" $demo "* ]]; then
    echo "run-player: no demo '$demo'; the demos: $demos" >&2
    exit 2
fi

if [ -n "${KYREL_BUILD_DIR:-}" ]; then
    build="$(cd "$KYREL_BUILD_DIR" && pwd)"
else
    build="$root/build/release"
    "$root/tools/install-deps.sh"
    cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
          -DKYREL_BUILD_TESTS=OFF -DKYREL_BUILD_BENCH=OFF >/dev/null
    cmake --build "$build" --target kyrel-player kyrel-demo-data kyrel-mkdata kyrel-savedump kyrel-dump kyrel-shader
fi
player="$build/kyrel-player"
if [ ! -x "$player" ]; then
    echo "run-player: no player in $build: cmake --build $build --target kyrel-player" >&2
    exit 1
fi

# The data folder: the one named, a demo's, or the game's.
if [ -z "$data" ]; then
    case "$demo" in
        "") data="$build/game" ;;
        default) data="$build/Data" ;;
        *) data="$build/$demo-demo" ;;
    esac
    # The build writes every demo but the sound one, which is one data-builder run.
    if [ "$demo" = sound ] && [ ! -f "$data/mainData" ] && [ "$dry_run" = 0 ]; then
        "$build/kyrel-mkdata" "$data" --demo sound >/dev/null
    fi
fi
if [ "$demo" = sound ] && [ "$dry_run" = 1 ] && [ ! -f "$data/mainData" ]; then
    [ -x "$build/kyrel-mkdata" ] || { echo "run-player: no kyrel-mkdata in $build to write the sound demo" >&2; exit 1; }
elif [ ! -f "$data/mainData" ]; then
    echo "run-player: no data in $data: tools/run-player.sh builds the game's data, or" \
         "cmake --build $build --target kyrel-demo-data" >&2
    exit 1
fi

if [ -z "$mode" ]; then
    if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then mode=window; else mode=headless; fi
fi

# Whether the player options passed through name a switch already (the run then keeps to it).
passes()
{
    local word
    for word in "${pass[@]+"${pass[@]}"}"; do
        [ "$word" = "$1" ] && return 0
    done
    return 1
}

if [ "$dry_run" = 0 ]; then
    mkdir -p "$documents"
    documents="$(cd "$documents" && pwd)"
fi
if [ -n "$demo" ]; then
    echo "run-player: the $demo demo, documents folder $documents"
elif [ -f "$documents/UserData.save" ]; then
    echo "run-player: going on with the save in $documents (remove UserData.save there to start over)"
else
    echo "run-player: a new game; the save goes to $documents"
fi

args=(-data "$data" -documents "$documents")
shot_files=()
if [ "$mode" = window ]; then
    args+=(-window -frames "${frames:-1000000000}")
else
    # Headless: a fixed step, as fast as the machine goes, and screenshots along the way.
    passes -fixedstep || args+=(-fixedstep 0.02)
    passes -unpaced || args+=(-unpaced)
    if [ -z "$demo" ]; then
        frames="${frames:-3240}"
        passes -input || args+=(-input "$root/tests/data/TutorialTaps.txt")
        shot_frames=()
        for frame in 150 1800; do
            [ "$frame" -lt "$frames" ] && shot_frames+=("$frame")
        done
        shot_frames+=("$frames")
        name=tutorial
    else
        frames="${frames:-300}"
        shot_frames=("$frames")
        name="$demo"
    fi
    args+=(-frames "$frames")
    if ! passes -screenshot && [ "$frames" -gt 0 ]; then
        if [ "$dry_run" = 0 ]; then
            mkdir -p "$shots"
            shots="$(cd "$shots" && pwd)"
        fi
        for frame in "${shot_frames[@]}"; do
            shot_files+=("$shots/$name-$(printf '%04d' "$frame").png")
        done
        args+=(-screenshot "${shot_files[@]}" -screenshotframe "${shot_frames[@]}")
        echo "run-player: no display: playing $frames frames headless, screenshots in $shots"
    fi
fi

if [ "$dry_run" = 1 ]; then
    printf 'run-player: would run:'
    printf ' %q' "$player" "${args[@]}" "${pass[@]+"${pass[@]}"}"
    printf '\n'
    exit 0
fi
status=0
"$player" "${args[@]}" "${pass[@]+"${pass[@]}"}" || status=$?
if [ ${#shot_files[@]} -gt 0 ]; then
    for file in "${shot_files[@]}"; do
        [ -f "$file" ] && echo "run-player: wrote $file"
    done
fi
exit "$status"
