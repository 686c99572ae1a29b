#!/usr/bin/env python3
"""Runs a program of the build against the interface-only core.

    interface_core_run.py <folder of the interface-only core> <program> [arguments...]

The folder goes first into LD_LIBRARY_PATH, so the dynamic linker loads the core from there in place
of the one the program was linked with. The run fails unless the linker really resolves the core to
that folder (a wrong folder would otherwise test the full core again), and then answers the program's
own exit code.
"""
import os
import subprocess
import sys

CORE = "libveskarcore.so"


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    folder = os.path.realpath(argv[1])
    env = dict(os.environ)
    env["LD_LIBRARY_PATH"] = folder + (os.pathsep + env["LD_LIBRARY_PATH"] if env.get("LD_LIBRARY_PATH") else "")
    listing = subprocess.run(argv[2:3], env=dict(env, LD_TRACE_LOADED_OBJECTS="1"), capture_output=True, text=True)
    cores = [line.split("=>", 1)[1].split("(")[0].strip() for line in listing.stdout.splitlines()
             if line.strip().startswith(CORE) and "=>" in line]
    if len(cores) != 1 or os.path.dirname(os.path.realpath(cores[0])) != folder:
        print(f"{argv[2]} does not load the core from {folder}: {cores or listing.stdout + listing.stderr}")
        return 1
    print(f"core: {cores[0]}", flush=True)
    return subprocess.run(argv[2:], env=env).returncode


if __name__ == "__main__":
    sys.exit(main(sys.argv))
