#!/usr/bin/env bash
# The engine's area graph, read from the area declarations, and the layering check.
#
#   tools/areas.sh [--root DIR]              prints the areas, lowest layer first: folder, layer,
#                                            the areas each one uses (DEPENDS)
#   tools/areas.sh --markdown [--root DIR]   the table of docs/architecture.md: each area's layer,
#                                            folder and the highest areas it uses
#   tools/areas.sh --readme [--root DIR]     writes that table into docs/architecture.md (or
#                                            README.md, in a tree whose README holds the markers)
#   tools/areas.sh --check [--root DIR]      fails when a file includes a header of an area its own
#                                            area does not declare, when the declared graph has a
#                                            cycle, when a test folder has no code folder to mirror,
#                                            when the documented table is out of date, when an engine
#                                            file writes the frame's hook table outside a module
#                                            record, or when the tree's tools/managed-refs.sh lint fails
#
# An area is a folder whose CMakeLists.txt calls kyrel_area(<Name> DEPENDS ...) or, for a program
# such as the host layer, kyrel_declare_area(<Name> DEPENDS ...); its files are those below the
# folder that no deeper area folder claims. An include counts when it names a file of the tree
# (from the repository root, the include root, or from the including file's folder).
#
# Rules of the check:
# - A file may include headers of its own area and of the areas its area names in DEPENDS. The
#   declaration is direct: an area that includes a header of another names it, even when some
#   area it already names uses that one too, so that the list says what the code reaches and
#   stays true when the other area changes.
# - The DEPENDS graph has no cycle, so every area has a layer: one above the highest area it uses.
# - KNOWN_BREACHES <area>... names upward includes that exist today and are still to be cut (a
#   lower area that includes a higher one). They are allowed, listed by the check as warnings,
#   and must stay true: an entry whose includes are gone, or that names an area the declaring
#   area may reach anyway, fails the check until it is removed.
# - Test folders mirror code folders: tests/<path>/ tests the code of <path>/ (tests/support and
#   tests/fuzz excepted). A subfolder of a test folder may be a program of its own, for tests
#   that need a process nothing else has touched.
# - Script areas (game/ and every area under scripting/) hold script code, which names only the
#   script-facing classes: they may include, and declare, only script-usable areas: those under
#   scripting/ and talvex/, and every area that declares at least one area and only script-usable
#   ones, with no known breach (the definition lists of script-facing calls, <Area>Calls; the
#   tween kit) (the functions between the "script areas" markers below).
# - The area table of docs/architecture.md, or of README.md where that holds the markers
#   (between "<!-- areas: tools/areas.sh --markdown -->" and "<!-- /areas -->"), is the
#   --markdown output. Its rows name only the highest areas each one uses, the ones that set its
#   layer, so they stay short; the plain listing gives every declared area.
set -euo pipefail

mode=table
# Process starts are kept few (the check runs many times over in the fixture-tree test): the
# tree is listed once, the files are read by one grep and two awks, and the rest is bash.
script_dir="${0%/*}"; [ "$script_dir" = "$0" ] && script_dir=.
root="$(cd "$script_dir/.." && pwd)"
while [ $# -gt 0 ]; do
    case "$1" in
        --check) mode=check ;;
        --markdown) mode=markdown ;;
        --readme) mode=readme ;;
        --root) root="$(cd "$2" && pwd)"; shift ;;
        *) echo "usage: tools/areas.sh [--check|--markdown|--readme] [--root DIR]" >&2; exit 2 ;;
    esac
    shift
done
cd "$root"

readme_begin='<!-- areas: tools/areas.sh --markdown -->'
# The document that holds the table: the architecture notes, or a README with the markers.
table_doc=""
for candidate in docs/architecture.md README.md; do
    if [ -f "$candidate" ] && grep -qF -- "$readme_begin" "$candidate"; then
        table_doc="$candidate"
        break
    fi
done
if [ "$mode" = readme ]; then
    table="$(bash "$0" --markdown --root "$root")"
    if [ -z "$table_doc" ]; then
        echo "areas: neither docs/architecture.md nor README.md has a line $readme_begin" >&2
        exit 1
    fi
    awk -v begin="$readme_begin" -v table="$table" '
        $0 == begin { print; print table; skip = 1; next }
        $0 == "<!-- /areas -->" { skip = 0 }
        !skip' "$table_doc" >"$table_doc.new" && mv "$table_doc.new" "$table_doc"
    exit 0
fi

# Every CMakeLists.txt and source file outside build output, the tests and version control.
lists=()
files=()
while read -r path; do
    case "$path" in
        CMakeLists.txt | */CMakeLists.txt) lists+=("$path") ;;
        *.h | *.hpp | *.cpp | *.cc | *.inl) files+=("$path") ;;
    esac
done < <(find . \( -path ./build -o -path './build-*' -o -path ./tests -o -path ./.git \) -prune \
              -o -type f \( -name CMakeLists.txt -o -name '*.h' -o -name '*.hpp' -o -name '*.cpp' -o -name '*.cc' -o -name '*.inl' \) \
              -printf '%P\n' | LC_ALL=C sort)

# One line per area: "AREA <name> <folder> DEPENDS <names...> BREACHES <names...>".
declarations=""
[ ${#lists[@]} -gt 0 ] && declarations="$(
    # One awk over every list (a process per list cost most of the check's time).
    awk '
        function flush(    call, n, word, i, name, depends, breaches, section) {
            while (match(text, /kyrel_(declare_)?area\([^)]*\)/)) {
                call = substr(text, RSTART, RLENGTH)
                text = substr(text, RSTART + RLENGTH)
                sub(/^kyrel_(declare_)?area\(/, "", call)
                sub(/\)$/, "", call)
                n = split(call, word, /[ \t]+/)
                name = ""; depends = ""; breaches = ""; section = ""
                for (i = 1; i <= n; i++) {
                    if (word[i] == "") continue
                    if (name == "") { name = word[i]; continue }
                    if (word[i] ~ /^(DEPENDS|LIBS|DEPS|KNOWN_BREACHES)$/) { section = word[i]; continue }
                    if (section == "DEPENDS") depends = depends " " word[i]
                    else if (section == "KNOWN_BREACHES") breaches = breaches " " word[i]
                }
                print "AREA " name " " folder " DEPENDS" depends " BREACHES" breaches
            }
            text = ""
        }
        FNR == 1 {
            flush()
            folder = FILENAME
            if (!sub(/\/[^\/]*$/, "", folder)) folder = "."
        }
        { sub(/#.*/, ""); text = text " " $0 }
        END { flush() }' "${lists[@]}"
)"

status=0
if [ -z "$declarations" ]; then
    echo "areas: no area declarations found under $root" >&2
    exit 1
fi

# In check mode the pass also writes the documented table here, when a document has one.
table_file=""
if [ "$mode" = check ] && [ -n "$table_doc" ]; then
    table_file="$(mktemp)"
    trap 'rm -f "$table_file"' EXIT
fi

# The declarations, every source file of the tree, then every quoted include with its line
# (as grep gives it: "<file>:<line>:<text>").
{
    printf '%s\n' "$declarations"
    [ ${#files[@]} -gt 0 ] && printf 'FILE %s\n' "${files[@]}"
    [ ${#files[@]} -gt 0 ] && { grep -Hn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "${files[@]}" || true; }
} | awk -v mode="$mode" -v table_file="$table_file" '
# The area list, lowest layer first, then by name: as markdown or as plain lines, to out ("" for
# standard output).
function write_table(kind, out,    k, key, i, v, j, a, d, b, line) {
    for (k = 1; k <= areaCount; k++) key[k] = sprintf("%03d %s", layer[order[k]], order[k])
    for (i = 2; i <= areaCount; i++) { v = key[i]; for (j = i - 1; j >= 1 && key[j] > v; j--) key[j + 1] = key[j]; key[j + 1] = v }
    if (kind == "markdown") {
        emit("| layer | area | folder | highest it uses (of all it declares) | known breaches |", out)
        emit("|---|---|---|---|---|", out)
    }
    for (k = 1; k <= areaCount; k++) {
        a = substr(key[k], 5)
        d = depends[a]; sub(/^ /, "", d); b = breaches[a]; sub(/^ /, "", b)
        if (kind == "markdown")
            line = sprintf("| %d | %s | `%s/` | %s | %s |", layer[a], a, folder_of[a], highest_used(a), (b == "" ? "" : b))
        else
            line = sprintf("%-3d %-14s %-22s %s%s", layer[a], a, folder_of[a] "/", (d == "" ? "-" : d), (b == "" ? "" : "  (known breaches: " b ")"))
        emit(line, out)
    }
    if (out != "") close(out)
}
# The areas of the highest layer among those a uses (the ones its layer sits above), sorted,
# the first three named, with the number it declares: "Mid (of 2)"; "-" for none.
function highest_used(a,    n, w, i, j, v, top, names, count) {
    n = split(depends[a], w, " ")
    if (n == 0) return "-"
    top = 0
    for (i = 1; i <= n; i++) if ((w[i] in layer) && layer[w[i]] > top) top = layer[w[i]]
    count = 0
    for (i = 1; i <= n; i++) if ((w[i] in layer) && layer[w[i]] == top) names[++count] = w[i]
    for (i = 2; i <= count; i++) { v = names[i]; for (j = i - 1; j >= 1 && names[j] > v; j--) names[j + 1] = names[j]; names[j + 1] = v }
    v = ""
    for (i = 1; i <= count && i <= 3; i++) v = v (i > 1 ? " " : "") names[i]
    if (count > 3) v = v " and " count - 3 " more"
    return (v == "" ? "-" : v) " (of " n ")"
}
function emit(line, out) {
    if (out == "") print line
    else print line > out
}
# The area whose folder is the deepest one holding the path; "" for none.
function area_of(path,    best, bestLength, a) {
    if (path in area_cache) return area_cache[path]
    best = ""; bestLength = -1
    for (a in folder_of) {
        if ((folder_of[a] == "." || index(path, folder_of[a] "/") == 1) && length(folder_of[a]) > bestLength) {
            best = a; bestLength = length(folder_of[a])
        }
    }
    area_cache[path] = best
    return best
}
function dirname(path) {
    if (sub(/\/[^\/]*$/, "", path)) return path
    return "."
}
function normalise(path,    n, part, out, i, k, stack) {
    n = split(path, part, "/"); k = 0
    for (i = 1; i <= n; i++) {
        if (part[i] == "" || part[i] == ".") continue
        if (part[i] == "..") { if (k > 0) k--; continue }
        stack[++k] = part[i]
    }
    out = ""
    for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
    return out
}
function has(list, name,    n, w, i) {
    n = split(list, w, " ")
    for (i = 1; i <= n; i++) if (w[i] == name) return 1
    return 0
}
# Depth-first walk for cycles and layers; state 1 = on the path, 2 = done.
function visit(a,    n, w, i, d, l, cycle, j) {
    if (state[a] == 2) return layer[a]
    if (state[a] == 1) return -1
    state[a] = 1; path[++depth] = a
    l = 1
    n = split(depends[a], w, " ")
    for (i = 1; i <= n; i++) {
        d = w[i]
        if (!(d in folder_of)) continue
        if (state[d] == 1) {
            cycle = ""
            for (j = 1; j <= depth; j++) if (path[j] == d) break
            for (; j <= depth; j++) cycle = cycle path[j] " -> "
            cycles[cycle d] = 1
            continue
        }
        if (visit(d) + 1 > l) l = layer[d] + 1
    }
    depth--; state[a] = 2; layer[a] = l
    return l
}
# ---- script areas -----------------------------------------------------------------------------
# Script code (game/, scripting/) never sees a native engine class: a jumbo batch of a script area
# then never holds an engine header, where the native Transform and the script-facing one would
# meet ("reference to 'Transform' is ambiguous").
function script_area_is(a,    f) {
    f = folder_of[a]
    return f == "game" || index(f, "game/") == 1 || f == "scripting" || index(f, "scripting/") == 1
}
# Script code may use the areas under talvex/ and scripting/, and any other area whose every
# dependency is itself script-usable (the definition lists of script-facing calls, which use only
# Talvex; the tween kit): its files may include only what it declares, so no engine header is
# reachable from it. An area with no dependency or with known breaches is not script-usable that
# way. Memoised; state 1 marks an area being decided (a cycle, reported elsewhere, counts as no).
function script_area_may_use(a,    f, n, w, i, ok) {
    if (a in usable_state) return usable_state[a] == 2
    f = folder_of[a]
    if (f == "talvex" || index(f, "talvex/") == 1 || f == "scripting" || index(f, "scripting/") == 1) {
        usable_state[a] = 2
        return 1
    }
    usable_state[a] = 1
    n = split(depends[a], w, " ")
    ok = n > 0 && breaches[a] == ""
    for (i = 1; ok && i <= n; i++)
        if (!(w[i] in folder_of) || !script_area_may_use(w[i])) ok = 0
    usable_state[a] = ok ? 2 : 3
    return ok
}
# An include from a script area of an area it may not use: an error, and 1.
function script_area_include_refused(from, to, file, line) {
    if (!script_area_is(from) || to == "" || script_area_may_use(to)) return 0
    errors[++errorCount] = file ":" line ": script area " from " includes " resolved " of area " to \
                           ": script code may include only script-usable areas (scripting/, talvex/, areas using only those)"
    return 1
}
# Declarations of a script area naming an area it may not use.
function script_area_check_depends(    k, a, n, w, i) {
    for (k = 1; k <= areaCount; k++) {
        a = order[k]
        if (!script_area_is(a)) continue
        n = split(depends[a], w, " ")
        for (i = 1; i <= n; i++)
            if ((w[i] in folder_of) && !script_area_may_use(w[i]))
                errors[++errorCount] = "script area " a " (" folder_of[a] ") depends on " w[i] " (" folder_of[w[i]] \
                                       "): script code may use only script-usable areas (scripting/, talvex/, areas using only those)"
    }
}
# ---- end of script areas ----------------------------------------------------------------------
$1 == "AREA" {
    name = $2
    if (name in folder_of) { errors[++errorCount] = "area " name " is declared twice (" folder_of[name] ", " $3 ")"; next }
    folder_of[name] = $3; order[++areaCount] = name
    section = ""
    for (i = 4; i <= NF; i++) {
        if ($i == "DEPENDS" || $i == "BREACHES") { section = $i; continue }
        if (section == "DEPENDS") depends[name] = depends[name] " " $i
        else breaches[name] = breaches[name] " " $i
    }
    next
}
$1 == "FILE" { exists[substr($0, 6)] = 1; next }
# An include line from grep: "<file>:<line>:#include "<target>"...".
match($0, /^[^:]*:[0-9]*:/) {
    file = substr($0, 1, RLENGTH - 1)
    sub(/:[0-9]*$/, "", file)
    line = substr($0, length(file) + 2, RLENGTH - length(file) - 2)
    target = substr($0, RLENGTH + 1)
    if (!match(target, /"[^"]*"/)) next
    target = substr(target, RSTART + 1, RLENGTH - 2)
    from = area_of(file)
    if (from == "") next
    resolved = ""
    if (normalise(target) in exists) resolved = normalise(target)
    else if (normalise(dirname(file) "/" target) in exists) resolved = normalise(dirname(file) "/" target)
    if (resolved == "") next
    to = area_of(resolved)
    if (to == from) next
    used[from, to] = 1
    if (script_area_include_refused(from, to, file, line)) next
    if (to == "") {
        errors[++errorCount] = file ":" line ": area " from " includes " resolved ", which belongs to no area"
    } else if (has(breaches[from], to)) {
        warnings[++warningCount] = file ":" line ": area " from " includes " resolved " of area " to " (a known breach, still to be cut)"
    } else if (!has(depends[from], to)) {
        errors[++errorCount] = file ":" line ": area " from " includes " resolved " of area " to ", which " from " does not declare (DEPENDS)"
    }
    next
}
END {
    for (k = 1; k <= areaCount; k++) {
        a = order[k]
        n = split(depends[a], w, " ")
        for (i = 1; i <= n; i++) {
            if (!(w[i] in folder_of)) errors[++errorCount] = "area " a " (" folder_of[a] ") depends on " w[i] ", which is no area"
            if (w[i] == a) errors[++errorCount] = "area " a " depends on itself"
        }
        n = split(breaches[a], w, " ")
        for (i = 1; i <= n; i++) {
            if (has(depends[a], w[i]))
                errors[++errorCount] = "area " a " lists " w[i] " both in DEPENDS and in KNOWN_BREACHES"
            else if (!((a, w[i]) in used))
                errors[++errorCount] = "area " a " lists the known breach " w[i] ", but no file of " a " includes " w[i] " any more: remove it"
        }
    }
    script_area_check_depends()
    for (k = 1; k <= areaCount; k++) visit(order[k])
    for (c in cycles) errors[++errorCount] = "the area graph has a cycle: " c
    # A known breach must be an upward include: the named area reaches back to the declaring one.
    for (k = 1; k <= areaCount; k++) {
        a = order[k]
        n = split(breaches[a], w, " ")
        for (i = 1; i <= n; i++)
            if ((w[i] in layer) && layer[w[i]] < layer[a] && !has(depends[a], w[i]))
                errors[++errorCount] = "area " a " lists " w[i] " as a known breach, but " w[i] " lies below it: declare it in DEPENDS"
    }

    # The check compares the document with the table of this same pass (no second run of the script).
    if (mode == "check" && table_file != "") write_table("markdown", table_file)
    if (mode == "check") {
        for (i = 1; i <= warningCount; i++) print "warning: " warnings[i] > "/dev/stderr"
        for (i = 1; i <= errorCount; i++) print "error: " errors[i] > "/dev/stderr"
        if (errorCount > 0) { print "layering: " errorCount " error(s)" > "/dev/stderr"; exit 1 }
        print "layering: " areaCount " areas, no undeclared include, no cycle (" warningCount + 0 " known breach include(s))"
        exit 0
    }
    if (errorCount > 0) {
        for (i = 1; i <= errorCount; i++) print "error: " errors[i] > "/dev/stderr"
    }
    write_table(mode, "")
}' || status=$?

if [ "$mode" = check ] && [ -d tests ]; then
    while read -r dir; do
        path="${dir#tests/}"
        case "$path" in support | support/* | fuzz | fuzz/*) continue ;; esac
        [ -d "$path" ] && continue
        parent="${path%/*}"; [ "$parent" = "$path" ] && parent=.
        # A program of its own inside a suite whose folder mirrors the code.
        [ "$parent" != "." ] && [ -d "$parent" ] && compgen -G "tests/$parent/*.cpp" >/dev/null && continue
        echo "error: $dir/ holds tests, but there is no code folder $path/ for it to mirror" >&2
        status=1
    done < <(find tests -type f \( -name '*.cpp' -o -name '*.sh' \) -printf '%h\n' | sort -u)
fi

# ---- the frame's hook table ---------------------------------------------------------------------
# Only module records fill the frame's hooks (Runtime/Player/PlayerModules.cpp joins them): no
# engine file outside the table and the hook table itself writes an entry or takes the table by
# non-const reference. Tests and benchmarks, which drive the frame with doubles, are not looked at.
find_frame_hook_writes()
{
    local dirs=() dir
    for dir in Runtime Classes platform scripting game substitutes talvex tools; do
        [ -d "$dir" ] && dirs+=("$dir")
    done
    [ ${#dirs[@]} -eq 0 ] && return 0
    grep -rnE --include='*.cpp' --include='*.h' --include='*.mm' \
        '(GetPlayerLoopHooks\(\)|g_PlayerLoopHooks)(\.[A-Za-z0-9_]+)?[[:space:]]*=[^=]|PlayerLoopHooks[[:space:]]*&[[:space:]]*[A-Za-z0-9_]+[[:space:]]*=[[:space:]]*(GetPlayerLoopHooks\(\)|g_PlayerLoopHooks)' \
        "${dirs[@]}" | grep -vE '^Runtime/Player/(PlayerModules\.cpp|Interface/PlayerLoopHooks\.(h|cpp)):' |
        grep -vE ':[[:space:]]*const[[:space:]]+PlayerLoopHooks[[:space:]]*&' || true
}
if [ "$mode" = check ]; then
    frame_hook_writes=$(find_frame_hook_writes)
    if [ -n "$frame_hook_writes" ]; then
        while read -r line; do
            echo "error: $line: writes the frame's hook table outside a module record (fill installation.hooks in a record of Runtime/Player/PlayerModules.cpp)" >&2
        done <<<"$frame_hook_writes"
        status=1
    fi
fi
# ---- end of the frame's hook table --------------------------------------------------------------

# ---- the managed-reference lint ---------------------------------------------------------------
# The check also runs the tree's script-code lint (tools/managed-refs.sh: managed references out
# of the collector's sight, coroutine locals with destructors, file-scope script using-directives).
# Fixture trees carry no lint of their own and skip it.
run_managed_refs_lint()
{
    [ -f "$root/tools/managed-refs.sh" ] || return 0
    bash "$root/tools/managed-refs.sh" --root "$root" >&2
}
if [ "$mode" = check ] && ! run_managed_refs_lint; then
    status=1
fi
# ---- end of the managed-reference lint ---------------------------------------------------------

if [ -n "$table_file" ]; then
    if ! diff -u <(awk -v begin="$readme_begin" '$0 == begin { on = 1; next } $0 == "<!-- /areas -->" { on = 0 } on' "$table_doc") \
                 "$table_file" >&2; then
        echo "error: $table_doc's area table differs from the declarations: run tools/areas.sh --readme" >&2
        status=1
    fi
fi
exit "$status"
