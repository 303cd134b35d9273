#!/usr/bin/env bash
# tools/managed-refs.sh on its fixture: it flags exactly the lines marked "expect: <rule>", each
# with its rule, and passes the rest (the safe look-alikes and the marked exception). Run by ctest.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
fixture="tests/tools/managed-refs-fixture.cc"
cd "$root"
output="$(bash tools/managed-refs.sh "$fixture" 2>&1)"
status=$?
expected="$(grep -nE 'expect: [a-z-]+$' "$fixture" | sed -E 's/^([0-9]+):.*expect: ([a-z-]+).*/\1 \2/')"
found="$(printf '%s\n' "$output" | sed -nE "s|^$fixture:([0-9]+): ([a-z-]+): .*|\1 \2|p")"
if [ "$status" -ne 1 ]; then
    echo "FAIL the lint passed its fixture (status $status)"; echo "$output"; exit 1
fi
if [ "$expected" != "$found" ]; then
    echo "FAIL findings differ from the fixture's expectations (line rule)"
    diff <(echo "$expected") <(echo "$found")
    echo "$output"
    exit 1
fi
echo "ok   $(echo "$found" | wc -l) findings, each on its expected line with its rule"
