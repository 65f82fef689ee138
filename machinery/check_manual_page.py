"""Checks a manual page twice: mandoc's linter at warning level, then man rendering it
with warnings on. Any complaint from either fails the check.

    python3 -m machinery.check_manual_page [--tool TOOL=PACKAGE]... PAGE

The --tool entries name mandoc and man with their packages: a missing one fails the
check, naming its package.
"""

import argparse
import os
import subprocess
import sys

from machinery import tools


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", action="append", default=[], help="mandoc or man as TOOL=PACKAGE")
    parser.add_argument("page")
    options = parser.parse_args()
    tools.require(options.tool)
    page = options.page

    environment = dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8")
    checks = [
        ("mandoc -T lint -W warning", ["mandoc", "-T", "lint", "-W", "warning", page]),
        ("man --warnings -l", ["man", "--warnings", "-l", page]),
    ]
    failed = False
    for title, command in checks:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, capture_output=True,
                                env=environment, check=False)
        # mandoc's lint output is its findings; man's rendering goes to stdout, its
        # complaints to stderr.
        complaints = result.stderr + (result.stdout if command[0] == "mandoc" else b"")
        if result.returncode != 0 or complaints:
            failed = True
            print(f"FAIL: {title} {page}: exit status {result.returncode}")
            sys.stdout.write(complaints.decode("utf-8", "replace"))
        else:
            print(f"ok: {title} {page}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
