#!/usr/bin/env python3
"""Runs a script test in a working folder of its own, emptied first.

    own_folder.py <folder> <command> [arguments...]

The folder (test-folders/<test name> in the test's folder of the build) is removed with all it
holds, made again, entered, and the command takes this process's place there: ctest's time limit
ends the command itself, and what an aborted earlier run left in the folder is gone.
"""
import os
import shutil
import stat
import sys


def empty(folder):
    """Removes the folder and all it holds; a folder a test took its rights from gets them back."""
    def give_back(_function, path, _error):
        os.chmod(os.path.dirname(path), stat.S_IRWXU)
        if os.path.isdir(path) and not os.path.islink(path):
            os.chmod(path, stat.S_IRWXU)
            shutil.rmtree(path, onerror=give_back)
        else:
            os.remove(path)
    if os.path.lexists(folder):
        shutil.rmtree(folder, onerror=give_back)


def main(argv):
    if len(argv) < 3:
        sys.stderr.write(__doc__)
        return 2
    folder = os.path.abspath(argv[1])
    empty(folder)
    os.makedirs(folder)
    os.chdir(folder)
    os.execvp(argv[2], argv[2:])
    return 127


if __name__ == "__main__":
    sys.exit(main(sys.argv))
