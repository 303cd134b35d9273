#!/usr/bin/env bash
# tools/areas.sh --check on small fixture trees: a sound tree passes; an undeclared include, a
# cycle, a stale known breach, a known breach that is no upward include, a test folder without a
# code folder, a README area table out of date and a script area reaching an engine area (also
# through a kit area that uses one) fail, each naming what is wrong. Run by ctest.
set -uo pipefail
areas="$(cd "$(dirname "$0")/../.." && pwd)/tools/areas.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0

# A tree of three areas, Low <- Mid <- High, each holding one header; Mid's header includes Low's.
make_tree()
{
    local tree="$work/$1"
    mkdir -p "$tree/Engine/Low" "$tree/Engine/Mid" "$tree/Engine/High"
    echo 'kyrel_area(Low)' >"$tree/Engine/Low/CMakeLists.txt"
    printf '# The middle layer.\nkyrel_area(Mid\n  DEPENDS Low)\n' >"$tree/Engine/Mid/CMakeLists.txt"
    echo 'kyrel_area(High DEPENDS Low Mid)' >"$tree/Engine/High/CMakeLists.txt"
    echo '#pragma once' >"$tree/Engine/Low/Low.h"
    printf '#pragma once\n#include "Engine/Low/Low.h"\n' >"$tree/Engine/Mid/Mid.h"
    printf '#pragma once\n#include "Engine/Mid/Mid.h"\n#include "../Low/Low.h"\n#include <vector>\n' >"$tree/Engine/High/High.h"
    echo "$tree"
}

# expect <name> <expected status> <tree> <text the output must hold>...
expect()
{
    local name="$1" status="$2" tree="$3"
    shift 3
    local output actual
    output="$(bash "$areas" --check --root "$tree" 2>&1)"
    actual=$?
    if [ "$actual" -ne "$status" ]; then
        echo "FAIL $name: status $actual, expected $status"; echo "$output"; failures=$((failures + 1)); return
    fi
    for text in "$@"; do
        if [[ "$output" != *"$text"* ]]; then
            echo "FAIL $name: no line with: $text"; echo "$output"; failures=$((failures + 1)); return
        fi
    done
    echo "ok   $name"
}

tree="$(make_tree sound)"
expect "a sound tree passes" 0 "$tree" "layering: 3 areas, no undeclared include, no cycle"

tree="$(make_tree breach)"
printf '#pragma once\n\n#include "Engine/High/High.h"\n' >"$tree/Engine/Low/Breach.h"
expect "an include of an undeclared area fails" 1 "$tree" \
    "error: Engine/Low/Breach.h:3: area Low includes Engine/High/High.h of area High, which Low does not declare (DEPENDS)"

tree="$(make_tree indirect)"
printf '#pragma once\n#include "Engine/Low/Low.h"\n' >"$tree/Engine/High/OnlyLow.h"
echo 'kyrel_area(High DEPENDS Mid)' >"$tree/Engine/High/CMakeLists.txt"
expect "a dependency reached only through another area must be declared" 1 "$tree" \
    "area High includes Engine/Low/Low.h of area Low, which High does not declare"

tree="$(make_tree cycle)"
echo 'kyrel_area(Low DEPENDS High)' >"$tree/Engine/Low/CMakeLists.txt"
expect "a cycle of declarations fails" 1 "$tree" "the area graph has a cycle: " "High -> " "Low -> "

tree="$(make_tree known)"
printf '#pragma once\n#include "Engine/High/High.h"\n' >"$tree/Engine/Low/Upward.h"
echo 'kyrel_area(Low KNOWN_BREACHES High)' >"$tree/Engine/Low/CMakeLists.txt"
expect "a known breach passes with a warning" 0 "$tree" \
    "warning: Engine/Low/Upward.h:2: area Low includes Engine/High/High.h of area High (a known breach, still to be cut)"

tree="$(make_tree stale)"
echo 'kyrel_area(Low KNOWN_BREACHES High)' >"$tree/Engine/Low/CMakeLists.txt"
expect "a known breach that is gone fails" 1 "$tree" \
    "area Low lists the known breach High, but no file of Low includes High any more: remove it"

tree="$(make_tree downward)"
echo 'kyrel_area(High DEPENDS Mid KNOWN_BREACHES Low)' >"$tree/Engine/High/CMakeLists.txt"
expect "a known breach toward a lower area fails" 1 "$tree" \
    "area High lists Low as a known breach, but Low lies below it: declare it in DEPENDS"

tree="$(make_tree unknown)"
echo 'kyrel_area(Mid DEPENDS Low Nowhere)' >"$tree/Engine/Mid/CMakeLists.txt"
expect "a dependency on no area fails" 1 "$tree" "area Mid (Engine/Mid) depends on Nowhere, which is no area"

tree="$(make_tree tests)"
mkdir -p "$tree/tests/Engine/Mid/Isolated" "$tree/tests/support"
touch "$tree/tests/Engine/Mid/MidTests.cpp" "$tree/tests/Engine/Mid/Isolated/OwnProcessTests.cpp" "$tree/tests/support/Fake.cpp"
expect "test folders that mirror code folders pass" 0 "$tree" "layering: 3 areas"
mkdir -p "$tree/tests/Engine/Elsewhere"
touch "$tree/tests/Engine/Elsewhere/ElsewhereTests.cpp"
expect "a test folder without a code folder fails" 1 "$tree" \
    "error: tests/Engine/Elsewhere/ holds tests, but there is no code folder Engine/Elsewhere/ for it to mirror"

tree="$(make_tree readme)"
table="$(bash "$areas" --markdown --root "$tree")"
printf '# Fixture\n<!-- areas: tools/areas.sh --markdown -->\n%s\n<!-- /areas -->\n' "$table" >"$tree/README.md"
expect "a README table that matches passes" 0 "$tree" "layering: 3 areas"
echo 'kyrel_area(High DEPENDS Low Mid Other)' >"$tree/Engine/High/CMakeLists.txt"
mkdir -p "$tree/Engine/Other" && echo 'kyrel_area(Other)' >"$tree/Engine/Other/CMakeLists.txt"
expect "a README table that no longer matches fails" 1 "$tree" \
    "error: README.md's area table differs from the declarations: run tools/areas.sh --readme"
bash "$areas" --readme --root "$tree"
expect "--readme brings the README table up to date" 0 "$tree" "layering: 4 areas"

# The table may live in docs/architecture.md instead, which then wins over the README.
tree="$(make_tree docs)"
mkdir -p "$tree/docs"
printf '# Fixture\n<!-- areas: tools/areas.sh --markdown -->\n| stale |\n<!-- /areas -->\n' >"$tree/docs/architecture.md"
expect "a stale table in docs/architecture.md fails" 1 "$tree" \
    "error: docs/architecture.md's area table differs from the declarations: run tools/areas.sh --readme"
bash "$areas" --readme --root "$tree"
expect "--readme brings the docs/architecture.md table up to date" 0 "$tree" "layering: 3 areas"

# Script areas: game/ and scripting/ may use scripting/ and talvex/, and areas elsewhere whose
# every dependency is script-usable.
make_script_tree()
{
    local tree
    tree="$(make_tree "$1")"
    mkdir -p "$tree/talvex" "$tree/scripting/engine" "$tree/game"
    echo 'kyrel_area(Runtime)' >"$tree/talvex/CMakeLists.txt"
    echo 'kyrel_area(ScriptEngine DEPENDS Runtime)' >"$tree/scripting/engine/CMakeLists.txt"
    echo 'kyrel_area(Game DEPENDS ScriptEngine Runtime)' >"$tree/game/CMakeLists.txt"
    echo '#pragma once' >"$tree/talvex/Runtime.h"
    printf '#pragma once\n#include "talvex/Runtime.h"\n' >"$tree/scripting/engine/Transform.h"
    printf '#include "scripting/engine/Transform.h"\n#include "talvex/Runtime.h"\n' >"$tree/game/Ghost.cpp"
    echo "$tree"
}
tree="$(make_script_tree script-sound)"
expect "a script area using scripting/ and talvex/ passes" 0 "$tree" "layering: 6 areas, no undeclared include"
tree="$(make_script_tree script-engine)"
echo 'kyrel_area(Game DEPENDS ScriptEngine Runtime High)' >"$tree/game/CMakeLists.txt"
printf '#include "scripting/engine/Transform.h"\n#include "Engine/High/High.h"\n' >"$tree/game/Ghost.cpp"
expect "a script area including an engine header fails, even declared" 1 "$tree" \
    "error: game/Ghost.cpp:2: script area Game includes Engine/High/High.h of area High: script code may include only script-usable areas" \
    "error: script area Game (game) depends on High (Engine/High): script code may use only script-usable areas"

# A kit outside scripting/ that uses only script-usable areas (a definition list beside an engine
# area, which uses only the runtime; a kit over it and the script engine): script code may use it.
make_kit_tree()
{
    local tree
    tree="$(make_script_tree "$1")"
    mkdir -p "$tree/Engine/High/Calls" "$tree/kits/tween"
    echo 'kyrel_area(HighCalls DEPENDS Runtime)' >"$tree/Engine/High/Calls/CMakeLists.txt"
    echo "kyrel_area(Tween DEPENDS $2)" >"$tree/kits/tween/CMakeLists.txt"
    printf '#pragma once\n#include "talvex/Runtime.h"\n' >"$tree/Engine/High/Calls/HighCalls.h"
    printf '#pragma once\n#include "Engine/High/Calls/HighCalls.h"\n#include "scripting/engine/Transform.h"\n' >"$tree/kits/tween/Tween.h"
    echo 'kyrel_area(Game DEPENDS ScriptEngine Runtime Tween)' >"$tree/game/CMakeLists.txt"
    printf '#include "scripting/engine/Transform.h"\n#include "kits/tween/Tween.h"\n' >"$tree/game/Ghost.cpp"
    echo "$tree"
}
tree="$(make_kit_tree script-kit "HighCalls ScriptEngine")"
expect "a script area using a kit whose every dependency is script-usable passes" 0 "$tree" "layering: 8 areas, no undeclared include"
tree="$(make_kit_tree script-kit-engine "HighCalls ScriptEngine Mid")"
expect "a script area using a kit that uses an engine area fails" 1 "$tree" \
    "error: game/Ghost.cpp:2: script area Game includes kits/tween/Tween.h of area Tween: script code may include only script-usable areas" \
    "error: script area Game (game) depends on Tween (kits/tween): script code may use only script-usable areas"
tree="$(make_kit_tree script-kit-nothing "HighCalls ScriptEngine")"
echo 'kyrel_area(Tween)' >"$tree/kits/tween/CMakeLists.txt"
echo '#pragma once' >"$tree/kits/tween/Tween.h"
expect "a script area using an area that declares nothing fails" 1 "$tree" \
    "error: script area Game (game) depends on Tween (kits/tween): script code may use only script-usable areas"

tree="$(make_tree table)"
table="$(bash "$areas" --markdown --root "$tree")"
if [[ "$table" == *'| 3 | High | `Engine/High/` | Mid (of 2) |  |'* && "$table" == *'| 1 | Low | `Engine/Low/` | - |  |'* ]]; then
    echo "ok   the table lists each area with its layer and the highest areas it uses"
else
    echo "FAIL table:"; echo "$table"; failures=$((failures + 1))
fi

[ "$failures" -eq 0 ]
