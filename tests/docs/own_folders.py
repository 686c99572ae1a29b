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
    or mktemp;
  - a disabled test that a test runs by name in a child (its folder prepared first) is run by that
    one test alone: ctest runs the tests at once, and two that prepared the child's folder would
    meet each other's;
  - no test connects to the port of a socket it closed (a port taken with PortOf, the "port"
    parameter or getsockname, used after the socket's close): the system may have given that port
    to a listener of a test that ctest runs at once. A port that must refuse connections is held
    by a RefusedPort of tests/support/raw_socket.h for as long as the test uses it.
Exits 1 naming each place that breaks a rule.

    own_folders.py --self-test

plants each kind of fault in a small tree of its own and checks that it is named, and that the
tree without them passes.
"""
import os
import re
import sys

FIXED_PATH = re.compile(r"[\"'](/tmp|/var/tmp|/dev/shm)(/|[\"'])")
SYSTEM_TEMP = re.compile(r"\b(TempDir\s*\(|temp_directory_path|mkstemp|mkdtemp|tmpnam|tmpfile\s*\(|getenv\s*\(\s*\"TMPDIR\")")
THE_ONE_ROAD = os.path.join("tests", "support", "temp_file.h")
# The test of that road plants what an earlier process left in the system's temporary folder.
THE_ROADS_TEST = os.path.join("tests", "docs", "own_folder_test.cpp")
# The home of RefusedPort, which closes the port it holds only when it ends.
THE_HELD_PORT = os.path.join("tests", "support", "raw_socket.h")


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


# A test's body (or the part of a file before its first test), in which a port's road is followed.
TEST_START = re.compile(r"^\s*TEST(_F|_P)?\s*\(")
# Where a port comes from a socket: (port, socket) of PortOf and the "port" parameter; getsockname
# names the socket whose address a later ntohs(...) assignment reads.
PORT_OF = re.compile(r"\b(\w+)\s*=\s*(?:\w+::)*PortOf\(\s*(\w+)\s*\)")
PORT_PARAM = re.compile(r"\b(?:get_socket_param|GetSocketParam)\(\s*\*?(\w+)\s*,\s*(?:VTuple\()?\"port\"\)?\s*,\s*&(\w+)\s*\)")
NAMED = re.compile(r"\bgetsockname\(\s*(\w+)")
FROM_ADDRESS = re.compile(r"\b(\w+)\s*=\s*ntohs\(")
CLOSE_ONE = re.compile(r"(?:\bCloseSocket|\bclose_socket|::close)\(\s*\*?(\w+)\s*\)")
CLOSE_ALL = re.compile(r"\b(?:close_all_sockets|CloseAllSockets)\(\s*\)")
# A line that declares variables (a later case of a table declaring a port of its own).
DECLARATION = re.compile(r"^\s*(?:const\s+)?(?:\w+::)*(?:VTuple|Vlong|long long|long|int|auto)\s+(\w.*)")


def declared(code):
    """The names a declaration line declares (each before its initialiser), none for another line."""
    m = DECLARATION.match(code)
    if not m:
        return set()
    names, depth, piece = set(), 0, ""
    for c in m.group(1) + ",":
        depth += c in "([{"
        depth -= c in ")]}"
        if c in ",;" and depth == 0:
            name = re.match(r"\s*(\w+)", piece)
            if name:
                names.add(name.group(1))
            piece = ""
            if c == ";":
                break
        else:
            piece += c
    return names


def blocks_of(text):
    """(first line number, lines) of each test body of a source, and of the part before the first."""
    block, first = [], 1
    for number, line in enumerate(text.splitlines(), 1):
        if TEST_START.match(line) and block:
            yield first, block
            block, first = [], number
        block.append(line)
    if block:
        yield first, block


def closed_ports(root):
    faults = []
    for path in files_under(root, "tests", (".cpp", ".h")):
        if path == THE_HELD_PORT:
            continue
        for first, lines in blocks_of(read(root, path)):
            ports = {}  # port variable -> the socket it came from
            closed = {}  # port variable -> the line where its socket was closed
            named = None
            for offset, line in enumerate(lines):
                code = code_of(line)
                number = first + offset
                for port in declared(code):  # a variable of that name declared anew is another port
                    ports.pop(port, None)
                    closed.pop(port, None)
                for port, used in list(closed.items()):
                    if re.search(r"\b%s\b" % re.escape(port), code):
                        faults.append(f"{path}:{number}: the port {port} of a socket closed on line {used} is used; "
                                      "another test may listen there now (hold a RefusedPort)")
                        del closed[port]
                for m in PORT_OF.finditer(code):
                    ports[m.group(1)] = m.group(2)
                for m in PORT_PARAM.finditer(code):
                    ports[m.group(2)] = m.group(1)
                m = NAMED.search(code)
                if m:
                    named = m.group(1)
                m = FROM_ADDRESS.search(code)
                if m and named:
                    ports[m.group(1)] = named
                shut = {m.group(1) for m in CLOSE_ONE.finditer(code)}
                for port, socket in ports.items():
                    if socket in shut or CLOSE_ALL.search(code):
                        closed.setdefault(port, number)
    return faults


# A disabled test named in a source, in a string or as a named constant.
CHILD_TEST = re.compile(r"\"(\w+\.DISABLED_\w+)\"")
CHILD_CONSTANT = re.compile(r"\b(k\w+)\s*=\s*\"(\w+\.DISABLED_\w+)\"")
DISABLED_TEST = re.compile(r"^\s*TEST(_F|_P)?\s*\(\s*\w+\s*,\s*DISABLED_")


def shared_children(root):
    faults = []
    for path in files_under(root, "tests", (".cpp",)):
        text = read(root, path)
        constants = {m.group(1): m.group(2) for m in CHILD_CONSTANT.finditer(text)}
        runners = {}  # child test -> the lines of the tests that name it
        for first, lines in blocks_of(text):
            if not TEST_START.match(lines[0]) or DISABLED_TEST.match(lines[0]):
                continue  # the part before the tests, or a child itself
            body = "\n".join(code_of(line) for line in lines if not CHILD_CONSTANT.search(line))
            named = {m.group(1) for m in CHILD_TEST.finditer(body)}
            named |= {child for constant, child in constants.items() if re.search(r"\b%s\b" % constant, body)}
            for child in named:
                runners.setdefault(child, []).append(first)
        for child, firsts in sorted(runners.items()):
            if len(firsts) > 1:
                faults.append(f"{path}:{firsts[1]}: the child test {child} is run also by the test on line {firsts[0]}; "
                              "both prepare its folder, and ctest runs them at once")
    return faults


CHECKS = (registrations, own_folders, fixed_paths, shared_children, closed_ports)

# A small tree that keeps every rule, and for each check the changes that each break one of its rules.
SOUND_TREE = {
    "tests/CMakeLists.txt": (
        "function(veskar_add_test name)\n  gtest_discover_tests(${name})\nendfunction()\n"
        "function(veskar_add_script_test name)\n"
        "  add_test(NAME ${name} COMMAND ${Python3_EXECUTABLE} ${VESKAR_TESTS_DIR}/support/own_folder.py\n"
        "           ${CMAKE_CURRENT_BINARY_DIR}/test-folders/${name} ${arg_COMMAND})\nendfunction()\n"),
    "tests/core/CMakeLists.txt": "veskar_add_test(socket_test SOURCES socket_test.cpp)\n",
    "tests/support/test_main.cpp": "  testing::UnitTest::GetInstance()->listeners().Append(new OwnWorkingFolder);\n",
    "tests/docs/child_test.cpp": (
        "const char* const kChild = \"Own.DISABLED_Child\";\n"
        "const char* const kOther = \"Own.DISABLED_Other\";\n"
        "TEST(Own, DISABLED_Child) { EXPECT_EQ(Name(), kChild); }\n"
        "TEST(Own, DISABLED_Other) {}\n"
        "TEST(Own, First) { Prepare(kChild); RunAlone(kChild); }\n"
        "TEST(Own, Second) { Prepare(kOther); RunAlone(kOther); }\n"),
    "tests/core/socket_test.cpp": (
        "TEST(Sockets, ARefusedConnection) {\n"
        "  const veskar_test::RefusedPort refused;\n"
        "  OpenSocketConnect(\"127.0.0.1\", refused.port(), VTuple(), VTuple(), &s);\n"
        "}\n"
        "TEST(Sockets, AnAccept) {\n"
        "  VTuple server = Listen();\n"
        "  const Vlong port = PortOf(server);\n"
        "  const int fd = RawConnect(port);  // while the server listens\n"
        "  CloseSocket(server);\n"
        "  ::close(fd);\n"
        "}\n"
        "TEST(Sockets, AnotherPortOfTheSameName) {\n"
        "  const Vlong port = 7;\n"
        "  EXPECT_EQ(port, 7);\n"
        "}\n"
        "TEST(Sockets, CasesOfTheirOwnPorts) {\n"
        "  const Case cases[] = {\n"
        "      {[] {\n"
        "         VTuple server = Listen(), port;\n"
        "         GetSocketParam(server, \"port\", &port);\n"
        "         CloseSocket(server); }},\n"
        "      {[] {\n"
        "         VTuple server = Listen(), port;\n"
        "         GetSocketParam(server, \"port\", &port);\n"
        "         RawConnect(L(port)); }},\n"
        "  };\n"
        "}\n"
        "const char* const kLast = \"Own.DISABLED_Last\";  // after a test, run by one\n"
        "TEST(Own, Last) { RunAlone(kLast); }\n"),
}
PLANTED = [
    (registrations, {"tests/core/CMakeLists.txt": "add_test(NAME a COMMAND a)\n"}),
    (registrations, {"tests/core/CMakeLists.txt": "set_tests_properties(a PROPERTIES WORKING_DIRECTORY /x)\n"}),
    (own_folders, {"tests/support/test_main.cpp": "int main() {}\n"}),
    (own_folders, {"tests/CMakeLists.txt": "function(veskar_add_script_test name)\n  add_test(NAME ${name} COMMAND x)\nendfunction()\n"}),
    (fixed_paths, {"tests/core/file_test.cpp": "const char* kPath = \"/tmp/veskar\";\n"}),
    (fixed_paths, {"tests/core/file_test.cpp": "std::string dir = testing::TempDir();\n"}),
    (shared_children, {"tests/docs/child_test.cpp": (
        "const char* const kChild = \"Own.DISABLED_Child\";\n"
        "TEST(Own, DISABLED_Child) { EXPECT_EQ(Name(), kChild); }\n"
        "TEST(Own, First) { Prepare(kChild); RunAlone(kChild); }\n"
        "TEST(Own, Second) { Prepare(kChild); RunAlone(kChild); }\n")}),
    (shared_children, {"tests/docs/child_test.cpp": (
        "TEST(Own, First) { RunAlone(\"Own.DISABLED_Child\"); }\n"
        "TEST(Own, Second) { RunAlone(\"Own.DISABLED_Child\"); }\n")}),
    (closed_ports, {"tests/core/refused_test.cpp": (
        "TEST(Sockets, Refused) {\n  VTuple server = Listen();\n  const Vlong port = PortOf(server);\n"
        "  CloseSocket(server);  // nobody listens there now\n  OpenSocketConnect(\"127.0.0.1\", port, VTuple(), VTuple(), &s);\n}\n")}),
    (closed_ports, {"tests/core/refused_test.cpp": (
        "TEST(Sockets, Refused) {\n  VTuple server = Listen(), fd;\n  const Vlong port = PortOf(server);\n"
        "  CloseSocket(server);\n  const int peer = Connect(\"127.0.0.1\", port);\n}\n")}),
    (closed_ports, {"tests/core/refused_test.cpp": (
        "TEST(Sockets, Refused) {\n  VTuple server, port;\n  open_socket_accept(0, VTuple(), VTuple(), &server);\n"
        "  get_socket_param(server, \"port\", &port);\n  close_all_sockets();\n  RawConnect(L(port));\n}\n")}),
    (closed_ports, {"tests/core/refused_test.cpp": (
        "TEST(Sockets, Refused) {\n  VTuple port;\n  get_socket_param(*server, \"port\", &port);\n"
        "  close_socket(*server);\n  RawConnect(L(port));\n}\n")}),
    (closed_ports, {"tests/core/refused_test.cpp": (
        "TEST(Errors, Refused) {\n  int probe = ::socket(AF_INET, SOCK_STREAM, 0);\n"
        "  ::getsockname(probe, reinterpret_cast<sockaddr*>(&addr), &len);\n"
        "  const Vlong closed_port = ntohs(addr.sin_port);\n  ::close(probe);\n"
        "  open_socket_connect(VTuple(\"127.0.0.1\"), VTuple(closed_port), VTuple(), VTuple(), &s);\n}\n")}),
]


def faults_of(root):
    return [(check, fault) for check in CHECKS for fault in check(root)]


def self_test():
    import tempfile
    failed = 0
    trees = [(None, {})] + PLANTED
    for check, changes in trees:
        with tempfile.TemporaryDirectory() as root:
            for path, text in dict(SOUND_TREE, **changes).items():
                os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
                with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                    f.write(text)
            found = faults_of(root)
        seen = sorted({c.__name__ for c, _ in found})
        want = [check.__name__] if check else []
        # Each fault names the file the change broke.
        if seen != want or not all(any(os.path.basename(path) in fault for path in changes) for _, fault in found):
            print("self-test: the tree with %s was seen by %s: %s" % (sorted(changes) or "no fault", seen or "none",
                                                                       [f for _, f in found]))
            failed += 1
    print("self-test: %d of %d trees as expected" % (len(trees) - failed, len(trees)))
    return 1 if failed else 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    faults = [fault for _, fault in faults_of(argv[1])]
    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} places where a test writes outside a folder of its own or shares a port")
        return 1
    print("every test is registered through tests/CMakeLists.txt, runs in a folder of its own, names no fixed temporary path"
          ", shares no child test and connects to no port of a socket it closed")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
