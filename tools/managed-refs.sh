#!/usr/bin/env bash
# The script-code safety lint: managed references where the collector does not look, and script
# names leaking into engine code. tools/areas.sh --check (the layering check ctest runs) runs it
# over the tree; tests/tools/managed-refs-check.sh runs it on a fixture file that holds each case.
#
#   tools/managed-refs.sh [--root DIR]        lints every source file of the tree
#   tools/managed-refs.sh FILE...             lints the files given (paths as the rules see them)
#
# The collector scans the managed heap, the stacks, the registers and the program's static data.
# It does not scan memory from malloc or new, nor thread-local storage, so a managed reference
# kept only there is collected while still in use (the next read crashes). Rules:
# - container: a std container (or the engine's DynamicArray) whose elements hold a managed
#   reference: its buffer comes from malloc. Use TalvexGCVector / TalvexGCMap, or a managed List.
# - thread-local: a thread_local variable holding a managed reference.
# - lambda: a lambda that captures a managed reference and is kept past the call (stored in a
#   std::function): its captures live in the function's heap block.
# - malloc: malloc, calloc, realloc or KYREL_MALLOC of sizeof a struct that holds a managed reference.
# - coroutine-local: a local of a type with a destructor (std::string, std containers, smart
#   pointers, ...) in a TalvexCoroutine body that yields: an enumerator dropped before the end is
#   reclaimed without running destructors (talvex/TalvexCoroutine.h).
# - using-directive: `using namespace KyrelEngine` at file scope outside script areas (game/,
#   scripting/): in a jumbo batch it leaks into the next files, where the native classes of the
#   same names (Object, Transform, ...) make every use ambiguous.
# A managed reference is a pointer to a managed struct (one that states TALVEX_OBJECT or
# TALVEX_INTERFACE and derives from a managed base), TalvexRef<...>, ScriptingObjectPtr or a
# managed array. A struct name the engine also uses for a native class counts only qualified
# (KyrelEngine::Transform*) or inside script areas.
#
# A true exception carries the marker "managed-refs: allowed (<reason>)" in a comment on its line
# or the line before, the reason saying why the collector still sees the reference.
set -euo pipefail
command -v python3 >/dev/null || { echo "managed-refs: python3 is missing (tools/install-deps.sh installs it)" >&2; exit 2; }
script_dir="${0%/*}"; [ "$script_dir" = "$0" ] && script_dir=.
export KYREL_LINT_ROOT="$(cd "$script_dir/.." && pwd)"
exec python3 - "$@" <<'PYTHON'
import os
import re
import sys

args = sys.argv[1:]
files = []
if args[:1] == ["--root"]:
    if len(args) < 2:
        print("usage: tools/managed-refs.sh [--root DIR] | FILE...", file=sys.stderr)
        sys.exit(2)
    os.chdir(args[1])
elif args:
    files = args
else:
    os.chdir(os.environ["KYREL_LINT_ROOT"])

SOURCE = (".h", ".hpp", ".cpp", ".cc", ".inl")
# Left out of the tree pass: build output, version control, files that must not compile, and the
# lint's own fixture.
SKIP_DIRS = {"./build", "./.git", "./tests/talvex/compile_fail"}
SKIP_FILES = {"tests/tools/managed-refs-fixture.cc"}
if not files:
    for folder, dirs, names in os.walk("."):
        dirs[:] = sorted(d for d in dirs if os.path.join(folder, d) not in SKIP_DIRS and not d.startswith("build-"))
        for name in sorted(names):
            path = os.path.normpath(os.path.join(folder, name))
            if name.endswith(SOURCE) and path not in SKIP_FILES:
                files.append(path)

MARKER = "managed-refs: allowed ("


LEXEMES = re.compile(r'//[^\n]*|/\*.*?(?:\*/|\Z)|(?<![\w])R"([^()\\ ]{0,16})\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|(?<![\w])\'(?:\\.|[^\'\\\n])*\'',
                     re.S)


def strip(text):
    """Comments and string and character literals blanked (newlines kept), for matching code."""
    def blank(m):
        token = m.group(0)
        body = re.sub(r"[^\n]", " ", token)
        if token[0] in "\"'R" and not token.startswith("//"):
            quote = '"' if token[0] != "'" else "'"
            return quote + body[2:] + quote if len(body) >= 2 else body
        return body
    return LEXEMES.sub(blank, text)


def is_script_area(path):
    return path.startswith(("game/", "scripting/"))


def matching(text, start, opening, closing):
    """The index just past the bracket that closes the one at start (len(text) when none)."""
    depth = 0
    for k in range(start, len(text)):
        if text[k] == opening:
            depth += 1
        elif text[k] == closing:
            depth -= 1
            if depth == 0:
                return k + 1
    return len(text)


sources = {}
for path in files:
    try:
        with open(path, encoding="utf-8", errors="replace") as f:
            raw = f.read()
    except OSError as error:
        print(f"{path}: cannot read: {error}", file=sys.stderr)
        sys.exit(2)
    sources[path] = (raw, strip(raw))

# ---- Managed struct names, and native class names, over every file --------------------------------
managed = {"TalvexObject", "TalvexString", "TalvexArray", "TalvexArrayOf", "TalvexDelegate", "TalvexMulticastDelegate"}
native = set()
for path, (raw, code) in sources.items():
    for m in re.finditer(r"\bTALVEX_(?:OBJECT|INTERFACE)\s*\(\s*(\w+)\s*\)", code):
        name = m.group(1)
        # A struct with a base is a reference type; one without is a value type.
        if re.search(r"\bstruct\s+" + name + r"\b\s*(?:final\s*)?:", code):
            managed.add(name)
    if not path.startswith(("talvex/", "scripting/", "game/")):
        for m in re.finditer(r"\bclass\s+(\w+)\s*(?:final\s*)?[:{;]", code):
            native.add(m.group(1))
ambiguous = managed & native
plain = managed - native


CANDIDATE = re.compile(r"(KyrelEngine::)?(?<![\w])([A-Z]\w*)(?:\s*<[^;{}()]*?>)?\s*\*|\bTalvexRef\s*<|\bScriptingObjectPtr\b")


class ManagedReferences:
    """Finds managed reference types in code: candidates by one simple pattern, then by name."""

    def __init__(self, script_area):
        self.bare = plain | ambiguous if script_area else plain

    def finditer(self, text):
        for m in CANDIDATE.finditer(text):
            name = m.group(2)
            if name is None:
                yield m
            elif m.group(1):
                if name in managed:
                    yield m
            elif name in self.bare and text[max(0, m.start() - 2):m.start()] != "::":
                yield m

    def search(self, text):
        return next(self.finditer(text), None)


PATTERNS = {False: ManagedReferences(False), True: ManagedReferences(True)}
# The collector-visible containers keep their elements in root blocks, wherever the container is.
GC_CONTAINER = re.compile(r"\bTalvexGC\w*\s*<")


def without_gc_containers(text):
    m = GC_CONTAINER.search(text)
    while m:
        end = matching(text, m.end() - 1, "<", ">")
        text = text[:m.start()] + " " * (end - m.start()) + text[end:]
        m = GC_CONTAINER.search(text, m.start() + 1)
    return text

HEAP_CONTAINERS = (r"\b(?:std::(?:vector|deque|list|forward_list|map|multimap|unordered_map|unordered_multimap|set|multiset"
                   r"|unordered_set|unordered_multiset|queue|priority_queue|stack)|DynamicArray|dynamic_array)\s*<")
DESTRUCTED = (r"\b(?:std::(?:string|wstring|u16string|basic_string|vector|deque|list|forward_list|map|multimap|unordered_map"
              r"|unordered_multimap|set|multiset|unordered_set|unordered_multiset|queue|priority_queue|stack|unique_ptr|shared_ptr"
              r"|weak_ptr|function|ostringstream|istringstream|stringstream|any|variant)\b|EngineString\b|DynamicArray\b"
              r"|TalvexGCVector\b|TalvexGCMap\b|TalvexGCHashMap\b)")

findings = []


def report(path, code, offset, rule, message):
    line = code.count("\n", 0, offset) + 1
    raw_lines = sources[path][0].split("\n")
    for k in (line - 1, line - 2):
        if 0 <= k < len(raw_lines) and MARKER in raw_lines[k]:
            return
    findings.append(f"{path}:{line}: {rule}: {message}")


def statement_start(code, offset):
    k = max(code.rfind(";", 0, offset), code.rfind("{", 0, offset), code.rfind("}", 0, offset))
    return k + 1


for path, (raw, code) in sources.items():
    script_area = is_script_area(path)
    ref = PATTERNS[script_area]

    # container
    for m in re.finditer(HEAP_CONTAINERS, code):
        end = matching(code, m.end() - 1, "<", ">")
        arguments = code[m.end():end - 1]
        if "TalvexGCAllocator" not in arguments and ref.search(without_gc_containers(arguments)):
            report(path, code, m.start(), "container",
                   "a std container holding a managed reference: its buffer is malloc'd and the collector does not "
                   "scan it (use TalvexGCVector, TalvexGCMap or a managed List)")

    # thread-local
    for m in re.finditer(r"\bthread_local\b", code):
        end = code.find(";", m.end())
        if ref.search(without_gc_containers(code[statement_start(code, m.start()):end if end >= 0 else len(code)])):
            report(path, code, m.start(), "thread-local",
                   "a thread_local holding a managed reference: thread-local storage is not scanned by the collector")

    # lambda: managed variables of the file, then lambdas stored in a std::function.
    managed_vars = set()
    for m in ref.finditer(code):
        after = re.match(r"(?:\s*(?:const\s*)?\*?\s*&?\s*)?(?:>\s*)?(\w+)\s*[;=,)({\[]", code[m.end():])
        if after and after.group(1) not in ("const", "operator"):
            managed_vars.add(after.group(1))
    function_vars = set(re.findall(r"\bstd::function\s*<[^;{}]*?>\s*&?\s*(\w+)", code))
    for m in re.finditer(r"\[([^\[\]]*)\]", code):
        captures = m.group(1).strip()
        if not captures or re.search(r"[\w)\]]\s*$", code[max(0, m.start() - 64):m.start()]):
            continue  # no capture, or an index rather than a lambda
        k = m.end()
        while k < len(code) and code[k].isspace():
            k += 1
        if k < len(code) and code[k] == "(":
            k = matching(code, k, "(", ")")
        tail = re.match(r"\s*(?:mutable\s*)?(?:noexcept\s*)?(?:->\s*[\w:<>*& ]+)?\{", code[k:k + 200])
        if not tail:
            continue
        body_start = k + tail.end()
        body_end = matching(code, body_start - 1, "{", "}")
        body = code[body_start:body_end]
        named = {c.strip().lstrip("&").split("=")[0].strip() for c in captures.split(",")}
        captured = named & managed_vars
        if "=" in named or "&" in named or "" in named:
            captured |= {v for v in managed_vars if re.search(r"\b" + re.escape(v) + r"\b", body)}
        if not captured:
            continue
        before = code[statement_start(code, m.start()):m.start()]
        stored = re.search(r"\bstd::function\s*<", before) or (
            function_vars and re.search(r"\b(?:" + "|".join(map(re.escape, function_vars)) + r")\s*(?:=|\(|\{)\s*$", before))
        if stored:
            report(path, code, m.start(), "lambda",
                   "a lambda capturing the managed reference " + ", ".join(sorted(captured)) +
                   " is kept in a std::function, whose heap block the collector does not scan")

    # malloc: structs of the file holding a managed member, then raw allocations of them.
    holders = set()
    for m in re.finditer(r"\b(?:struct|class)\s+(\w+)\s*(?:final\s*)?(?::[^{;]*)?\{", code):
        body = code[m.end():matching(code, m.end() - 1, "{", "}") - 1]
        if "TALVEX_OBJECT" in body or "TALVEX_INTERFACE" in body or "TALVEX_VALUE_TYPE" in body:
            continue  # managed structs live on the collected heap
        if ref.search(without_gc_containers(body)):
            holders.add(m.group(1))
    for name in sorted(holders):
        for m in re.finditer(r"\b(?:malloc|calloc|realloc|KYREL_MALLOC\w*)\s*\([^;]*?\bsizeof\s*\(\s*" + name + r"\s*\)", code):
            report(path, code, m.start(), "malloc",
                   f"a malloc'd {name}, which holds a managed reference the collector does not see there")

    # coroutine-local
    for m in re.finditer(r"\bTalvexCoroutine\s+[\w:]+\s*\([^;{]*\)\s*\{", code):
        body_start = m.end()
        body_end = matching(code, body_start - 1, "{", "}")
        body = code[body_start:body_end]
        yields = [y.start() for y in re.finditer(r"\bco_(?:yield|await)\b", body)]
        if not yields:
            continue
        for d in re.finditer(r"(?:^|[;{}(])\s*(?:const\s+|static\s+)?(" + DESTRUCTED + r"|auto\s+\w+\s*=\s*" + DESTRUCTED + r")", body):
            type_start = d.start(1)
            if any(y > type_start for y in yields):
                report(path, code, body_start + type_start, "coroutine-local",
                       "a local with a destructor in a coroutine that yields after it: an enumerator dropped before "
                       "the end is reclaimed without running it (keep plain values and managed references)")

    # using-directive
    if not script_area:
        depth = 0
        for m in re.finditer(r"[{}]|\busing\s+namespace\s+(?:::)?KyrelEngine\b", code):
            token = m.group(0)
            if token == "{":
                depth += 1
            elif token == "}":
                depth -= 1
            elif depth == 0:
                report(path, code, m.start(), "using-directive",
                       "using namespace KyrelEngine at file scope: in a jumbo batch it reaches the next files, where "
                       "the engine's native classes of the same names become ambiguous (use it inside a namespace or a "
                       "function, or name the classes KyrelEngine::)")

for finding in findings:
    print(finding)
if findings:
    print(f"managed-refs: {len(findings)} finding(s) in {len(files)} file(s)", file=sys.stderr)
    sys.exit(1)
print(f"managed-refs: {len(files)} file(s), no managed reference outside the collector's sight")
PYTHON
