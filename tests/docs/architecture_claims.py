#!/usr/bin/env python3
"""Checks the claims of docs/architecture.md that the source tree can answer.

  architecture_claims.py <source tree>

Each claim is a function below that answers the places that contradict the page:
  - every path the page names is there (a bare file name anywhere in the tree, or among the files
    the build generates);
  - the helper list of the tests names every file of tests/support/ and no other;
  - the test folders the page draws are those of tests/, and tests/core/ has a folder for each
    family of core/src/ but the recording core;
  - no test includes a file of another test folder, nor compiles one;
  - the core's families include the families their line of the page names and no other, each one
    lower in the page's order, and the runtime includes none;
  - every function of the test-control interface is defined in core/src/recording/;
  - the library reaches core memory through source/internal/CoreMemory.h alone;
  - a library source includes the public headers, the core's, the generated ones, those of
    source/internal/ by their path and those of its own folder, and nothing of another folder: so
    the call layer includes nothing of the value classes;
  - every family registers its operators through its register_<folder>_ops(), declared in
    runtime/operators.h and called once from runtime/ops_registry.cpp;
  - the page names no path of a machine (an absolute path, a home folder) nor one outside the
    source tree (one that climbs out with ../);
  - the paragraph of the call layer names every call helper of VeskarAPI.h (the classes and
    functions beside the class VeskarAPI) and every header of call shapes of source/classes/
    (*Calls.h), and does not say that they are "in one place";
  - the sentence on strings names every text form a string's data keeps (the atomic form fields of
    source/internal/VStringData.h: UTF-8, wide, UTF-16, local) and counts none ("up to <n>");
  - the layout's line of include/VeskarLib/ says "one per class" only where every class of
    registry/classes.tsv has its header there;
  - every function of the core beyond its interface (VCORE_EXTRA in veskarcore.h), which the
    library imports weakly, is named in the page's paragraph of the weak functions and in the
    departures of docs/classes.md, which say what the library does against a core without it.
Every contradiction is printed with the claim it breaks; the exit code is 1 when there is one.

  architecture_claims.py --self-test

plants a false claim of each kind in a small tree of its own and fails unless exactly that claim
reports it, and the sound tree passes.
"""
import glob
import os
import re
import sys
import tempfile

PAGE = "docs/architecture.md"
BACKTICKED = re.compile(r"`([^`\s]+)`")
QUOTED_INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
CORE_MEMORY_CALLS = re.compile(r"\bVX(?:Alloc|AllocMemCheck|Free|FreeMemCheck|FreeGeneral|FreeGeneralMemCheck)\s*\(")
SOURCE_SUFFIXES = (".h", ".cpp", ".inc")
# Where the page's short names live: the root, then the folders it names files in.
LOOKUP = ("", "core/src", "source", "include", "core/include", "include/VeskarLib", "core/include/veskarcore", "tests", "tests/support",
          "docs", "tools", "cmake")


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8") as f:
        return f.read()


def files_under(root, folder, suffixes=SOURCE_SUFFIXES):
    out = []
    for base, _dirs, names in os.walk(os.path.join(root, folder)):
        for name in sorted(names):
            if name.endswith(suffixes):
                out.append(os.path.relpath(os.path.join(base, name), root))
    return sorted(out)


def section(page, start, end=None):
    """The text of the page from the line that starts with `start` to the next that starts with `end`."""
    lines = page.splitlines()
    begin = next(i for i, line in enumerate(lines) if line.startswith(start))
    stop = len(lines)
    if end:
        stop = next((i for i in range(begin + 1, len(lines)) if lines[i].startswith(end)), len(lines))
    return "\n".join(lines[begin:stop])


def families(root):
    return sorted(d for d in os.listdir(os.path.join(root, "core/src")) if os.path.isdir(os.path.join(root, "core/src", d)))


def generated_names(root):
    """The file names the build generates: the outputs its CMake files name in a generated folder."""
    names = set()
    for path in ["CMakeLists.txt"] + files_under(root, "cmake", (".cmake",)) + files_under(root, "core", ("CMakeLists.txt",)):
        for out in re.findall(r"\$\{VESKAR_\w+_DIR\}/([\w/.-]+)", read(root, path)):
            names.add(os.path.basename(out))
    return names


def tree_names(root):
    """The file names of the source tree (not of a build or of git)."""
    names = set()
    for base, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith((".git", "build"))]
        names.update(files)
    return names


def paths_exist(root, page):
    known = generated_names(root) | tree_names(root)
    faults = []
    for word in sorted(set(BACKTICKED.findall(page))):
        word = word.rstrip(",.;:)")
        if "<" in word or "..." in word or word.startswith(("/", "build/", "share/", "$", "http")):
            continue
        if not (word.endswith((".h", ".cpp", ".py", ".tsv", ".md", ".cmake", ".in")) or word.endswith("/")):
            continue
        if any(glob.glob(os.path.join(root, base, word)) for base in LOOKUP):
            continue
        if "/" not in word and word in known:
            continue
        faults.append("the page names `%s`, which is not there" % word)
    return faults


def helper_list(root, page):
    text = section(page, "A source includes a helper as", "Tests are added")
    named = {w for w in BACKTICKED.findall(text) if w.endswith((".h", ".cpp", ".py")) and "/" not in w}
    present = {n for n in os.listdir(os.path.join(root, "tests/support")) if not n.startswith(".")}
    return (["tests/support/%s is missing from the helper list" % n for n in sorted(present - named)] +
            ["the helper list names %s, which tests/support/ does not hold" % n for n in sorted(named - present)])


def test_folders(root, page):
    block = section(page, "One folder of `tests/` a layer", "A source includes a helper as")
    drawn = set(re.findall(r"^tests/([\w]+)/", block, re.M))
    present = {d for d in os.listdir(os.path.join(root, "tests")) if os.path.isdir(os.path.join(root, "tests", d))}
    faults = ["tests/%s/ is not drawn on the page" % d for d in sorted(present - drawn)]
    faults += ["the page draws tests/%s/, which is not there" % d for d in sorted(drawn - present)]
    want = set(families(root)) - {"recording"}
    have = {d for d in os.listdir(os.path.join(root, "tests/core")) if os.path.isdir(os.path.join(root, "tests/core", d))}
    faults += ["core/src/%s/ has no folder in tests/core/" % d for d in sorted(want - have)]
    faults += ["tests/core/%s/ is no family of core/src/" % d for d in sorted(have - want)]
    return faults


def test_folder_of(path):
    parts = path.split("/")
    return "/".join(parts[:3]) if parts[1] == "core" and len(parts) > 3 else "/".join(parts[:2])


def tests_stay_in_their_folder(root, _page):
    faults = []
    folders = {d for d in os.listdir(os.path.join(root, "tests")) if os.path.isdir(os.path.join(root, "tests", d))}
    for path in files_under(root, "tests"):
        for inc in QUOTED_INCLUDE.findall(read(root, path)):
            first = inc.split("/")[0]
            if inc.startswith("../") or (first in folders and first != "support"):
                faults.append("%s includes %s, a file of another test folder" % (path, inc))
    for path in files_under(root, "tests", ("CMakeLists.txt",)):
        own = test_folder_of(path)
        for used in re.findall(r"\$\{VESKAR_TESTS_DIR\}/([\w/.]+)", read(root, path)):
            if not used.startswith("support/") and test_folder_of("tests/" + used) != own:
                faults.append("%s compiles tests/%s, a file of another test folder" % (path, used))
    return faults


def family_order(root, page):
    block = section(page, "### The core's families", "Each line names")
    order_text = section(page, "Each line names", "lives in the runtime")
    order = re.search(r"the order is\s+([\w\s<]+?)\.", order_text.replace("\n", " ")).group(1).split("<")
    order = [o.strip() for o in order]
    drawn = {}
    for line in block.splitlines():
        m = re.match(r"^(\w+)\s{2,}(.*)$", line)
        if m and m.group(1) in order:
            names = re.sub(r"\(.*\)", "", m.group(2))
            drawn[m.group(1)] = {w for w in re.findall(r"\w+", names) if w in order}
    faults = []
    for family in families(root):
        if family not in order:
            faults.append("core/src/%s/ is not in the page's order of families" % family)
            continue
        used = set()
        for path in files_under(root, os.path.join("core/src", family)):
            for inc in QUOTED_INCLUDE.findall(read(root, path)):
                first = inc.split("/")[0]
                if first in order and first not in (family, "runtime"):
                    used.add(first)
                    if order.index(first) > order.index(family):
                        faults.append("%s includes %s, a family above its own" % (path, inc))
        if family == "runtime":
            if used:
                faults.append("the runtime includes the families %s" % ", ".join(sorted(used)))
            continue
        if used != drawn.get(family, set()):
            faults.append("core/src/%s/ includes %s; the page's line says %s" % (
                family, ", ".join(sorted(used)) or "no family", ", ".join(sorted(drawn.get(family, ()))) or "none"))
    return faults


def test_control_in_recording(root, _page):
    header = read(root, "core/include/veskarcore/veskarcore_testctl.h")
    declared = sorted(set(re.findall(r"VCORE_API\s+[^(;]*?(\w+)\s*\(", header)))
    recording = "".join(read(root, p) for p in files_under(root, "core/src/recording"))
    return ["the test control's %s() is not defined in core/src/recording/" % name for name in declared
            if not re.search(r"\b%s\s*\([^;{]*\)\s*(?:noexcept\s*)?\{" % re.escape(name), recording)]


def one_road_to_core_memory(root, _page):
    faults = []
    for path in files_under(root, "source"):
        if path == os.path.join("source", "internal", "CoreMemory.h"):
            continue
        text = read(root, path)
        for m in CORE_MEMORY_CALLS.finditer(text):
            line = text.count("\n", 0, m.start()) + 1
            faults.append("%s:%d calls %s past source/internal/CoreMemory.h" % (path, line, m.group(0).rstrip("( ")))
    return faults


def library_includes(root, _page):
    generators = generated_names(root)
    faults = []
    for path in files_under(root, "source"):
        folder = path.split("/")[1]
        for inc in QUOTED_INCLUDE.findall(read(root, path)):
            if inc.startswith(("VeskarLib/", "veskarcore/")):
                continue
            if inc.startswith("internal/"):
                if not os.path.exists(os.path.join(root, "source", inc)):
                    faults.append("%s includes %s, which source/internal/ does not hold" % (path, inc))
                continue
            if "/" not in inc and os.path.exists(os.path.join(root, "source", folder, inc)):
                continue
            if "/" not in inc and inc in generators:
                continue
            faults.append("%s includes \"%s\": neither a public, core, generated or internal header nor one of "
                          "source/%s/" % (path, inc, folder))
    return faults


def registrations(root, _page):
    declared = read(root, "core/src/runtime/operators.h")
    calls = read(root, "core/src/runtime/ops_registry.cpp")
    faults = []
    for family in families(root):
        if family == "recording":
            continue
        name = "register_%s_ops" % family
        if not re.search(r"\bvoid %s\(\);" % name, declared):
            faults.append("runtime/operators.h does not declare %s()" % name)
        if len(re.findall(r"\b%s\b" % name, calls)) != 1:
            faults.append("runtime/ops_registry.cpp does not call %s() once" % name)
    return faults


OUTSIDE_PATH = re.compile(r"(?<![\w`/.$~-])(?:/(?:home|work|tmp|usr|opt|root|mnt|srv|var)/[\w./-]*|~/[\w./-]*)")


def no_outside_paths(_root, page):
    faults = []
    for word in sorted(set(BACKTICKED.findall(page))):
        if word.startswith(("/", "~")) or "../" in word:
            faults.append("the page names `%s`, a path outside the source tree" % word)
    for m in OUTSIDE_PATH.finditer(page):
        faults.append("the page names %s, a path of one machine" % m.group(0))
    return faults


def call_layer_paragraph(page):
    return section(page, "5. **Call layer", "6. **")


def call_helpers_named(root, page):
    text = call_layer_paragraph(page)
    flat = " ".join(text.split())
    header = read(root, "include/VeskarLib/VeskarAPI.h")
    helpers = re.findall(r"^(?:class|struct|inline\s+[\w:<>]+(?:\s+[\w:<>]+)*)\s+(V\w+)\s*[({]", header, re.M)
    faults = ["the call layer's paragraph does not name `%s` of VeskarAPI.h" % h for h in helpers
              if h != "VeskarAPI" and "`%s`" % h not in text]
    for path in files_under(root, "source/classes", (".h",)):
        name = os.path.basename(path)
        if name.endswith("Calls.h") and name not in text:
            faults.append("the call layer's paragraph does not name %s" % path)
    if "in one place" in flat:
        faults.append("the call layer's paragraph says the protocol's helpers are in one place")
    return faults


FORM_WORDS = {"utf8_": "UTF-8", "wide_": "wide", "utf16_": "UTF-16", "local_": "local"}


def string_forms(root, page):
    text = section(page, "4. **Value classes", "5. **")
    flat = " ".join(text.split())
    m = re.search(r"strings keep[^;]*", flat)
    if not m:
        return ["the value classes' paragraph has no sentence on what strings keep"]
    sentence = m.group(0)
    fields = re.findall(r"std::atomic<[^>]*\*>\s+(\w+)\{", read(root, "source/internal/VStringData.h"))
    faults = []
    for field in fields:
        word = FORM_WORDS.get(field)
        if word is None:
            faults.append("VStringData's form %s has no word on the page's list of forms" % field)
        elif not re.search(r"(?<![\w-])%s(?![\w-])" % re.escape(word), sentence):
            faults.append("the sentence on strings does not name the %s form (%s)" % (word, field))
    if re.search(r"up to (?:\d+|one|two|three|four|five)\b", sentence):
        faults.append("the sentence on strings counts their forms: \"%s\"" % sentence)
    return faults


def header_per_class(root, page):
    block = section(page, "## The layout", "A library source includes")
    line = next((l for l in block.splitlines() if l.startswith("include/VeskarLib/")), "")
    if "one per class" not in line:
        return []
    with open(os.path.join(root, "registry/classes.tsv"), encoding="utf-8") as f:
        classes = [r.split("\t")[0] for r in f if r.strip() and not r.startswith("#")]
    missing = [c for c in classes if not os.path.exists(os.path.join(root, "include/VeskarLib", c + ".h"))]
    return ["the layout says one public header per class; include/VeskarLib/ lacks %d, such as %s.h" % (
        len(missing), missing[0])] if missing else []


WEAK_EXTRA = re.compile(r"^VCORE_EXTRA\s+[\w\s\*]*?\b(\w+)\s*\(", re.M)


def weak_extras_named(root, page):
    extras = WEAK_EXTRA.findall(read(root, "core/include/veskarcore/veskarcore.h"))
    paragraph = next((p for p in page.split("\n\n") if "declared weak" in p), "")
    departures = section(read(root, "docs/classes.md"), "## Departures", "## ")
    faults = []
    for name in extras:
        if "`%s`" % name not in paragraph:
            faults.append("the paragraph of the weak functions does not name `%s` of veskarcore.h" % name)
        if "`%s`" % name not in departures:
            faults.append("the departures of docs/classes.md do not name `%s` of veskarcore.h" % name)
    return faults


CLAIMS = (paths_exist, helper_list, test_folders, tests_stay_in_their_folder, family_order,
          test_control_in_recording, one_road_to_core_memory, library_includes, registrations,
          no_outside_paths, call_helpers_named, string_forms, header_per_class, weak_extras_named)


# ---- the self-test: a small tree whose page holds every claim, and one planted fault a claim ----

SOUND_PAGE = """# Architecture

4. **Value classes**: strings keep each text form they are asked for: UTF-8, wide, UTF-16 and a
   local form for each code set;
5. **Call layer** (`source/calllayer/`): `VCall` and `VRun` in `VeskarAPI.h` carry the protocol,
   and `source/classes/VClassCalls.h` holds the call shapes.
6. **The core**

## The layout

```
include/VeskarLib/   the hand-written public headers
```

A library source includes the public headers.

The core's functions beyond the table (`VLITraceStep`) are declared weak in `veskarcore.h`.

### The core's families and their include order

```
recording   tuple
tuple
    |
runtime     every family stands on it
```

Each line names what the family includes beside the runtime, and no more; the order is
runtime < tuple < recording. What several families share
lives in the runtime.

One folder of `tests/` a layer:

```
tests/core/<family>/    the core
tests/support/          the helpers
```

A source includes a helper as `"support/<name>.h"`: `values.h`. The build writes `error-codes.md`.

Tests are added through CMake.
"""

SOUND_TREE = {
    "docs/architecture.md": SOUND_PAGE,
    "CMakeLists.txt": "set(VESKAR_ERROR_PAGE ${VESKAR_GEN_DIR}/docs/error-codes.md)\n",
    "registry/classes.tsv": "# classes\nVTuple\tvalue\nVPose\tdata\n",
    "include/VeskarLib/VeskarAPI.h": ("class VLIB_API VeskarAPI {\n};\nclass VCall {\n};\n"
                                      "template <class Body>\ninline void VRun(int procIndex, Body&& body) {\n}\n"),
    "include/VeskarLib/VTuple.h": "",
    "source/internal/VStringData.h": ("  mutable std::atomic<std::string*> utf8_{&own_};\n"
                                      "  mutable std::atomic<std::wstring*> wide_{nullptr};\n"
                                      "  mutable std::atomic<std::u16string*> utf16_{nullptr};\n"
                                      "  mutable std::atomic<LocalForm*> local_{nullptr};\n"),
    "source/internal/CoreMemory.h": "void CoreFree() { VXFree(nullptr); }\n",
    "source/calllayer/VeskarAPI.cpp": ('#include "VeskarLib/VeskarAPI.h"\n#include "internal/CoreMemory.h"\n'
                                       '#include "CallProtocol.h"\n'),
    "source/calllayer/CallProtocol.h": "",
    "source/classes/VClassCalls.h": "",
    "core/include/veskarcore/veskarcore_testctl.h": "VCORE_API void reset();\n",
    "core/include/veskarcore/veskarcore.h": "VCORE_EXTRA unsigned int VLITraceStep(void* proc, int kind);\n",
    "docs/classes.md": "## Departures\n\n| steps | none | `VLITraceStep` | why |\n\n## Index\n",
    "core/src/recording/testctl.cpp": '#include "tuple/tuple.h"\nvoid reset() {\n}\n',
    "core/src/runtime/operators.h": "void register_runtime_ops();\nvoid register_tuple_ops();\n",
    "core/src/runtime/ops_registry.cpp": "void all() { register_runtime_ops(); register_tuple_ops(); }\n",
    "core/src/tuple/tuple.h": '#include "runtime/operators.h"\n',
    "tests/core/tuple/tuple_test.cpp": '#include "support/values.h"\n',
    "tests/core/runtime/runtime_test.cpp": "",
    "tests/core/tuple/CMakeLists.txt": "add(${VESKAR_TESTS_DIR}/core/tuple/tuple_test.cpp)\n",
    "tests/support/values.h": "",
}

# Each planted fault: the claim that must see it, and the changes to the sound tree (path: text, or
# (path, old, new) for a replacement).
PLANTED = (
    (paths_exist, [("docs/architecture.md", "`VeskarAPI.h`", "`VeskarAPI2.h`")]),
    (paths_exist, [{"CMakeLists.txt": ""}]),
    (helper_list, [{"tests/support/strings.h": ""}]),
    (test_folders, [{"tests/values/a_test.cpp": ""}]),
    (tests_stay_in_their_folder, [("tests/core/tuple/tuple_test.cpp", "support/values.h", "core/tuple/other.h")]),
    (family_order, [("core/src/tuple/tuple.h", "runtime/operators.h", "recording/testctl.h")]),
    (family_order, [("core/src/tuple/tuple.h", "runtime/operators.h", "recording/testctl.h"),
                    ("docs/architecture.md", "recording   tuple\ntuple\n", "recording   tuple\ntuple       recording\n")]),
    (test_control_in_recording, [("core/include/veskarcore/veskarcore_testctl.h", "reset();", "reset();\nVCORE_API int count();")]),
    (one_road_to_core_memory, [("source/calllayer/VeskarAPI.cpp", '#include "CallProtocol.h"\n',
                                '#include "CallProtocol.h"\nvoid f() { VXFree(nullptr); }\n')]),
    (library_includes, [("source/calllayer/VeskarAPI.cpp", '"CallProtocol.h"', '"values/VString.h"')]),
    (registrations, [("core/src/runtime/ops_registry.cpp", "register_tuple_ops();", "register_tuple_ops(); register_tuple_ops();")]),
    (no_outside_paths, [("docs/architecture.md", "`values.h`.", "`values.h`, as /work/shared/style.md says.")]),
    (no_outside_paths, [("docs/architecture.md", "`values.h`.", "`values.h` and `../notes`.")]),
    (call_helpers_named, [("include/VeskarLib/VeskarAPI.h", "class VCall {", "template <class B>\ninline unsigned int VRunCode(int i, B&& b) {\n}\nclass VCall {")]),
    (call_helpers_named, [("docs/architecture.md", "and `source/classes/VClassCalls.h` holds the call shapes",
                           "and the class heads share call shapes")]),
    (call_helpers_named, [("docs/architecture.md", "carry the protocol,", "carry the protocol in one place,")]),
    (string_forms, [("docs/architecture.md", "UTF-8, wide, UTF-16 and a\n   local form", "UTF-8, wide and a\n   local form")]),
    (string_forms, [("docs/architecture.md", "strings keep each text form they are asked for",
                     "strings keep up to three forms they are asked for")]),
    (header_per_class, [("docs/architecture.md", "the hand-written public headers", "public headers, one per class")]),
    (weak_extras_named, [("core/include/veskarcore/veskarcore.h", "int kind);\n",
                          "int kind);\nVCORE_EXTRA unsigned int VLINote(void* proc);\n")]),
    (weak_extras_named, [("docs/classes.md", "| `VLITraceStep` |", "| the trace |"),
                         ("docs/classes.md", "## Index\n", "## Index\n\n`VLITraceStep`\n")]),
    (weak_extras_named, [("docs/architecture.md", "(`VLITraceStep`) are", "are"),
                         ("docs/architecture.md", "Tests are added", "`VLITraceStep` is one.\n\nTests are added")]),
)


def write_tree(root, tree):
    for path, text in tree.items():
        os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
        with open(os.path.join(root, path), "w", encoding="utf-8") as f:
            f.write(text)


def broken_claims(tree):
    """The claims that report a fault on the tree, with their faults."""
    with tempfile.TemporaryDirectory() as tmp:
        write_tree(tmp, tree)
        page = read(tmp, PAGE)
        found = {claim.__name__: claim(tmp, page) for claim in CLAIMS}
    return {name: faults for name, faults in found.items() if faults}


def self_test():
    failed = 0
    found = broken_claims(SOUND_TREE)
    if found:
        print("self-test: the sound tree breaks claims: %s" % found)
        failed += 1
    for claim, changes in PLANTED:
        tree = dict(SOUND_TREE)
        for change in changes:
            if isinstance(change, dict):
                tree.update(change)
            else:
                path, old, new = change
                assert old in tree[path], (claim.__name__, old)
                tree[path] = tree[path].replace(old, new)
        found = broken_claims(tree)
        if set(found) != {claim.__name__}:
            print("self-test: a planted false claim for %s was seen by %s" % (claim.__name__, sorted(found) or "none"))
            failed += 1
    print("self-test: %d of %d trees as expected" % (len(PLANTED) + 1 - failed, len(PLANTED) + 1))
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    root = argv[1]
    page = read(root, PAGE)
    faults = []
    for claim in CLAIMS:
        faults += ["%s: %s" % (claim.__name__, fault) for fault in claim(root, page)]
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
