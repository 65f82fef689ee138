"""Runs a command only where this machine's kernel starts programs of the kind it needs.

    python3 -m machinery.needs_kernel --skip-status STATUS PROBE [ARGUMENT...] -- COMMAND...

Wine runs a Windows program's own machine code on the processor, through a loader of
that kind, so a 32-bit Windows program runs under Wine only where the kernel runs 32-bit
code, and kernels may be built or set up without that. The toolchain names PROBE, a
program of that kind that exits 0 (the 32-bit Wine loader asked its version): where the
kernel refuses to start it ("Exec format error"), the command is not run and the exit
status is STATUS, which CTest reports as a skip, with the reason printed. Any other
outcome of the probe (missing, failing) is an error, never a skip; where it passes, the
command runs in place of this script and its exit status is the result.
"""

import errno
import os
import subprocess
import sys


def kernel_refuses(probe):
    """True where the kernel refuses to start the probe at all."""
    try:
        result = subprocess.run(probe, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, check=False, timeout=60)
    except OSError as error:
        if error.errno == errno.ENOEXEC:
            return True
        raise SystemExit(f"machinery.needs_kernel: cannot start {probe[0]}: {error.strerror}") from None
    if result.returncode != 0:
        raise SystemExit(f"machinery.needs_kernel: {' '.join(probe)} started but exited with {result.returncode}")
    return False


def main():
    arguments = sys.argv[1:]
    if (len(arguments) < 5 or arguments[0] != "--skip-status" or not arguments[1].isdigit()
            or "--" not in arguments[3:]):
        sys.exit(__doc__)
    separator = arguments.index("--", 3)
    skip_status, probe, command = int(arguments[1]), arguments[2:separator], arguments[separator + 1:]
    if not command:
        sys.exit(__doc__)
    if kernel_refuses(probe):
        print(f"SKIP: this machine's kernel does not start {probe[0]} (Exec format error), "
              f"so it cannot run: {' '.join(command)}")
        return skip_status
    sys.stdout.flush()
    os.execvp(command[0], command)
    return 1


if __name__ == "__main__":
    sys.exit(main())
