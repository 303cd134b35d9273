#!/usr/bin/env python3
"""Writes the runtime registration of a script area's classes from their declarations.

Usage: gen-script-registration.py --image NAME [--namespace NS] --source-root DIR --out DIR FILE...

FILE... are the area's headers and sources. Every managed struct declared in them (one that
states TALVEX_OBJECT, TALVEX_VALUE_TYPE, TALVEX_PLAIN_VALUE_TYPE or TALVEX_INTERFACE) gets its
registration block, unless some file of the area has a hand-written block for it. A struct
declared in X.h is registered in X.cpp, one declared in a .cpp in that file; each such .cpp
includes "<X>.talvex.h" (written into --out) at namespace scope, or several times where hand-written
blocks sit between generated ones in the registration order: TALVEX_REGISTERS(Name, ...) before an
include names, in order, what that include registers, and the one include without it the rest. An enum declared with
TALVEX_DECLARE_ENUM(Type[, "Managed+Name"]) is registered the same way (a managed name
"Namespace.Name" gives its namespace too), or in the .cpp whose TALVEX_REGISTERS names it. A struct declared in a
header without a .cpp of its name is registered in the one .cpp that defines its members, an enum
there with the class declared next after it.

What a declaration says:
  - fields in declaration order, each with the managed access of its section; methods that are
    public in C++ in declaration order (static members as static methods, `ctor` as the
    constructor, a static `cctor` as the static constructor), TALVEX_EVENT(field) as add_/remove_;
  - section labels (each expands to `public:`): TALVEX_PUBLIC:, TALVEX_PRIVATE:, TALVEX_PROTECTED:
    set the managed access of what follows; TALVEX_UNLISTED: leaves the methods that follow
    unregistered (so does a C++ private: or protected: section); plain public: is TALVEX_PUBLIC:;
  - prefixes of one member (expanding to nothing): TALVEX_NONSERIALIZED ([NonSerialized]),
    TALVEX_READONLY (readonly), TALVEX_VIRTUAL / TALVEX_OVERRIDE (virtual), TALVEX_AS(name) (the
    managed name, when it is not the C++ one), TALVEX_GET (registered as get_<name>),
    TALVEX_ATTRIBUTE(Type, arguments...) (a custom attribute), TALVEX_SERIALIZE_FIELD ([SerializeField]);
  - in the body: TALVEX_ABSTRACT(name, Signature); TALVEX_MORE; where a hand-written remainder is
    registered (TALVEX_MORE_OF(Class) { ... } defines it in the .cpp; TALVEX_MORE_AT(n) and
    TALVEX_MORE_AT_OF(Class, n) a further one), TALVEX_IMPLEMENTS_OF(I...),
    TALVEX_NAMESPACE("ns") and TALVEX_NAMED("Outer+Inner") when the defaults (the area's
    namespace, or the C++ one with "." for "::"; the struct's name) do not fit, TALVEX_ABSTRACT_CLASS,
    TALVEX_SEALED, TALVEX_SERIALIZABLE and TALVEX_NOT_PUBLIC for flags other than public,
    TALVEX_IMAGE(image) for another image than the area's, TALVEX_CLASS_ATTRIBUTE_OF(Type, arguments...),
    TALVEX_REGISTERED_IN(file) for a class registered in another .cpp than the one the rule above
    finds, TALVEX_STATICS(Struct) for statics not named <Class>Statics or listed before some of
    the instance fields (where it stands);
  - a plain struct named <Class>Statics holds the class's static fields (its own sections say
    their access; they are listed after the instance fields).
A declaration the generator cannot read is an error naming its file and line.
"""
import argparse
import os
import re
import sys

MANAGED_MARKERS = {"TALVEX_OBJECT": "class", "TALVEX_VALUE_TYPE": "value", "TALVEX_PLAIN_VALUE_TYPE": "value",
                   "TALVEX_INTERFACE": "interface"}
CLASS_MARKERS = {"TALVEX_IMPLEMENTS_OF", "TALVEX_CLASS_ATTRIBUTE_OF", "TALVEX_IMAGE", "TALVEX_REGISTERED_IN", "TALVEX_STATICS",
                 "TALVEX_NAMESPACE", "TALVEX_NAMED"}
# Class flags other than public alone: markers that add a flag, or take public away.
CLASS_FLAGS = {"TALVEX_ABSTRACT_CLASS": "kTalvexTypeAttrAbstract", "TALVEX_SEALED": "kTalvexTypeAttrSealed",
               "TALVEX_SERIALIZABLE": "kTalvexTypeAttrSerializable", "TALVEX_NOT_PUBLIC": None}
PREFIXES = {"TALVEX_NONSERIALIZED", "TALVEX_READONLY", "TALVEX_VIRTUAL", "TALVEX_OVERRIDE", "TALVEX_GET", "TALVEX_SERIALIZE_FIELD"}
PREFIXES_WITH_ARGUMENTS = {"TALVEX_AS", "TALVEX_ATTRIBUTE"}
# label: (whether the methods that follow are registered, the managed access it sets or None)
LABELS = {"public": (True, "public"), "private": (False, None), "protected": (False, None),
          "TALVEX_PUBLIC": (True, "public"), "TALVEX_PRIVATE": (True, "private"),
          "TALVEX_PROTECTED": (True, "family"), "TALVEX_UNLISTED": (False, None)}
FIELD_ACCESS = {"public": "kTalvexFieldPublic", "private": "kTalvexFieldPrivate", "family": "kTalvexFieldFamily"}
METHOD_ACCESS = {"public": "kTalvexMethodPublic", "private": "kTalvexMethodPrivate", "family": "kTalvexMethodFamily"}
HAND_WRITTEN = re.compile(r"^\s*TALVEX_(?:SCRIPT_CLASS|PUBLIC_CLASS|CLASS|VALUE_TYPE_CLASS|INTERFACE_CLASS|ENUM_CLASS)\(\s*(?:[\w:]*::)?(\w+)\s*,", re.M)


class GenError(Exception):
    pass


def past_literal(text, i, end=None):
    """The index just past the string or character literal that opens at i."""
    end = len(text) if end is None else end
    j = i + 1
    while j < end and text[j] != text[i]:
        j += 2 if text[j] == "\\" else 1
    return j + 1


def past_semicolon(text, j, end):
    """j, or just past a semicolon that follows it after white space."""
    k = j
    while k < end and text[k].isspace():
        k += 1
    return k + 1 if k < end and text[k] == ";" else j


def strip_comments(text):
    """The text with comments blanked (newlines kept, so offsets and lines stay)."""
    out = []
    i, n = 0, len(text)
    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(c if c == "\n" else " " for c in text[i:j]))
            i = j
        elif text[i] in "\"'":
            j = past_literal(text, i, n)
            out.append(text[i:j])
            i = j
        else:
            out.append(text[i])
            i += 1
    return "".join(out)


def matching(text, i, open_char, close_char):
    """The index just past the bracket closing the one at i."""
    depth = 0
    n = len(text)
    while i < n:
        c = text[i]
        if c in "\"'":
            i = past_literal(text, i, n)
            continue
        if c == open_char:
            depth += 1
        elif c == close_char:
            depth -= 1
            if depth == 0:
                return i + 1
        i += 1
    return -1


def split_top(text, sep=","):
    """Splits on sep outside brackets (angle brackets counted too)."""
    parts, depth, start = [], 0, 0
    i = 0
    while i < len(text):
        c = text[i]
        if c in "\"'":
            i = past_literal(text, i)
            continue
        if c in "([{<":
            depth += 1
        elif c in ")]}>":
            depth -= 1
        elif c == sep and depth == 0:
            parts.append(text[start:i])
            start = i + 1
        i += 1
    parts.append(text[start:])
    return [p.strip() for p in parts]


class Member:
    def __init__(self, kind, line, start, end):
        self.kind = kind          # field, method, event, abstract, more, label, marker, other
        self.line = line
        self.start = start        # offset of the statement (its prefixes included)
        self.end = end
        self.name = None
        self.names = []           # a field statement's declarators
        self.static = False
        self.prefixes = []        # (marker, arguments or None)
        self.label = None
        self.args = None
        self.text = ""


class Struct:
    def __init__(self, path, line, name, base, namespace, body_start, body_end, head_start):
        self.path = path
        self.line = line
        self.name = name
        self.base = base
        self.namespace = namespace
        self.body_start = body_start
        self.body_end = body_end
        self.head_start = head_start
        self.members = []
        self.kind = None
        self.statics = None


class Enum:
    def __init__(self, path, line, name, namespace, managed):
        self.path = path
        self.line = line
        self.name = name
        self.namespace = namespace
        self.managed = managed


def line_of(text, offset):
    return text.count("\n", 0, offset) + 1


IDENT = re.compile(r"[A-Za-z_]\w*")


def parse_members(path, text, clean, body_start, body_end):
    """The statements of a struct body, in order."""
    members = []
    i = body_start
    while True:
        # Skip white space.
        while i < body_end and clean[i].isspace():
            i += 1
        if i >= body_end:
            break
        start = i
        prefixes = []
        # Prefix markers and labels.
        while True:
            m = IDENT.match(clean, i)
            if not m:
                break
            word = m.group(0)
            after = m.end()
            rest = clean[after:body_end].lstrip()
            if word in LABELS and rest.startswith(":") and not rest.startswith("::"):
                break
            if word in PREFIXES:
                prefixes.append((word, None))
                i = after
            elif word in PREFIXES_WITH_ARGUMENTS:
                j = after
                while j < body_end and clean[j].isspace():
                    j += 1
                if j >= body_end or clean[j] != "(":
                    raise GenError("%s:%d: %s takes its arguments in parentheses" % (path, line_of(text, i), word))
                close = matching(clean, j, "(", ")")
                prefixes.append((word, clean[j + 1:close - 1].strip()))
                i = close
            else:
                break
            while i < body_end and clean[i].isspace():
                i += 1
        if i >= body_end:
            raise GenError("%s:%d: %s is not followed by a member" % (path, line_of(text, start), prefixes[-1][0]))
        m = IDENT.match(clean, i)
        # A label.
        if m and m.group(0) in LABELS:
            after = clean[m.end():body_end].lstrip()
            if after.startswith(":") and not after.startswith("::"):
                if prefixes:
                    raise GenError("%s:%d: a prefix before a section label" % (path, line_of(text, start)))
                member = Member("label", line_of(text, i), start, clean.index(":", m.end()) + 1)
                member.label = m.group(0)
                members.append(member)
                i = member.end
                continue
        if m and re.fullmatch(r"TALVEX_[A-Z_]+", m.group(0)) and clean[m.end():body_end].lstrip().startswith(":") \
                and not clean[m.end():body_end].lstrip().startswith("::"):
            raise GenError("%s:%d: unknown section label %s" % (path, line_of(text, i), m.group(0)))
        # A macro statement (an all-capital name with arguments, maybe without a semicolon).
        if m and re.fullmatch(r"[A-Z][A-Z0-9_]+", m.group(0)) and (m.group(0).startswith("TALVEX_") or clean[m.end():body_end].lstrip()[:1] in ("(", ";")):
            word = m.group(0)
            j = m.end()
            while j < body_end and clean[j].isspace():
                j += 1
            args = None
            if j < body_end and clean[j] == "(":
                close = matching(clean, j, "(", ")")
                args = clean[j + 1:close - 1].strip()
                j = close
            j = past_semicolon(clean, j, body_end)
            member = Member("macro", line_of(text, i), start, j)
            member.name = word
            member.args = args
            member.prefixes = prefixes
            if word in MANAGED_MARKERS:
                member.kind = "marker"
            elif word == "TALVEX_EVENT":
                member.kind = "event"
            elif word == "TALVEX_ABSTRACT":
                member.kind = "abstract"
            elif word in ("TALVEX_MORE", "TALVEX_MORE_AT"):
                member.kind = "more"
            elif word in CLASS_MARKERS or word in CLASS_FLAGS:
                member.kind = "classinfo"
            if member.kind in ("macro", "marker", "classinfo") and prefixes:
                raise GenError("%s:%d: a prefix before %s" % (path, line_of(text, start), word))
            members.append(member)
            i = j
            continue
        # A declaration: up to its semicolon at depth 0, or a function body.
        j = i
        depth = 0
        body = None
        while j < body_end:
            c = clean[j]
            if c in "\"'":
                j = past_literal(clean, j, body_end)
                continue
            if c in "([":
                depth += 1
            elif c in ")]":
                depth -= 1
            elif c == "{" and depth == 0:
                close = matching(clean, j, "{", "}")
                body = (j, close)
                j = past_semicolon(clean, close, body_end)
                break
            elif c == ";" and depth == 0:
                j += 1
                break
            j += 1
        else:
            raise GenError("%s:%d: a declaration without its end" % (path, line_of(text, i)))
        decl = clean[i:body[0] if body else j - 1].strip()
        member = Member("other", line_of(text, i), start, j)
        member.prefixes = prefixes
        member.text = decl
        classify(path, text, member, decl, i)
        members.append(member)
        i = j
    return members


SKIP_FIRST = {"using", "typedef", "friend", "static_assert", "enum", "struct", "class", "union", "template"}


def classify(path, text, member, decl, offset):
    words = IDENT.findall(decl)
    if not words:
        raise GenError("%s:%d: cannot read the declaration '%s'" % (path, line_of(text, offset), decl))
    if words[0] in SKIP_FIRST:
        if member.prefixes:
            raise GenError("%s:%d: a prefix before '%s'" % (path, line_of(text, offset), words[0]))
        return
    if "operator" in words:
        return
    # A function: a parenthesis at depth 0 after a name (the declarator's own).
    paren = -1
    depth = 0
    for k, c in enumerate(decl):
        if c == "<":
            depth += 1
        elif c == ">":
            depth -= 1
        elif c == "(" and depth == 0:
            paren = k
            break
        elif c == "=" and depth == 0:
            break
    head = decl if paren < 0 else decl[:paren]
    member.static = re.search(r"\bstatic\b", head) is not None
    if paren >= 0:
        m = re.search(r"([A-Za-z_]\w*)\s*$", head)
        if not m or m.group(1) in ("decltype", "alignas", "sizeof"):
            raise GenError("%s:%d: cannot read the function '%s'" % (path, line_of(text, offset), decl))
        member.kind = "method"
        member.name = m.group(1)
        return
    # Data members: type name, name2, ...
    if member.static or re.search(r"\b(constexpr|inline)\b", head):
        if member.prefixes:
            raise GenError("%s:%d: a prefix before a static data member (static fields live in the Statics struct)" % (path, line_of(text, offset)))
        return
    parts = split_top(decl)
    names = []
    for index, part in enumerate(parts):
        part = re.sub(r"\[[^\]]*\]\s*$", "", part.split("=")[0]).strip()
        m = re.search(r"([A-Za-z_]\w*)\s*$", part)
        if not m or (index == 0 and m.start() == 0):
            raise GenError("%s:%d: cannot read the field '%s'" % (path, line_of(text, offset), decl))
        names.append(m.group(1))
    member.kind = "field"
    member.names = names


def namespace_at(clean, offset, namespaces):
    stack = [ns for (start, end, ns) in namespaces if start <= offset < end]
    return "::".join(n for n in stack if n)


def parse_file(path, text):
    clean = strip_comments(text)
    # Namespaces: (body start, body end, name).
    namespaces = []
    for m in re.finditer(r"\bnamespace\s*([\w:]*)\s*\{", clean):
        close = matching(clean, m.end() - 1, "{", "}")
        namespaces.append((m.end(), close, m.group(1) if m.group(1) else ""))
    anonymous = [(s, e) for (s, e, n) in namespaces if n == ""]
    structs = []
    for m in re.finditer(r"(?<![\w>])struct\s+(\w+)\s*(?:final\s*)?(?::\s*(?:public\s+)?([\w:<>, *]+?))?\s*\{", clean):
        start = m.start()
        # Not a template, not nested in another struct or a function.
        before = clean[max(0, start - 200):start]
        if re.search(r"template\s*<[^;{}]*>\s*$", before):
            continue
        # Braces open at the struct's place, other than namespaces', mean it is nested.
        opens = [n for n in namespaces if n[0] <= start < n[1]]
        if clean.count("{", 0, start) - clean.count("}", 0, start) != len(opens):
            continue
        body_start = m.end()
        body_end = matching(clean, m.end() - 1, "{", "}") - 1
        ns = namespace_at(clean, start, namespaces)
        s = Struct(path, line_of(text, start), m.group(1), (m.group(2) or "").strip(), ns, body_start, body_end, start)
        s.anonymous = any(a <= start < b for (a, b) in anonymous)
        s.text = text
        s.clean = clean
        structs.append(s)
    enums = []
    for m in re.finditer(r"\bTALVEX_DECLARE_ENUM\s*\(([^)]*)\)", clean):
        args = split_top(m.group(1))
        managed = args[1].strip('"') if len(args) > 1 else args[0]
        enums.append(Enum(path, line_of(text, m.start()), args[0], namespace_at(clean, m.start(), namespaces), managed))
        enums[-1].offset = m.start()
    return structs, enums, clean


def field_flags(access, prefixes):
    flags = [FIELD_ACCESS[access]]
    for word, _ in prefixes:
        if word == "TALVEX_NONSERIALIZED":
            flags.append("kTalvexFieldNotSerialized")
        elif word == "TALVEX_READONLY":
            flags.append("kTalvexFieldInitOnly")
    return " | ".join(flags)


def check_prefixes(s, member, allowed):
    for word, _ in member.prefixes:
        if word not in allowed:
            raise GenError("%s:%d: %s does not apply to this member" % (s.path, member.line, word))


def attributes(member, macro):
    out = []
    for word, args in member.prefixes:
        if word == "TALVEX_ATTRIBUTE":
            out.append("    %s(%s);" % (macro, args))
        elif word == "TALVEX_SERIALIZE_FIELD":
            out.append("    %s(KyrelEngine::SerializeField);" % macro)
    return out


def managed_name(member, default):
    for word, args in member.prefixes:
        if word == "TALVEX_AS":
            return args.strip().strip('"')
    for word, _ in member.prefixes:
        if word == "TALVEX_GET":
            return "get_" + default
    return default


def bind_lines(s, statics):
    """The statements of the class's bind block."""
    lines = []
    listed, access = True, "public"
    methods_seen = {}
    fields_done = False

    emitted = []

    def emit_statics():
        if statics is None or emitted:
            return
        emitted.append(True)
        lines.append("    TALVEX_STATIC_FIELDS(%s);" % statics.name)
        st_listed, st_access = True, "public"
        for member in statics.members:
            if member.kind == "label":
                st_listed, st_access = LABELS[member.label]
                st_access = st_access or "public"
            elif member.kind == "field":
                check_prefixes(statics, member, {"TALVEX_NONSERIALIZED", "TALVEX_READONLY", "TALVEX_AS", "TALVEX_ATTRIBUTE", "TALVEX_SERIALIZE_FIELD"})
                for name in member.names:
                    lines.append("    b.StaticField(\"%s\", TalvexTypeRefOf<decltype(%s::%s)>(), TALVEX_OFFSETOF(%s, %s), %s | kTalvexFieldStatic);"
                                 % (managed_name(member, name), statics.name, name, statics.name, name, field_flags(st_access, member.prefixes)))
                    lines.extend(attributes(member, "TALVEX_FIELD_ATTRIBUTE"))
            elif member.kind in ("method", "other", "macro"):
                continue
            else:
                raise GenError("%s:%d: a statics struct holds fields only" % (statics.path, member.line))

    for member in s.members:
        if member.kind == "classinfo" and member.name == "TALVEX_STATICS":
            emit_statics()      # where the marker stands among the fields
            continue
        if member.kind == "label":
            listed, label_access = LABELS[member.label]
            if label_access:
                access = label_access
            continue
        if member.kind in ("method", "event", "abstract", "more") and not fields_done:
            emit_statics()
            fields_done = True
        if member.kind == "field":
            if fields_done:
                raise GenError("%s:%d: a field after the methods: fields come first" % (s.path, member.line))
            if not listed:
                raise GenError("%s:%d: a field in an unlisted section (every field of a managed struct is registered)" % (s.path, member.line))
            check_prefixes(s, member, {"TALVEX_NONSERIALIZED", "TALVEX_READONLY", "TALVEX_AS", "TALVEX_ATTRIBUTE", "TALVEX_SERIALIZE_FIELD"})
            if len(member.names) > 1 and any(w in ("TALVEX_AS",) for w, _ in member.prefixes):
                raise GenError("%s:%d: TALVEX_AS on a declaration of several fields" % (s.path, member.line))
            for name in member.names:
                lines.append("    TALVEX_FIELD_NAMED(\"%s\", %s, %s);" % (managed_name(member, name), name, field_flags(access, member.prefixes)))
                lines.extend(attributes(member, "TALVEX_FIELD_ATTRIBUTE"))
        elif member.kind == "method":
            if not listed:
                if member.prefixes:
                    raise GenError("%s:%d: a prefix on an unlisted method" % (s.path, member.line))
                continue
            check_prefixes(s, member, {"TALVEX_VIRTUAL", "TALVEX_OVERRIDE", "TALVEX_AS", "TALVEX_GET", "TALVEX_ATTRIBUTE"})
            if member.name in methods_seen:
                raise GenError("%s:%d: '%s' is overloaded (first at line %d): register the others in the class's TALVEX_MORE"
                               % (s.path, member.line, member.name, methods_seen[member.name]))
            methods_seen[member.name] = member.line
            virtual = any(w in ("TALVEX_VIRTUAL", "TALVEX_OVERRIDE") for w, _ in member.prefixes)
            if member.name == "ctor" and not member.static:
                lines.append("    TALVEX_METHOD_AS(\".ctor\", kTalvexMethodPublic, ctor)")
            elif member.name == "cctor" and member.static:
                lines.append("    TALVEX_STATIC_METHOD_AS(\".cctor\", kTalvexMethodPrivate, cctor)")
            else:
                flags = METHOD_ACCESS[access]
                if virtual:
                    if member.static:
                        raise GenError("%s:%d: a static method cannot be virtual" % (s.path, member.line))
                    flags += " | kTalvexMethodVirtual"
                macro = "TALVEX_STATIC_METHOD_AS" if member.static else "TALVEX_METHOD_AS"
                lines.append("    %s(\"%s\", %s, %s)" % (macro, managed_name(member, member.name), flags, member.name))
            lines.extend(attributes(member, "TALVEX_METHOD_ATTRIBUTE"))
        elif member.kind == "event":
            check_prefixes(s, member, set())
            if not listed:
                continue
            field = member.args
            for verb in ("add_", "remove_"):
                lines.append("    TALVEX_METHOD_AS(\"%s%s\", %s, %s%s)" % (verb, field, METHOD_ACCESS[access], verb, field))
        elif member.kind == "abstract":
            check_prefixes(s, member, {"TALVEX_ATTRIBUTE"})
            args = split_top(member.args or "")
            if len(args) != 2:
                raise GenError("%s:%d: TALVEX_ABSTRACT(name, Signature)" % (s.path, member.line))
            lines.append("    TALVEX_ABSTRACT_METHOD(\"%s\", %s, %s);" % (args[0].strip('"'), args[1], METHOD_ACCESS[access]))
            lines.extend(attributes(member, "TALVEX_METHOD_ATTRIBUTE"))
        elif member.kind == "more":
            if member.name == "TALVEX_MORE_AT" and not re.fullmatch(r"\d+", member.args or ""):
                raise GenError("%s:%d: TALVEX_MORE_AT(n) takes a number" % (s.path, member.line))
            lines.append("    TalvexSelf::TalvexMore%s(b);" % (member.args if member.name == "TALVEX_MORE_AT" else ""))
        elif member.kind == "other" and member.prefixes:
            raise GenError("%s:%d: a prefix before a declaration that is not registered" % (s.path, member.line))
    if not fields_done:
        emit_statics()
    return lines


def class_marker(s, name):
    """The arguments of the struct's marker `name`, or None."""
    found = [m for m in s.members if m.kind == "classinfo" and m.name == name]
    if len(found) > 1:
        raise GenError("%s:%d: %s given twice" % (s.path, found[1].line, name))
    return found[0].args if found else None


def default_namespace(s, area_namespace):
    return area_namespace if area_namespace is not None else s.namespace.replace("::", ".")


def class_info(s, image, area_namespace):
    namespace = class_marker(s, "TALVEX_NAMESPACE")
    namespace = namespace.strip('"') if namespace is not None else default_namespace(s, area_namespace)
    image = class_marker(s, "TALVEX_IMAGE") or image_expr(image)
    name = (class_marker(s, "TALVEX_NAMED") or s.name).strip('"')
    flags = ["kTalvexTypeAttrPublic"]
    for member in s.members:
        if member.kind == "classinfo" and member.name in CLASS_FLAGS:
            if member.name == "TALVEX_NOT_PUBLIC":
                flags.remove("kTalvexTypeAttrPublic")
            else:
                flags.append(CLASS_FLAGS[member.name])
    flags = " | ".join(flags) or "0"
    interfaces, attrs = [], []
    for member in s.members:
        if member.kind != "classinfo":
            continue
        args = split_top(member.args or "")
        if member.name == "TALVEX_IMPLEMENTS_OF":
            interfaces.extend(args)
        elif member.name == "TALVEX_CLASS_ATTRIBUTE_OF":
            attrs.append(member.args)
    return image, namespace, name, flags, interfaces, attrs


def generate_struct(s, image, statics, area_namespace=None):
    kinds = [m for m in s.members if m.kind == "marker"]
    if len(kinds) != 1:
        raise GenError("%s:%d: %s states its managed kind more than once" % (s.path, s.line, s.name))
    kind = MANAGED_MARKERS[kinds[0].name]
    image, namespace, name, flags, interfaces, attrs = class_info(s, image, area_namespace)
    lines = ["// %s (%s:%d)" % (s.name, os.path.basename(s.path), s.line)]
    if kind == "class":
        if not s.base:
            raise GenError("%s:%d: %s names no managed base" % (s.path, s.line, s.name))
        lines.append("TALVEX_CLASS(%s, %s, %s, \"%s\", \"%s\", %s)" % (s.name, s.base, image, namespace, name, flags))
    elif kind == "value":
        lines.append("TALVEX_VALUE_TYPE_CLASS(%s, %s, \"%s\", \"%s\", %s)" % (s.name, image, namespace, name, flags))
    else:
        lines.append("TALVEX_INTERFACE_CLASS(%s, %s, \"%s\", \"%s\", %s)" % (s.name, image, namespace, name, flags))
    lines.append("{")
    for interface in interfaces:
        lines.append("    TALVEX_IMPLEMENTS(%s);" % interface)
    for attr in attrs:
        lines.append("    TALVEX_CLASS_ATTRIBUTE(%s);" % attr)
    lines.extend(bind_lines(s, statics))
    lines.append("}")
    return lines


def image_expr(image):
    """The image as C++ spells it: a macro's name as it is, else a string."""
    return image if re.fullmatch(r"[A-Z][A-Z0-9_]*", image) else '"%s"' % image


def wrap_namespace(namespace, lines):
    if not namespace:
        return lines
    return ["namespace %s {" % namespace] + lines + ["} // namespace %s" % namespace]


def owner_of(s, sources, texts):
    """The .cpp that registers the struct: TALVEX_REGISTERED_IN's, else the one it is declared in,
    else its header's namesake, else the one source that defines its members."""
    registered_in = class_marker(s, "TALVEX_REGISTERED_IN")
    if registered_in:
        owner = os.path.join(os.path.dirname(s.path), registered_in + ".cpp")
        if owner not in sources:
            raise GenError("%s:%d: TALVEX_REGISTERED_IN(%s): no such source in the area" % (s.path, s.line, registered_in))
        return owner
    if s.path.endswith(".cpp"):
        return s.path
    if s.path[:-2] + ".cpp" in sources:
        return s.path[:-2] + ".cpp"
    pattern = re.compile(r"\b%s::~?\w+\s*\(" % re.escape(s.name))
    defining = [src for src in sources if pattern.search(strip_comments(texts[src]))]
    if len(defining) != 1:
        raise GenError("%s:%d: %s is declared in a header without a .cpp of its name, and %s its members: "
                       "TALVEX_REGISTERED_IN(<file>) names the .cpp that registers it"
                       % (s.path, s.line, s.name, "no source defines" if not defining else "several sources define"))
    return defining[0]


def enum_owner(e, managed, sources, texts):
    """The .cpp that registers an enum: the one it is declared in, else its header's namesake, else
    the one that registers the class declared next after it in its header (whose nested type it is)."""
    if e.path.endswith(".cpp"):
        return e.path
    if e.path[:-2] + ".cpp" in sources:
        return e.path[:-2] + ".cpp"
    following = [s for s in managed if s.path == e.path and s.head_start > e.offset]
    if not following:
        raise GenError("%s:%d: the enum %s is declared in a header without a .cpp of its name, after its last class"
                       % (e.path, e.line, e.name))
    return owner_of(min(following, key=lambda s: s.head_start), sources, texts)


def split_parts(source, text, blocks):
    """The blocks each include of the source's generated header registers, in order. Unless
    TALVEX_REGISTERS(...) before an include names its blocks, that include takes the rest in
    declaration order: a header's classes before the .cpp's own (the order the runtime lists
    them in)."""
    stem = os.path.splitext(os.path.basename(source))[0]
    clean = strip_comments(text)
    events = []
    for m in re.finditer(r'^[ \t]*#[ \t]*include[ \t]*"%s\.talvex\.h"' % re.escape(stem), clean, re.M):
        events.append((m.start(), None))
    for m in re.finditer(r"\bTALVEX_REGISTERS\s*\(", clean):
        close = matching(clean, m.end() - 1, "(", ")")
        events.append((m.start(), [n for n in split_top(clean[m.end():close - 1]) if n]))
    events.sort(key=lambda event: event[0])
    lists, pending = [], None
    for offset, names in events:
        if names is not None:
            if pending is not None:
                raise GenError("%s:%d: TALVEX_REGISTERS without an include of \"%s.talvex.h\" after it" % (source, line_of(text, pending[0]), stem))
            pending = (offset, names)
        else:
            lists.append(pending)
            pending = None
    if pending is not None:
        raise GenError("%s:%d: TALVEX_REGISTERS without an include of \"%s.talvex.h\" after it" % (source, line_of(text, pending[0]), stem))
    ordered = [entry[2:] for entry in sorted(blocks, key=lambda entry: (not entry[0], entry[1]))]
    if len(lists) <= 1 and all(listed is None for listed in lists):
        return [[block for block, _ in ordered]]
    by_name = {name: block for block, name in ordered}
    taken = set()
    for listed in lists:
        for name in listed[1] if listed else []:
            if name not in by_name:
                raise GenError("%s:%d: TALVEX_REGISTERS names %s, which this file does not register from its declarations" % (source, line_of(text, listed[0]), name))
            if name in taken:
                raise GenError("%s:%d: TALVEX_REGISTERS names %s a second time" % (source, line_of(text, listed[0]), name))
            taken.add(name)
    rest = [block for block, name in ordered if name not in taken]
    if sum(1 for listed in lists if listed is None) > 1:
        raise GenError("%s:1: \"%s.talvex.h\" is included more than once without TALVEX_REGISTERS before it" % (source, stem))
    if rest and all(listed is not None for listed in lists):
        left = [name for _, name in ordered if name not in taken]
        raise GenError("%s:%d: TALVEX_REGISTERS leaves %s unregistered: list it, or include \"%s.talvex.h\" once without a list"
                       % (source, line_of(text, lists[-1][0]), ", ".join(left), stem))
    return [rest if listed is None else [by_name[name] for name in listed[1]] for listed in lists]


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--image", required=True)
    parser.add_argument("--namespace", help="the managed namespace of every class (default: its C++ namespace)")
    parser.add_argument("--source-root", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args(argv)
    files = sorted(os.path.abspath(f) for f in args.files)
    sources = [f for f in files if f.endswith(".cpp")]
    texts = {}
    structs, enums, hand = [], [], set()
    try:
        for path in files:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            texts[path] = text
            found, found_enums, clean = parse_file(path, text)
            structs.extend(found)
            enums.extend(found_enums)
            hand.update(HAND_WRITTEN.findall(clean))
        by_name = {}
        managed = []
        for s in structs:
            s.members = parse_members(s.path, s.text, s.clean, s.body_start, s.body_end)
            by_name.setdefault(s.name, s)
            if any(m.kind == "marker" for m in s.members):
                managed.append(s)
        owners = {}
        for s in managed:
            if s.name in hand or s.anonymous:
                continue
            owner = owner_of(s, sources, texts)
            statics_name = class_marker(s, "TALVEX_STATICS") or s.name + "Statics"
            statics = by_name.get(statics_name)
            if class_marker(s, "TALVEX_STATICS") and statics is None:
                raise GenError("%s:%d: no struct %s for the statics of %s" % (s.path, s.line, statics_name, s.name))
            owners.setdefault(owner, []).append((s.path != owner, s.head_start, wrap_namespace(s.namespace, generate_struct(s, args.image, statics, args.namespace)), s.name))
        # An enum that a source's TALVEX_REGISTERS names is registered there.
        claimed = {}
        for source in sources:
            clean = strip_comments(texts[source])
            for m in re.finditer(r"\bTALVEX_REGISTERS\s*\(", clean):
                for name in split_top(clean[m.end():matching(clean, m.end() - 1, "(", ")") - 1]):
                    claimed.setdefault(name, source)
        for e in enums:
            if e.name in hand:
                continue
            owner = claimed.get(e.name) or enum_owner(e, managed, sources, texts)
            # "Namespace.Name" when the managed namespace is not the default one.
            namespace, _, name = e.managed.rpartition(".")
            if not _:
                namespace = args.namespace if args.namespace is not None else e.namespace.replace("::", ".")
            owners.setdefault(owner, []).append((e.path != owner, e.offset, wrap_namespace(
                e.namespace, ["TALVEX_ENUM_CLASS(%s, %s, \"%s\", \"%s\")" % (e.name, image_expr(args.image), namespace, name)]), e.name))
        for owner, blocks in owners.items():
            stem = os.path.splitext(os.path.basename(owner))[0]
            if not re.search(r'^#include "%s\.talvex\.h"' % re.escape(stem), texts[owner], re.M):
                raise GenError("%s:1: registers classes but does not include \"%s.talvex.h\"" % (owner, stem))
        parts = {source: split_parts(source, texts[source], owners.get(source, [])) for source in sources}
    except GenError as error:
        print("gen-script-registration: error: %s" % error, file=sys.stderr)
        return 1
    os.makedirs(args.out, exist_ok=True)
    for source in sources:
        stem = os.path.splitext(os.path.basename(source))[0]
        rel = os.path.relpath(source, args.source_root)
        body = ["// Generated by tools/gen-script-registration.py from the declarations of %s's area; do not edit." % rel,
                "#include \"talvex/TalvexMemberForms.h\""]
        source_parts = parts[source]
        guard = "TALVEX_REGISTRATION_PART_" + re.sub(r"\W", "_", rel)
        for index, part in enumerate(source_parts):
            if len(source_parts) > 1:
                body.extend(["", "#%s !defined(%s_%d)" % ("if" if index == 0 else "elif", guard, index + 1),
                             "#define %s_%d" % (guard, index + 1)])
            for block in part:
                body.append("")
                body.extend(block)
        if len(source_parts) > 1:
            body.extend(["", "#endif"])
        out = os.path.join(args.out, stem + ".talvex.h")
        text = "\n".join(body) + "\n"
        old = None
        if os.path.exists(out):
            with open(out, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(out, "w", encoding="utf-8") as f:
                f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
