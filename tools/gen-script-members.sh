#!/usr/bin/env bash
# Writes (or with --check, checks) the member lists of the script-facing classes: the engine's
# (scripting/engine/ScriptMemberLists.h), the core library's (talvex/corlib/CorlibMemberLists.h) and
# the widget kit's (scripting/widgetkit/KitMemberLists.h) and the tween kit's
# (substitutes/tweenkit/TweenMemberLists.h).
# Run it after adding or renaming a registered method or a free-function form.
set -euo pipefail
cd "$(dirname "$0")/.."
check=()
[ "${1:-}" = --check ] && check=(--check)
calls=$(grep -rl "TALVEX_ICALL_DECLARE" Runtime platform substitutes scripting --include='*Calls.h' | LC_ALL=C sort)
# shellcheck disable=SC2086
python3 tools/gen-script-members.py "${check[@]}" scripting/engine/ScriptMemberLists.h ENGINE \
    scripting/engine/*.cpp $(ls scripting/engine/*.h | grep -v MemberLists) $calls
python3 tools/gen-script-members.py "${check[@]}" talvex/corlib/CorlibMemberLists.h CORLIB \
    talvex/corlib/*.cpp $(ls talvex/corlib/*.h | grep -v MemberLists) talvex/*.cpp
python3 tools/gen-script-members.py "${check[@]}" scripting/widgetkit/KitMemberLists.h KIT \
    substitutes/widgetkit/*.cpp $(ls scripting/widgetkit/*.h | grep -v -e MemberLists -e KitMembers)
python3 tools/gen-script-members.py "${check[@]}" substitutes/tweenkit/TweenMemberLists.h TWEEN \
    substitutes/tweenkit/*.cpp $(ls substitutes/tweenkit/*.h | grep -v MemberLists)
