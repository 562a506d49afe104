#!/usr/bin/env python3
"""Runs a command and ends, with its exit status, only once every process it
started has ended too. The web engine's helper processes outlive a test
program for a moment, still writing into the folders that the caller removes
next. This process becomes their parent when the program ends (a child
subreaper), so waiting for them needs no polling."""

import ctypes
import os
import subprocess
import sys

PR_SET_CHILD_SUBREAPER = 36


def main():
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) != 0:
        sys.exit("run_to_the_end: cannot become a subreaper: " + os.strerror(ctypes.get_errno()))
    status = subprocess.call(sys.argv[1:])
    while True:
        try:
            os.wait()
        except ChildProcessError:
            break
    sys.exit(128 - status if status < 0 else status)


if __name__ == "__main__":
    main()
