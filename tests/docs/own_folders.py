#!/usr/bin/env python3
"""Every test writes its files in a folder of its own, emptied before it starts.

    own_folders.py <source root>

Holds while:
  - every test is registered by the two functions of tests/CMakeLists.txt: no other CMakeLists.txt
    of tests/ calls add_test or gtest_discover_tests, and none gives a test a WORKING_DIRECTORY
    (a folder its tests would share);
  - the GoogleTest executables' shared main (tests/support/test_main.cpp) runs each test in a
    working folder of its own, emptied first, and veskar_add_script_test runs each script through
    tests/support/own_folder.py, which does the same;
  - no test source names a temporary folder of its own choosing: a fixed path under /tmp, /var/tmp
    or /dev/shm, or the system's temporary folder (TempDir, temp_directory_path, mkstemp, mkdtemp,
    tmpnam, tmpfile, TMPDIR read) outside tests/support/temp_file.h, whose TempFile and TempFolder
    are named by the process and removed first (a folder made exclusively), and its test, which
    plants what a killed process left there. A script takes a fresh folder of Python's tempfile
    or mktemp.
Exits 1 naming each place that breaks a rule.
"""
import os
import re
import sys

FIXED_PATH = re.compile(r"[\"'](/tmp|/var/tmp|/dev/shm)(/|[\"'])")
SYSTEM_TEMP = re.compile(r"\b(TempDir\s*\(|temp_directory_path|mkstemp|mkdtemp|tmpnam|tmpfile\s*\(|getenv\s*\(\s*\"TMPDIR\")")
THE_ONE_ROAD = os.path.join("tests", "support", "temp_file.h")
# The test of that road plants what an earlier process left in the system's temporary folder.
THE_ROADS_TEST = os.path.join("tests", "docs", "own_folder_test.cpp")


def files_under(root, folder, suffixes):
    for base, dirs, names in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if not d.startswith("."))
        for name in sorted(names):
            if name.endswith(suffixes):
                yield os.path.relpath(os.path.join(base, name), root)


def read(root, path):
    with open(os.path.join(root, path), encoding="utf-8", errors="replace") as f:
        return f.read()


def code_of(line):
    """The line without a // or # comment (a rough cut, enough for the patterns above)."""
    return re.split(r"//|(?<![\w\"'])#(?![\w\"'])", line, maxsplit=1)[0]


def registrations(root):
    faults = []
    for path in files_under(root, "tests", ("CMakeLists.txt",)):
        if path == os.path.join("tests", "CMakeLists.txt"):
            continue
        for number, line in enumerate(read(root, path).splitlines(), 1):
            code = line.split("#", 1)[0]
            for word in ("add_test", "gtest_discover_tests"):
                if re.search(r"\b%s\s*\(" % word, code):
                    faults.append(f"{path}:{number}: {word}() registers a test past veskar_add_test and veskar_add_script_test")
            if "WORKING_DIRECTORY" in code:
                faults.append(f"{path}:{number}: a WORKING_DIRECTORY is a folder the tests share")
    return faults


def own_folders(root):
    faults = []
    main = read(root, os.path.join("tests", "support", "test_main.cpp"))
    if not re.search(r"listeners\(\)\.Append\(new OwnWorkingFolder\)", main):
        faults.append("tests/support/test_main.cpp does not run each test in a folder of its own (OwnWorkingFolder)")
    functions = read(root, os.path.join("tests", "CMakeLists.txt"))
    script = re.search(r"function\(veskar_add_script_test.*?endfunction\(\)", functions, re.S)
    if not script or not re.search(r"add_test\(NAME \$\{name\} COMMAND \$\{Python3_EXECUTABLE\}\s+"
                                   r"\$\{VESKAR_TESTS_DIR\}/support/own_folder\.py", script.group(0)):
        faults.append("tests/CMakeLists.txt: veskar_add_script_test does not run its command through support/own_folder.py")
    if "WORKING_DIRECTORY" in (script.group(0) if script else ""):
        faults.append("tests/CMakeLists.txt: veskar_add_script_test gives its tests a WORKING_DIRECTORY")
    return faults


def fixed_paths(root):
    faults = []
    for path in files_under(root, "tests", (".cpp", ".h", ".py", ".sh")):
        if path in (THE_ONE_ROAD, THE_ROADS_TEST) or path == os.path.join("tests", "docs", "own_folders.py"):
            continue
        for number, line in enumerate(read(root, path).splitlines(), 1):
            code = code_of(line)
            m = FIXED_PATH.search(code)
            if m:
                faults.append(f"{path}:{number}: a fixed path under {m.group(1)}")
            m = SYSTEM_TEMP.search(code) if path.endswith((".cpp", ".h")) else None
            if m:
                faults.append(f"{path}:{number}: {m.group(1).rstrip('( ')} past support/temp_file.h")
    return faults


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    faults = registrations(argv[1]) + own_folders(argv[1]) + fixed_paths(argv[1])
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} places where a test writes outside a folder of its own")
        return 1
    print("every test is registered through tests/CMakeLists.txt, runs in a folder of its own, and names no fixed temporary path")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
