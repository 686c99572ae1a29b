"""header_cases.py: what the header checkers share: the lines of the departures page's table
"Declarations", and for their self-tests each case's header written as VeskarLib/V.h of a
temporary folder, the checker's faults counted against the case's number."""
import os
import tempfile


def declarations_lines(page):
    """The lines of the section "### Declarations" of the departures page, up to the next heading."""
    lines = page.splitlines()
    start = next(i for i, line in enumerate(lines) if line.startswith("### Declarations"))
    section = []
    for line in lines[start + 1:]:
        if line.startswith("#"):
            break
        section.append(line)
    return section


def run_header_cases(cases, faults_of):
    """For each (what, header text, expected number of faults, arguments) of cases, faults_of(folder,
    *arguments) answers the faults of the headers in folder. Prints each case that differs and a
    summary; answers the exit code (1 when a case differs)."""
    failed = 0
    for what, header, want, arguments in cases:
        with tempfile.TemporaryDirectory() as tmp:
            os.makedirs(os.path.join(tmp, "VeskarLib"))
            with open(os.path.join(tmp, "VeskarLib", "V.h"), "w", encoding="utf-8") as f:
                f.write(header)
            got = faults_of(tmp, *arguments)
        if len(got) != want:
            failed += 1
            print("self-test '%s': %d faults, expected %d: %s" % (what, len(got), want, got))
    print("self-test: %d of %d cases as expected" % (len(cases) - failed, len(cases)))
    return 1 if failed else 0
