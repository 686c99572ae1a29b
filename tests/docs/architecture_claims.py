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
    runtime/operators.h and called once from runtime/ops_registry.cpp.
Every contradiction is printed with the claim it breaks; the exit code is 1 when there is one.
"""
import glob
import os
import re
import sys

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
        for out in re.findall(r"\$\{VESKAR_\w+_DIR\}/([\w/.]+)", read(root, path)):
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
        for used in re.findall(r"\$\{VESKAR_TESTS_DIR\}/([\w/.-]+)", read(root, path)):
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


CLAIMS = (paths_exist, helper_list, test_folders, tests_stay_in_their_folder, family_order,
          test_control_in_recording, one_road_to_core_memory, library_includes, registrations)


def main(argv):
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
