#!/usr/bin/env python3
"""tools/gen-script-registration.py on small fixture areas: what a declaration registers, in
order and with its flags, and the error (file and line) for what it cannot read.

    script-registration-check.py <source root>
"""
import os
import subprocess
import sys
import tempfile

ROOT = sys.argv[1]
TOOL = os.path.join(ROOT, "tools", "gen-script-registration.py")
failures = []


def run(files, extra=()):
    """Writes the fixture area, runs the generator; (exit code, stderr, {output name: text})."""
    with tempfile.TemporaryDirectory() as folder:
        paths = []
        for name, text in files.items():
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(folder, "out")
        done = subprocess.run([sys.executable, TOOL, "--image", "Assembly-CSharp", "--namespace=", "--source-root", folder,
                               "--out", out, *extra, *paths], capture_output=True, text=True)
        outputs = {}
        if os.path.isdir(out):
            for name in os.listdir(out):
                with open(os.path.join(out, name)) as f:
                    outputs[name] = f.read()
        return done.returncode, done.stderr.replace(folder + "/", ""), outputs


def check(condition, what):
    if not condition:
        failures.append(what)


def statements(text):
    return [line.strip() for line in text.splitlines() if line.startswith("    ")]


# What one script's declaration registers: fields in declaration order with their sections and
# prefixes, the statics after them, then the public methods in order (ctor public whatever its
# section, the unlisted and C++ private ones left out, an event's add_/remove_, the remainder's call).
HEADER = """#pragma once
struct ProbeStatics
{
TALVEX_PRIVATE:
    int32_t count;
};
struct Probe : KyrelEngine::TalvexBehaviour
{
    float speed;                       // public, serialized
    TALVEX_NONSERIALIZED bool moving;
TALVEX_PRIVATE:
    TALVEX_AS(m_Target) TALVEX_ATTRIBUTE(KyrelEngine::SerializeField) Probe* target;
    int32_t a, b;
    TalvexAction* done;

    void ctor();
    void Update();
TALVEX_UNLISTED:
    static ProbeStatics* Statics();
TALVEX_PUBLIC:
    TALVEX_VIRTUAL void Hit(int32_t damage);
    TALVEX_GET float weight() { return speed; }
    static int32_t Count();
    TALVEX_EVENT(done)
    TALVEX_MORE;
    TALVEX_OBJECT(Probe);

private:
    void Helper();
};
"""
code, err, out = run({"Probe.h": HEADER, "Probe.cpp": '#include "Probe.h"\n#include "Probe.talvex.h"\n'})
check(code == 0, "the fixture script is read: " + err)
check(statements(out.get("Probe.talvex.h", "")) == [
    'TALVEX_FIELD_NAMED("speed", speed, kTalvexFieldPublic);',
    'TALVEX_FIELD_NAMED("moving", moving, kTalvexFieldPublic | kTalvexFieldNotSerialized);',
    'TALVEX_FIELD_NAMED("m_Target", target, kTalvexFieldPrivate);',
    'TALVEX_FIELD_ATTRIBUTE(KyrelEngine::SerializeField);',
    'TALVEX_FIELD_NAMED("a", a, kTalvexFieldPrivate);',
    'TALVEX_FIELD_NAMED("b", b, kTalvexFieldPrivate);',
    'TALVEX_FIELD_NAMED("done", done, kTalvexFieldPrivate);',
    'TALVEX_STATIC_FIELDS(ProbeStatics);',
    'b.StaticField("count", TalvexTypeRefOf<decltype(ProbeStatics::count)>(), TALVEX_OFFSETOF(ProbeStatics, count), kTalvexFieldPrivate | kTalvexFieldStatic);',
    'TALVEX_METHOD_AS(".ctor", kTalvexMethodPublic, ctor)',
    'TALVEX_METHOD_AS("Update", kTalvexMethodPrivate, Update)',
    'TALVEX_METHOD_AS("Hit", kTalvexMethodPublic | kTalvexMethodVirtual, Hit)',
    'TALVEX_METHOD_AS("get_weight", kTalvexMethodPublic, weight)',
    'TALVEX_STATIC_METHOD_AS("Count", kTalvexMethodPublic, Count)',
    'TALVEX_METHOD_AS("add_done", kTalvexMethodPublic, add_done)',
    'TALVEX_METHOD_AS("remove_done", kTalvexMethodPublic, remove_done)',
    'TalvexSelf::TalvexMore(b);',
], "the fixture script's registration:\n" + out.get("Probe.talvex.h", ""))
check('TALVEX_CLASS(Probe, KyrelEngine::TalvexBehaviour, "Assembly-CSharp", "", "Probe", kTalvexTypeAttrPublic)'
      in out.get("Probe.talvex.h", ""), "the class line")

# A class with a block of its own is left to it; a header without a .cpp of its name registers
# in the one source that defines its members; class markers.
code, err, out = run({
    "Shared.h": "struct Hand : TalvexObject { int32_t x; TALVEX_OBJECT(Hand); };\n"
                "struct Odd : TalvexObject\n{\n    TALVEX_NAMED(\"Outer+Odd\");\n    TALVEX_SEALED;\n    TALVEX_NOT_PUBLIC;\n"
                "    void Go();\n    TALVEX_OBJECT(Odd);\n};\n",
    "Odd.cpp": '#include "Shared.h"\nvoid Odd::Go() {}\nTALVEX_CLASS(Hand, TalvexObject, "A", "", "Hand", 0) {}\n#include "Odd.talvex.h"\n',
})
check(code == 0, "the hand-written and the odd class: " + err)
check("TALVEX_CLASS(Hand" not in out.get("Odd.talvex.h", ""), "a hand-written class is not generated again")
check('TALVEX_CLASS(Odd, TalvexObject, "Assembly-CSharp", "", "Outer+Odd", kTalvexTypeAttrSealed)' in out.get("Odd.talvex.h", ""),
      "the odd class's name and flags:\n" + out.get("Odd.talvex.h", ""))

# A .cpp that includes its registration more than once, hand-written blocks between: each
# include registers what the TALVEX_REGISTERS before it lists, in that order, the unlisted one
# the rest; the parts are guarded so every include emits only its own. (An enum named
# "Namespace.Name" is registered in that namespace.)
PARTS_HEADER = ("#pragma once\nstruct First : TalvexObject { TALVEX_OBJECT(First); };\n"
                "struct Hand : TalvexObject { TALVEX_OBJECT(Hand); };\n"
                "TALVEX_DECLARE_ENUM(Mode, \"Outer.Last+Mode\");\nstruct Last : TalvexObject { TALVEX_OBJECT(Last); };\n")


def parts_source(before, between="", after=""):
    return ('#include "Parts.h"\n' + before + '#include "Parts.talvex.h"\n' + between +
            'TALVEX_CLASS(Hand, TalvexObject, "A", "", "Hand", 0) {}\n' + after)


code, err, out = run({"Parts.h": PARTS_HEADER,
                      "Parts.cpp": parts_source("TALVEX_REGISTERS(Mode, Last);\n", "", '#include "Parts.talvex.h"\n')})
text = out.get("Parts.talvex.h", "")
order = [line.split("(")[1].split(",")[0] for line in text.splitlines() if line.startswith(("TALVEX_CLASS(", "TALVEX_ENUM_CLASS("))]
guards = [line for line in text.splitlines() if line.startswith("#")]
check(code == 0 and order == ["Mode", "Last", "First"], "the parts' order: %s %s\n%s" % (order, err, text))
check('TALVEX_ENUM_CLASS(Mode, "Assembly-CSharp", "Outer", "Last+Mode")' in text, "an enum's own managed namespace:\n" + text)
check(guards[1:] == ["#if !defined(TALVEX_REGISTRATION_PART_Parts_cpp_1)", "#define TALVEX_REGISTRATION_PART_Parts_cpp_1",
                     "#elif !defined(TALVEX_REGISTRATION_PART_Parts_cpp_2)", "#define TALVEX_REGISTRATION_PART_Parts_cpp_2", "#endif"],
      "the parts' guards: %s" % guards)
code, err, out = run({"Parts.h": PARTS_HEADER, "Parts.cpp": parts_source("TALVEX_REGISTERS(Last, Mode, First);\n")})
text = out.get("Parts.talvex.h", "")
check(code == 0 and "#if" not in text and text.index("(Last,") < text.index("(Mode,") < text.index("(First,"),
      "one include, reordered, needs no guards: " + err + "\n" + text)

# An enum whose header names another .cpp is registered where TALVEX_REGISTERS names it.
code, err, out = run({"Colors.h": "#pragma once\nTALVEX_DECLARE_ENUM(Tint);\nstruct Colors : TalvexObject { TALVEX_OBJECT(Colors); };\n",
                      "Colors.cpp": '#include "Colors.h"\n#include "Colors.talvex.h"\n',
                      "Paint.cpp": '#include "Colors.h"\nTALVEX_REGISTERS(Tint);\n#include "Paint.talvex.h"\n'})
check(code == 0 and "TALVEX_ENUM_CLASS(Tint" in out.get("Paint.talvex.h", "") and "Tint" not in out.get("Colors.talvex.h", ""),
      "an enum claimed by another source: %s\n%s" % (err, out))

PART_ERRORS = [
    ("a name the file does not generate", "TALVEX_REGISTERS(Hand);\n", "", '#include "Parts.talvex.h"\n',
     "Parts.cpp:2: TALVEX_REGISTERS names Hand, which this file does not register from its declarations"),
    ("a name listed twice", "TALVEX_REGISTERS(Mode);\n", "", 'TALVEX_REGISTERS(Mode, Last, First);\n#include "Parts.talvex.h"\n',
     "Parts.cpp:5: TALVEX_REGISTERS names Mode a second time"),
    ("a list without its include", "", "", "TALVEX_REGISTERS(Mode);\n", "Parts.cpp:4: TALVEX_REGISTERS without an include"),
    ("two includes without a list", "", "", '#include "Parts.talvex.h"\n', "is included more than once without TALVEX_REGISTERS"),
    ("a class left out", "TALVEX_REGISTERS(Mode, Last);\n", "", "", "Parts.cpp:2: TALVEX_REGISTERS leaves First unregistered"),
]
for what, before, between, after, message in PART_ERRORS:
    code, err, out = run({"Parts.h": PARTS_HEADER, "Parts.cpp": parts_source(before, between, after)})
    check(code == 1 and message in err and not out, "%s: exit %d, %r" % (what, code, err))

# What the generator cannot read stops it, naming the file and line.
ERRORS = [
    ("a prefix with no member after it", "    int32_t x;\n    TALVEX_NONSERIALIZED\n", "Bad.h:5: a prefix before TALVEX_OBJECT"),
    ("an unknown section label", "    int32_t x;\nTALVEX_INTERNAL:\n    int32_t y;\n", "Bad.h:5: unknown section label TALVEX_INTERNAL"),
    ("a field after the methods", "    void Go();\n    int32_t late;\n", "Bad.h:5: a field after the methods"),
    ("an overloaded method", "    void Go();\n    void Go(int32_t n);\n", "Bad.h:5: 'Go' is overloaded (first at line 4)"),
    ("a field without a name", "    int32_t;\n", "Bad.h:4: cannot read the field"),
    ("a prefix on a method's field kind", "    TALVEX_VIRTUAL int32_t x;\n", "Bad.h:4: TALVEX_VIRTUAL does not apply to this member"),
    ("a field in an unlisted section", "TALVEX_UNLISTED:\n    int32_t x;\n", "Bad.h:5: a field in an unlisted section"),
]
for what, body, message in ERRORS:
    code, err, out = run({"Bad.h": "#pragma once\nstruct Bad : TalvexObject\n{\n" + body + "    TALVEX_OBJECT(Bad);\n};\n",
                          "Bad.cpp": '#include "Bad.talvex.h"\n'})
    check(code == 1 and message in err and not out, "%s: exit %d, %r" % (what, code, err))

code, err, out = run({"Lone.h": "struct Lone : TalvexObject { TALVEX_OBJECT(Lone); };\n", "Lone.cpp": "// no include\n"})
check(code == 1 and 'Lone.cpp:1: registers classes but does not include "Lone.talvex.h"' in err, "the missing include: " + err)

if failures:
    print("\n\n".join(failures))
    sys.exit(1)
print("script registration generator: all cases pass")
