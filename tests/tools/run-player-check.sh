#!/usr/bin/env bash
# The first command's headless path, on the build's player and game data (KYREL_BUILD_DIR, so
# nothing is built): without a display tools/run-player.sh plays the game at a fixed step, writes
# the screenshots it names and exits 0, and a second run goes on with the save of the first.
#
#   tests/tools/run-player-check.sh <build folder>
set -uo pipefail

root="$(cd "$(dirname "$0")/../.." && pwd)"
build="$(cd "$1" && pwd)"
scratch="$(mktemp -d /tmp/kyrel-run-player-XXXXXX)"
trap 'rm -rf "$scratch"' EXIT
failures=0

check()
{
    if eval "$2"; then
        echo "ok   $1"
    else
        echo "FAIL $1"
        failures=$((failures + 1))
    fi
}

# Two runs on one documents folder, with no display; a short run keeps the test quick.
play()
{
    env -u DISPLAY -u WAYLAND_DISPLAY HOME="$scratch" XDG_DATA_HOME="$scratch/xdg" KYREL_BUILD_DIR="$build" \
        bash "$root/tools/run-player.sh" -frames 40 >"$scratch/$1.log" 2>&1
}
play first
first_status=$?
play second
second_status=$?

documents="$scratch/xdg/kyrel/documents"
shots="$scratch/xdg/kyrel/screenshots"
check "the first run exits 0" '[ "$first_status" -eq 0 ]'
check "it names the documents folder of a new game" 'grep -qF "a new game; the save goes to $documents" "$scratch/first.log"'
check "it plays headless and names the screenshots' folder" 'grep -qF "no display: playing 40 frames headless, screenshots in $shots" "$scratch/first.log"'
check "the screenshot it names is written" 'grep -qF "run-player: wrote $shots/tutorial-0040.png" "$scratch/first.log" && [ -s "$shots/tutorial-0040.png" ]'
check "the game started on a new record" 'grep -q "^Main: stored step 0$" "$scratch/first.log"'
check "the first run left its save" '[ -s "$documents/UserData.save" ]'
check "the second run exits 0" '[ "$second_status" -eq 0 ]'
check "the second run says it goes on with the save" 'grep -qF "going on with the save in $documents" "$scratch/second.log"'
check "the game read the first run's record" 'grep -Eq "^Main: stored step [1-9][0-9]*$" "$scratch/second.log"'

if [ "$failures" -ne 0 ]; then
    for run in first second; do
        echo "---- $run run"
        grep -E 'run-player|kyrel-player|stored step|rror' "$scratch/$run.log" | head -40
    done
fi
[ "$failures" -eq 0 ]
