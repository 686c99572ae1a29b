"""The check that each test helper is written once (helpers_once.py) on small trees of its own: a tree
whose helpers are each defined once passes, and each kind of second copy fails the check naming the
file and the line of the copy. Run by ctest; the check runs in a process of its own, as ctest runs
it."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), "helpers_once.py")

SUPPORT = """\
namespace veskar_test {
constexpr int kLatin1 = 28591;
inline std::vector<Val> ValsOf(const VeskarLib::VTuple& t) {
  std::vector<Val> out;
  return out;
}
}  // namespace veskar_test
"""
# Helpers of one name that do other things in two test files, a test body, a member and a local
# constant: none is a second copy.
ONE = """\
namespace {
constexpr int kWidth = 16;
VObject Image() { return GenImageConst(16); }
std::string Text(const VTuple& t) { return t.ToString().Text(); }
struct Fixture {
  std::vector<Val> ValsOf(const VTuple& t) { return {}; }
};
TEST(One, Works) {
  constexpr int kLatin1 = 1;
  EXPECT_EQ(kLatin1, 1);
}
}  // namespace
"""
TWO = """\
namespace {
constexpr int kWidth = 64;
VObject Image() { return GenImageConst(64); }
std::string Text(const VTuple& t) { return std::to_string(t.Length()); }
}  // namespace
"""


def run(files):
    """(exit code, output) of the check over a tree of the given files {path: text}."""
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
        return done.returncode, done.stdout + done.stderr


def tree(**more):
    files = {"tests/support/values.h": SUPPORT, "tests/one/one_test.cpp": ONE, "tests/two/two_test.cpp": TWO}
    for path, text in more.items():
        files[path.replace("__", "/").replace("_DOT_", ".")] = text
    return files


# (what, the files a copy adds or replaces, the text the check must print)
COPIES = [
    ("a support function again in a test file, with other parameter names and another body",
     {"tests/two/two_test.cpp": TWO + "std::vector<Val> ValsOf(const VTuple& tuple) {\n  return {};\n}\n"},
     "tests/two/two_test.cpp:6 defines ValsOf(const VTuple&) again, a helper of tests/support/values.h:3"),
    ("a support function again with its parameters over two lines",
     {"tests/two/two_test.cpp": TWO + "static std::vector<Val> ValsOf(\n    const VeskarLib::VTuple& t) {\n  return {};\n}\n"},
     "tests/two/two_test.cpp:6 defines ValsOf(const VTuple&) again"),
    ("a support function again with const after the type and a trailing return type",
     {"tests/two/two_test.cpp": TWO + "static auto ValsOf(VeskarLib::VTuple const& t) -> std::vector<Val> {\n  return {};\n}\n"},
     "tests/two/two_test.cpp:6 defines ValsOf(const VTuple&) again"),
    ("a support function again, marked noexcept with a condition",
     {"tests/two/two_test.cpp": TWO + "std::vector<Val> ValsOf(const VTuple& t) noexcept(true) {\n  return {};\n}\n"},
     "tests/two/two_test.cpp:6 defines ValsOf(const VTuple&) again"),
    ("a support constant again in a test file, with another value",
     {"tests/two/two_test.cpp": TWO + "const int kLatin1 = 1;\n"},
     "tests/two/two_test.cpp:6 defines kLatin1 again, a helper of tests/support/values.h:2"),
    ("a support function again in a second file of tests/support",
     {"tests/support/words.h": "inline std::vector<Val> ValsOf(const VeskarLib::VTuple& t) {\n  return {};\n}\n"},
     "tests/support/words.h:1 defines ValsOf(const VTuple&) again, a helper of tests/support/values.h:3"),
    ("one function in two test files, spaced, commented and its parameter named otherwise",
     {"tests/one/one_test.cpp": ONE + "bool Holds(const VTuple& t, Vlong v) { return t.Length() == 1 && t.L() == v; }\n",
      "tests/two/two_test.cpp": TWO + "// Whether it holds v.\nbool Holds(const VTuple& x, Vlong want) {\n"
                                       "  return x.Length() == 1 &&  // one value\n         x.L() == want;\n}\n"},
     "Holds(const VTuple&, Vlong) is written 2 times (tests/one/one_test.cpp:13, tests/two/two_test.cpp:7)"),
    ("one constant with one value in two test files",
     {"tests/one/one_test.cpp": ONE + "const double kNaN = std::numeric_limits<double>::quiet_NaN();\n",
      "tests/two/two_test.cpp": TWO + "constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();\n"},
     "kNaN is written 2 times (tests/one/one_test.cpp:13, tests/two/two_test.cpp:6)"),
    ("one array constant in a test file and a folder's own header",
     {"tests/one/one_test.cpp": ONE + 'const char* const kNames[] = {"a", "b"};\n',
      "tests/two/shared.h": 'constexpr const char* kNames[] = {"a", "b"};\n'},
     "kNames is written 2 times (tests/one/one_test.cpp:13, tests/two/shared.h:1)"),
]


class HelpersOnce(unittest.TestCase):
    def test_helpers_defined_once_pass(self):
        code, out = run(tree())
        self.assertEqual(0, code, out)
        self.assertEqual("", out)

    def test_each_second_copy_fails_naming_its_place(self):
        for what, change, want in COPIES:
            with self.subTest(what):
                files = tree()
                files.update(change)
                code, out = run(files)
                self.assertEqual(1, code, what + ":\n" + out)
                self.assertIn(want, out, what)


if __name__ == "__main__":
    unittest.main()
