#!/usr/bin/env python3
"""Checks that the lock path of the built core reads the thread serial without a call.

  lock_path_tls.py <libveskarcore.so>

Every lock and unlock of a mutex, and of a variable lock of the procedure threads, reads the calling
thread's serial (runtime/thread_serial.h). Read in the general-dynamic TLS model of a shared
library that read is a call of __tls_get_addr each time; the serial is kept in initial-exec TLS so
that it is a load. The check disassembles the core (objdump) and fails on a call of __tls_get_addr
in the functions of that path, or when it does not find them.
"""
import re
import subprocess
import sys

# Demangled names (their start) of the functions of the lock path; the first four must be there.
REQUIRED = ("vcore::tools::(anonymous namespace)::op_lock_mutex(",
            "vcore::tools::(anonymous namespace)::op_unlock_mutex(",
            "vcore::tools::(anonymous namespace)::op_try_lock_mutex(",
            "vcore::tools::(anonymous namespace)::op_get_current_vthread_id(")
# Where the compiler keeps them out of line: the serial itself and the threads' owned lock,
# and the variable locks of the procedure threads (with the bodies they run).
OPTIONAL = ("vcore::thread_serial(", "vcore::(anonymous namespace)::OwnedLock::lock(",
            "vcore::(anonymous namespace)::OwnedLock::unlock(", "VXThreadLockGlobalVar",
            "VXThreadUnlockGlobalVar", "VXThreadLockLocalVar", "VXThreadUnlockLocalVar")
HEADER = re.compile(r"^[0-9a-f]+ <(.*)>:$")


def functions(disassembly):
    """{demangled name: [instruction lines]} of the disassembly."""
    out, name = {}, None
    for line in disassembly.splitlines():
        m = HEADER.match(line)
        if m:
            name = m.group(1)
            out[name] = []
        elif name is not None and line.strip():
            out[name].append(line)
    return out


def main(argv):
    if len(argv) != 2:
        sys.stderr.write(__doc__)
        return 2
    text = subprocess.run(["objdump", "-d", "--no-show-raw-insn", "-C", argv[1]], capture_output=True,
                          text=True, check=True).stdout
    found = functions(text)
    faults = []
    for want in REQUIRED + OPTIONAL:
        names = [n for n in found if n.startswith(want)]
        if not names and want in REQUIRED:
            faults.append("%s is not in %s" % (want.rstrip("("), argv[1]))
        for name in names:
            for line in found[name]:
                if re.search(r"\bcall.*__tls_get_addr", line):
                    faults.append("%s calls __tls_get_addr: %s" % (name, line.strip()))
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
