#!/usr/bin/env python3
"""Writes the member lists of the script-facing classes from their registration blocks.

Every managed class registers its methods once (TALVEX_CLASS ... { TALVEX_METHOD("get_position",
...); TALVEX_STATIC_METHOD("Find", ...); }). From those blocks this writes, for each struct, the
macro TALVEX_MEMBERS_<Struct>: one member a public method name, forwarding to the free-function
form <Struct>_<method> (talvex/TalvexMembers.h), and TALVEX_STATICS_<Struct>, the static members'
definitions, expanded after the free functions. Property accessors drop "get_": position() and
set_position(v). Operators, constructors, private and virtual methods get no member (a virtual
call goes through the runtime's dispatch, not a forward).

    tools/gen-script-members.py OUTPUT TAG SOURCE...          writes OUTPUT
    tools/gen-script-members.py --check OUTPUT TAG SOURCE...  fails when OUTPUT is out of date

TALVEX_STATICS_<TAG> then defines every static member of the list's structs.
"""
import os
import re
import sys

CXX_KEYWORDS = {
    "alignas", "alignof", "and", "asm", "auto", "bool", "break", "case", "catch", "char", "class", "const",
    "constexpr", "continue", "default", "delete", "do", "double", "else", "enum", "explicit", "export",
    "extern", "false", "float", "for", "friend", "goto", "if", "inline", "int", "long", "mutable",
    "namespace", "new", "noexcept", "not", "nullptr", "operator", "or", "private", "protected", "public",
    "register", "return", "short", "signed", "sizeof", "static", "struct", "switch", "template", "this",
    "throw", "true", "try", "typedef", "typeid", "typename", "union", "unsigned", "using", "virtual",
    "void", "volatile", "while", "xor", "concept", "requires", "co_await", "co_yield", "co_return",
}
# Methods that also have a generic form taking the type as a template argument (GetComponent<T>).
GENERIC = {"GetComponent", "GetComponents", "GetComponentInChildren", "GetComponentsInChildren", "GetComponentInParent",
           "GetComponentsInParent", "AddComponent"}
# Static methods that also have a generic form (Resources::Load<Texture>(path)).
GENERIC_STATIC = {"Load", "Instantiate", "CreateInstance"}
# Names a struct keeps for itself (the runtime's own members of every managed struct).
RESERVED = {"TalvexSelf", "TalvexBind", "s_TalvexClass"}

CLASS_RE = re.compile(
    r'^(TALVEX_CLASS|TALVEX_GENERIC_CLASS[1-4]|TALVEX_VALUE_TYPE_CLASS|TALVEX_CLASS_EXTENSION)\(\s*([A-Za-z_][A-Za-z0-9_:]*)',
    re.M)
# An entry of a call list: CALL(Token, "Namespace.Class", method, result, (parameters)[, ScriptClass]).
CALL_RE = re.compile(r'\bCALL\(\s*(\w+)\s*,\s*"([^"]+)"\s*,\s*(\w+)\s*,\s*([^,()]+?)\s*,\s*\(([^()]*)\)\s*(?:,\s*(\w+)\s*)?\)')
METHOD_RE = re.compile(r'\b(TALVEX_METHOD|TALVEX_STATIC_METHOD|TALVEX_VIRTUAL_METHOD)\(\s*"([^"]+)"\s*,([^;]*)\);')


def block_after(text, start):
    """The text of the { ... } block that follows position start."""
    open_at = text.find("{", start)
    if open_at < 0:
        return ""
    depth = 0
    for i in range(open_at, len(text)):
        if text[i] == "{":
            depth += 1
        elif text[i] == "}":
            depth -= 1
            if depth == 0:
                return text[open_at + 1:i]
    return ""


def member_name(managed):
    if managed.startswith("get_"):
        return managed[4:]
    return managed


def collect_calls(classes, path, namespace):
    """Static calls of a call list that no registration names: forwarded to the typed caller."""
    text = open(path, encoding="utf-8").read()
    for token, managed_class, method, result, parameters, script_class in CALL_RE.findall(text):
        prefix, _, struct = managed_class.rpartition(".")
        if prefix != namespace or struct not in classes:
            continue
        if parameters.strip().startswith("TalvexObject*") or method.startswith(("INTERNAL_", "Internal_")):
            continue
        name = member_name(method)
        if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", name) or name in CXX_KEYWORDS or method.startswith("op_"):
            continue
        classes[struct]["call"].add((name, f"TalvexICall::{token}::{method}"))


# A free-function form in a header: <Struct>_<method>(... at the start of a declaration; its
# first parameter named self makes it an instance method.
FREE_RE = re.compile(r'^(?:template<[^\n]*>\s*)?(?:inline\s+|static\s+)*[A-Za-z_][\w:<>*&, ]*?[\s*&]([A-Z]\w*?)_(\w+)\(([^)]*)', re.M)


STRUCT_RE = re.compile(r'^struct (\w+)\b[^;\n]*$|^struct (\w+)\b[^;\n]*\{', re.M)
NAMESPACE_RE = re.compile(r'^namespace ([\w:]+)', re.M)


def collect_namespaces(namespaces, path):
    """The namespace each struct of a header is defined in, from its namespace lines and their
    closing "} // namespace" lines."""
    stack = []
    for line in open(path, encoding="utf-8"):
        opened = re.match(r"namespace ([\w:]+)\s*(\{.*)?$", line)
        if opened and "}" not in line:
            stack.append(opened.group(1))
        elif re.match(r"\}\s*//\s*namespace", line) and stack:
            stack.pop()
        else:
            struct = re.match(r"(?:template<[^>]*>\s*)?struct (\w+)\b(?!\s*;)", line)
            if struct:
                namespaces.setdefault(struct.group(1), "::".join(stack))


def first_parameter(parameters):
    """The first of a parameter list, a comma inside a template's arguments kept in it."""
    depth = 0
    for i, c in enumerate(parameters):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "," and depth == 0:
            return parameters[:i].strip()
    return parameters.strip()


def collect_free(classes, path):
    text = open(path, encoding="utf-8").read()
    for struct, method, parameters in FREE_RE.findall(text):
        if struct not in classes or method.startswith(("op_", "INTERNAL_", "Internal_", "ctor")):
            continue
        name = member_name(method)
        if name in CXX_KEYWORDS or name in RESERVED or not re.fullmatch(r"[A-Za-z]\w*", name):
            continue
        first = first_parameter(parameters)
        kind = "instance" if re.search(r"\bself$", first) else "static"
        classes[struct][kind].add((name, method))


# An operator of a value type: R T_op_Name(A a[, B b]).
OPERATOR_RE = re.compile(r'^(?:inline\s+)?(\w+)\s+(\w+)_op_(Addition|Subtraction|Multiply|Division|UnaryNegation|Equality|Inequality)\(([^)*&]*)\)', re.M)
OPERATOR_SYMBOLS = {"Addition": "+", "Subtraction": "-", "Multiply": "*", "Division": "/", "UnaryNegation": "-",
                    "Equality": "==", "Inequality": "!="}


def collect_operators(path, operators):
    text = open(path, encoding="utf-8").read()
    for result, struct, operator, parameters in OPERATOR_RE.findall(text):
        types = [" ".join(p.split()[:-1]) for p in parameters.split(",")]
        if not all(types):
            continue
        signature = ", ".join(f"{t} {n}" for t, n in zip(types, "ab"))
        arguments = ", ".join("ab"[:len(types)])
        # Equality beside inequality: C++ writes != from == itself.
        if operator == "Inequality":
            continue
        operators.add(f"inline {result} operator{OPERATOR_SYMBOLS[operator]}({signature}) "
                      f"{{ return {struct}_op_{operator}({arguments}); }}")


def collect(sources):
    classes = {}
    calls = [path for path in sources if path.endswith("Calls.h")]
    headers = [path for path in sources if path.endswith(".h") and not path.endswith("Calls.h")]
    sources = [path for path in sources if not path.endswith("Calls.h")]
    for path in sources:
        text = open(path, encoding="utf-8").read()
        for match in CLASS_RE.finditer(text):
            struct = match.group(2).split("::")[-1]
            body = block_after(text, match.end())
            entry = classes.setdefault(struct, {"instance": set(), "static": set(), "virtual": set(), "call": set(), "generic": False})
            # A class template's static members would need a definition per template: it has none.
            entry["generic"] |= match.group(1).startswith("TALVEX_GENERIC")
            for method in METHOD_RE.finditer(body):
                kind, managed, rest = method.groups()
                if "kTalvexMethodPublic" not in rest and "kTalvexMethodFamily" not in rest:
                    continue
                if not re.fullmatch(r"[A-Za-z][A-Za-z0-9_]*", managed) or managed.startswith("op_"):
                    continue
                if managed.startswith(("INTERNAL_", "Internal_")):
                    continue
                name = member_name(managed)
                if name in CXX_KEYWORDS or name in RESERVED:
                    continue
                if kind == "TALVEX_VIRTUAL_METHOD" or "kTalvexMethodVirtual" in rest:
                    entry["virtual"].add((name, managed))
                elif kind == "TALVEX_STATIC_METHOD":
                    entry["static"].add((name, managed))
                else:
                    entry["instance"].add((name, managed))
    for path in headers:
        collect_free(classes, path)
    for path in calls:
        collect_calls(classes, path, "KyrelEngine")
    return classes


def render(classes, operators, namespaces, tag):
    lines = [
        "#pragma once",
        "// Generated by tools/gen-script-members.py from the classes' registration blocks: do not edit.",
        "// TALVEX_MEMBERS_<Struct> goes inside the struct, TALVEX_STATICS_<Struct> after the free",
        "// functions its static members forward to (talvex/TalvexMembers.h).",
        # The core library's list is included by the object model's own header (the string's
        # members), which must not pull in the runtime: only the macros.
        '#include "talvex/TalvexMemberMacros.h"' if tag == "CORLIB" else '#include "talvex/TalvexMemberForms.h"',
        "",
    ]
    with_statics = []
    for struct in sorted(classes):
        entry = classes[struct]
        instance = {}
        for name, managed in sorted(entry["instance"]):
            instance.setdefault(name, managed)
        virtual_names = {name for name, _ in entry["virtual"]}
        statics = {}
        for name, managed in sorted(entry["static"]):
            # A name that is also an instance member keeps the instance form only.
            if name not in instance and name not in virtual_names:
                statics.setdefault(name, f"{struct}_{managed}")
        for name, caller in sorted(entry["call"]):
            if name not in instance and name not in virtual_names:
                statics.setdefault(name, caller)
        for name in list(instance):
            if name in virtual_names:
                del instance[name]
        if entry["generic"]:
            statics = {}
        if not instance and not statics and struct not in namespaces:
            continue
        members = [f"{'TALVEX_MEMBER_OR_GENERIC' if name in GENERIC else 'TALVEX_MEMBER'}({name}, {struct}_{managed})"
                   for name, managed in sorted(instance.items())]
        members += [f"{'TALVEX_STATIC_MEMBER_OR_GENERIC' if name in GENERIC_STATIC else 'TALVEX_STATIC_MEMBER'}({name})"
                    for name in sorted(statics)]
        lines.append(f"#define TALVEX_MEMBERS_{struct} \\")
        lines += [f"    {m} \\" for m in members]
        lines.append("")
        lines.append(f"#define TALVEX_STATICS_{struct}(Qualified) \\")
        lines += [f"    TALVEX_STATIC_MEMBER_DEFINE{'_OR_GENERIC' if name in GENERIC_STATIC else ''}(Qualified, {name}, {function}) \\"
                  for name, function in sorted(statics.items())]
        lines.append("")
        with_statics.append(struct)
    lines.append("// Every static member of the list, the structs of each namespace by themselves.")
    with_statics = [struct for struct in with_statics if struct in namespaces]
    spaces = sorted({namespaces[struct] for struct in with_statics})
    for namespace in spaces:
        suffix = namespace.replace("::", "_")
        lines.append(f"#define TALVEX_STATICS_{tag}_{suffix} \\")
        lines += [f"    TALVEX_STATICS_{struct}({struct}) \\" for struct in with_statics if namespaces[struct] == namespace]
        lines.append("")
    lines.append("// All of them, at global scope, each in its namespace.")
    lines.append(f"#define TALVEX_STATICS_{tag}_ALL \\")
    for namespace in spaces:
        suffix = namespace.replace("::", "_")
        if namespace:
            lines.append(f"    namespace {namespace} {{ TALVEX_STATICS_{tag}_{suffix} }} \\")
        else:
            lines.append(f"    TALVEX_STATICS_{tag}_ \\")
    lines.append("")
    lines.append("// The value types' operators, for the same namespace.")
    lines.append(f"#define TALVEX_OPERATORS_{tag} \\")
    lines += [f"    {o} \\" for o in sorted(operators)]
    lines.append("")
    return "\n".join(lines) + "\n"


def main(argv):
    check = False
    if argv and argv[0] == "--check":
        check = True
        argv = argv[1:]
    if len(argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    if len(argv) < 3:
        print(__doc__, file=sys.stderr)
        return 2
    output, tag, sources = argv[0], argv[1], sorted(argv[2:])
    operators = set()
    for path in sources:
        if path.endswith(".h") and not path.endswith("Calls.h"):
            collect_operators(path, operators)
    namespaces = {}
    for path in sources:
        if path.endswith(".h") and not path.endswith("Calls.h"):
            collect_namespaces(namespaces, path)
    text = render(collect(sources), operators, namespaces, tag)
    if check:
        current = open(output, encoding="utf-8").read() if os.path.exists(output) else ""
        if current != text:
            print(f"{output} is out of date: run tools/gen-script-members.py", file=sys.stderr)
            return 1
        return 0
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
