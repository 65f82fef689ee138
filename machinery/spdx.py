"""License expressions, held to the SPDX license list before any is written: a license or
exception that SPDX does not know, or one in the wrong place (a license after WITH),
stops whatever was about to write it, naming it. The list is the one Debian's
python3-license-expression carries.

    python3 -m machinery.spdx check EXPRESSION...     exits 1, naming the problem, unless every one is sound
    python3 -m machinery.spdx combine EXPRESSION...   prints them joined with AND, each expression once
    python3 -m machinery.spdx licenses EXPRESSION...  prints each license they name, once, a line each
    python3 -m machinery.spdx exceptions EXPRESSION...
                                    prints each exception they name, once, a line each
    python3 -m machinery.spdx same EXPRESSION OTHER
                                    exits 1, naming both, unless the two allow the same

Every writer and check of the project's license expressions goes through this module.
"""

import sys

# Debian's python3-license-expression
from license_expression import LicenseWithExceptionSymbol, combine_expressions, get_spdx_licensing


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


def combined(expressions, where):
    """The expressions joined with AND, each once, checked."""
    return checked(str(combine_expressions(list(expressions), licensing=_LICENSING)), where)


def equivalent(first, second):
    """Whether two expressions allow the same, whatever their order and grouping."""
    return _LICENSING.is_equivalent(first, second)


def licenses_and_exceptions(expression):
    """The licenses and the exceptions an expression names, each sorted, once."""
    licenses, exceptions = set(), set()
    for symbol in _LICENSING.license_symbols(_LICENSING.parse(expression), decompose=False):
        if isinstance(symbol, LicenseWithExceptionSymbol):
            licenses.add(symbol.license_symbol.key)
            exceptions.add(symbol.exception_symbol.key)
        else:
            licenses.add(symbol.key)
    return sorted(licenses), sorted(exceptions)


def main():
    command, expressions = (sys.argv[1], sys.argv[2:]) if len(sys.argv) > 2 else (None, [])
    try:
        for expression in expressions:
            checked(expression, f"machinery.spdx {command}")
        if command == "combine":
            print(combined(expressions, "machinery.spdx combine"))
        elif command in ("licenses", "exceptions"):
            lists = [licenses_and_exceptions(expression) for expression in expressions]
            index = 0 if command == "licenses" else 1
            print("\n".join(sorted({name for both in lists for name in both[index]})))
        elif command == "same" and len(expressions) == 2:
            if not equivalent(*expressions):
                sys.exit(f"FAIL: machinery.spdx same: the license expressions {expressions[0]!r} and "
                         f"{expressions[1]!r} differ")
        elif command != "check":
            sys.exit(__doc__)
    except UnknownLicense as error:
        sys.exit(f"FAIL: {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
