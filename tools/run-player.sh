#!/usr/bin/env bash
# Builds the player in an optimised build and runs it on the bundled default data (the
# build writes it into build/release/Data with kyrel-mkdata). Extra arguments go to the player.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/tools/install-deps.sh"
build="$root/build/release"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DKYREL_BUILD_TESTS=OFF -DKYREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target kyrel-player
exec "$build/kyrel-player" -data "$build/Data" "$@"
