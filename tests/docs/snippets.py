#!/usr/bin/env python3
"""Extracts the code blocks of a markdown page so that tests compile and run them.

  snippets.py gtest <page.md> <out.cpp>   every ```cpp block as a GoogleTest case that runs the
                                          program and compares its output with the ```text block
                                          that follows it (before the next ```cpp block); the
                                          suite is named after the page (getting-started.md:
                                          GettingStarted, pitfalls.md: Pitfalls). Each case first
                                          copies the files of the folder VESKAR_DOC_DATA into its
                                          working folder, the test's own
  snippets.py files <page.md> <out-dir>   the blocks the installed-package test runs: main.cpp
                                          (the first ```cpp block) and its expected output,
                                          CMakeLists.txt (the ```cmake block), cmake-build.sh
                                          (the ```sh block after it), pkg-config.sh (the ```sh
                                          block that calls pkg-config), install.sh (the first
                                          ```sh block, the page's install commands) and
                                          failure.txt (the second ```text block after the first
                                          program: what it prints where its input file is not)
  snippets.py fails <page.md> <out-dir> <compiler> <flag>...
  snippets.py fails --self-test <compiler> <flag>...
                                          every ```cpp-fails block: the lines that end in a comment
                                          starting "does not compile" are spellings the compiler
                                          refuses. The block compiles (-fsyntax-only) with all of
                                          them blanked out, and with each one alone fails with an
                                          error on its own line; the units are written to out-dir,
                                          emptied first; --self-test runs the check on small
                                          pages of its own, one a kind of fault

A block that does not fit (a program without `int main()`, a missing block) fails with a message
that names the page and the line of the block.
"""
import os
import re
import sys


class Block:
    def __init__(self, lang, line, text):
        self.lang = lang
        self.line = line  # line of the opening fence, counted from 1
        self.text = text


def read_blocks(path):
    blocks = []
    lang = None
    start = 0
    body = []
    with open(path, encoding="utf-8") as f:
        for number, raw in enumerate(f, 1):
            line = raw.rstrip("\n")
            fence = re.match(r"^```(\S*)\s*$", line)
            if lang is None:
                if fence:
                    lang, start, body = fence.group(1) or "text", number, []
            elif fence and not fence.group(1):
                blocks.append(Block(lang, start, "\n".join(body) + "\n"))
                lang = None
            else:
                body.append(line)
    if lang is not None:
        fail(path, start, "code block is not closed")
    return blocks


def fail(path, line, message):
    sys.exit(f"{path}:{line}: {message}")


def programs(path, blocks):
    """Each cpp block with the text block that follows it (None when there is none)."""
    out = []
    for i, b in enumerate(blocks):
        if b.lang != "cpp":
            continue
        expected = None
        for later in blocks[i + 1:]:
            if later.lang == "cpp":
                break
            if later.lang == "text":
                expected = later.text
                break
        if not re.search(r"^int main\(\) \{$", b.text, re.M):
            fail(path, b.line, "a program on this page starts with `int main() {`")
        out.append((b, expected))
    if not out:
        fail(path, 1, "no ```cpp block found")
    return out


def c_string(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n\"\n    \"") + '"'


def suite_name(path):
    stem = os.path.splitext(os.path.basename(path))[0]
    return "".join(word[:1].upper() + word[1:] for word in re.split(r"[^A-Za-z0-9]+", stem) if word)


def gtest(path, out_path):
    cases = programs(path, read_blocks(path))
    suite = suite_name(path)
    includes = set()
    bodies = []
    for n, (block, expected) in enumerate(cases, 1):
        lines = block.text.splitlines()
        includes.update(l for l in lines if l.startswith("#include"))
        rest = "\n".join(l for l in lines if not l.startswith("#include"))
        bodies.append(f"// {os.path.basename(path)}, block at line {block.line}\n"
                      f"namespace {suite}_{n} {{\n#define main program\n{rest}\n#undef main\n}}  // namespace {suite}_{n}\n")
    order = sorted(includes, key=lambda l: ("<" not in l, l))
    src = ["// Generated by tests/docs/snippets.py from " + os.path.basename(path) + "; do not edit.",
           "#include <gtest/gtest.h>", "#include <cstdio>", "#include <filesystem>", "#include <string>", ""]
    src += order + [""] + bodies
    for n, (block, expected) in enumerate(cases, 1):
        src.append(f"TEST({suite}, ProgramAtLine{block.line}) {{")
        src.append("  // The files the page tells the reader to have beside the program, in the test's own folder.")
        src.append("  for (const auto& data : std::filesystem::directory_iterator(VESKAR_DOC_DATA))")
        src.append("    std::filesystem::copy_file(data.path(), data.path().filename());")
        src.append("  testing::internal::CaptureStdout();")
        src.append(f"  int rc = {suite}_{n}::program();")
        src.append("  std::fflush(stdout);")
        src.append("  std::string printed = testing::internal::GetCapturedStdout();")
        src.append("  EXPECT_EQ(rc, 0);")
        if expected is not None:
            src.append(f"  EXPECT_EQ(printed, std::string({c_string(expected)}));")
        src.append("}")
        src.append("")
    write_if_changed(out_path, "\n".join(src))


def files(path, out_dir):
    blocks = read_blocks(path)
    first, expected = programs(path, blocks)[0]
    cmake = [i for i, b in enumerate(blocks) if b.lang == "cmake"]
    if len(cmake) != 1:
        fail(path, 1, "the page holds one ```cmake block (the consumer's CMakeLists.txt)")
    after = [b for b in blocks[cmake[0] + 1:] if b.lang == "sh"]
    if not after:
        fail(path, blocks[cmake[0]].line, "a ```sh block that builds the CMake project follows it")
    pkg = [b for b in blocks if b.lang == "sh" and "pkg-config" in b.text]
    if len(pkg) != 1:
        fail(path, 1, "the page holds one ```sh block that calls pkg-config")
    install = [b for b in blocks if b.lang == "sh"][0]
    at = blocks.index(first)
    after_first = []
    for b in blocks[at + 1:]:
        if b.lang == "cpp":
            break
        if b.lang == "text":
            after_first.append(b)
    if len(after_first) < 2:
        fail(path, first.line, "the first program is followed by its output and by its output where its file is not")
    os.makedirs(out_dir, exist_ok=True)
    for name, text in [("install.sh", install.text), ("main.cpp", first.text), ("expected.txt", expected or ""),
                       ("CMakeLists.txt", blocks[cmake[0]].text), ("cmake-build.sh", after[0].text),
                       ("pkg-config.sh", pkg[0].text), ("failure.txt", after_first[1].text)]:
        write_if_changed(os.path.join(out_dir, name), text)


REFUSED_MARK = re.compile(r"//\s*does not compile\b")


def refused_units(path, blocks):
    """(name, text, line of the refused spelling or None) of every unit of the cpp-fails blocks."""
    units = []
    for b in blocks:
        if b.lang != "cpp-fails":
            continue
        lines = b.text.splitlines()
        marked = [i for i, line in enumerate(lines) if REFUSED_MARK.search(line)]
        if not marked:
            fail(path, b.line, "a ```cpp-fails block holds lines marked \"// does not compile\"")
        stem = "block%d" % b.line
        units.append((stem + "_sound.cpp", "\n".join("" if i in marked else l for i, l in enumerate(lines)) + "\n", None))
        for k in marked:
            text = "\n".join("" if (i in marked and i != k) else l for i, l in enumerate(lines)) + "\n"
            units.append(("%s_line%d.cpp" % (stem, b.line + 1 + k), text, k + 1))
    if not units:
        fail(path, 1, "no ```cpp-fails block found")
    return units


def refused(path, out_dir, command):
    """Compiles every unit; answers the faults (a sound unit that fails, a spelling that compiles or
    fails elsewhere than on its line)."""
    import shutil
    import subprocess
    shutil.rmtree(out_dir, ignore_errors=True)
    os.makedirs(out_dir)
    faults = []
    for name, text, line in refused_units(path, read_blocks(path)):
        unit = os.path.join(out_dir, name)
        write_if_changed(unit, text)
        run = subprocess.run(command + ["-fsyntax-only", unit], capture_output=True, text=True)
        errors = [l for l in run.stderr.splitlines() if ": error:" in l]
        if line is None:
            if run.returncode != 0:
                faults.append("%s: the block without its refused spellings does not compile:\n%s" % (name, run.stderr))
        elif run.returncode == 0:
            faults.append("%s: the spelling on line %d compiles" % (name, line))
        elif not any(l.startswith("%s:%d:" % (unit, line)) for l in errors):
            faults.append("%s: the errors are not on the spelling's line %d:\n%s" % (name, line, "\n".join(errors)))
    return faults


# (what, block, the words of each fault expected, in order)
SELF_TEST_PAGES = (
    ("sound", "void Spellings(long n) {\n  int* p = n;  // does not compile: a number is no pointer\n  (void)n;\n}\n", []),
    ("a marked spelling that compiles",
     "void Spellings(long n) {\n  long m = n;  // does not compile\n  (void)n;\n}\n", ["on line 2 compiles"]),
    ("two spellings, of which one compiles",
     "void Spellings(long n) {\n  int* p = n;  // does not compile\n  long m = n;  // does not compile\n  (void)n;\n}\n",
     ["on line 3 compiles"]),
    ("a block that fails without its spellings",
     "void Spellings(long n) {\n  int* p = n;  // does not compile\n  undeclared();\n}\n", ["does not compile"]),
    ("a spelling that fails on another line", "using Count = long;  // does not compile\nint Count = 1;\n",
     ["not on the spelling's line 1"]),
)


def refused_self_test(command):
    """The check on small pages of its own: each kind of fault is reported, the sound page passes."""
    import tempfile
    failed = 0
    for what, block, want in SELF_TEST_PAGES:
        with tempfile.TemporaryDirectory() as tmp:
            page = os.path.join(tmp, "page.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write("# Page\n\n```cpp-fails\n" + block + "```\n")
            got = refused(page, os.path.join(tmp, "units"), command)
        if len(got) != len(want) or not all(w in g for w, g in zip(want, got)):
            failed += 1
            print("self-test '%s': faults %s, expected ones saying %s" % (what, got, want))
    print("self-test: %d of %d pages as expected" % (len(SELF_TEST_PAGES) - failed, len(SELF_TEST_PAGES)))
    return 1 if failed else 0


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main(argv):
    if len(argv) >= 4 and argv[1:3] == ["fails", "--self-test"]:
        sys.exit(refused_self_test(argv[3:]))
    if len(argv) >= 5 and argv[1] == "fails":
        faults = refused(argv[2], argv[3], argv[4:])
        for fault in faults:
            print(fault)
        sys.exit(1 if faults else 0)
    if len(argv) != 4 or argv[1] not in ("gtest", "files"):
        sys.exit(__doc__)
    (gtest if argv[1] == "gtest" else files)(argv[2], argv[3])


if __name__ == "__main__":
    main(sys.argv)
