#!/usr/bin/env python3
"""License expressions, held to the SPDX license list before any is written: a license or
exception that SPDX does not know, or one in the wrong place (a license after WITH),
stops whatever was about to write it, naming it. The list is the one Debian's
python3-license-expression carries.

    spdx.py check EXPRESSION...     exits 1, naming the problem, unless every one is sound
"""

import sys

from license_expression import get_spdx_licensing  # Debian's python3-license-expression


class UnknownLicense(Exception):
    pass


_LICENSING = get_spdx_licensing()


def checked(expression, where):
    """The expression, if SPDX knows every license and exception in it; otherwise raises
    UnknownLicense, saying where the expression comes from."""
    info = _LICENSING.validate(expression, strict=True)
    if info.errors or info.invalid_symbols:
        unknown = ", ".join(info.invalid_symbols)
        raise UnknownLicense(f"{where}: the license expression '{expression}' names what SPDX does not know "
                             f"as used there: {unknown} ({'; '.join(info.errors)})")
    return expression


def main():
    if len(sys.argv) < 3 or sys.argv[1] != "check":
        sys.exit(__doc__)
    try:
        for expression in sys.argv[2:]:
            checked(expression, "spdx.py check")
    except UnknownLicense as error:
        sys.exit(f"FAIL: {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
