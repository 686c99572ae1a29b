"""table_cases.py: what the script tests of the generators' table checks share: a table of a few
lines written to a temporary file for the loader under test, and the check that each bad table of
a list of cases is refused with an error whose message holds the expected words."""
import os
import tempfile


def load_table(lines, load):
    """Writes the lines as a table file and answers load(path); the file is removed afterwards."""
    with tempfile.NamedTemporaryFile("w", suffix=".tsv", delete=False, encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")
    try:
        return load(f.name)
    finally:
        os.unlink(f.name)


def assert_refused(test, cases, load, error):
    """For each (what, lines, message) of cases: load_table(lines, load) raises error with message."""
    for what, lines, message in cases:
        with test.subTest(what):
            with test.assertRaises(error) as caught:
                load_table(lines, load)
            test.assertIn(message, str(caught.exception))
