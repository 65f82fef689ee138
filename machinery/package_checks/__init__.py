"""The checks of one package file that machinery/check_package.py runs, a module for each
concern: what the package holds (contents), what Debian's and RPM's linters say
(linters), the fields and changelog it describes itself with (metadata), what its
programs are built from (built_from), the .rpm installed (rpm_install), the MSI
installed under Wine (msi_install) and the MSI's tables (msi_tables). Each check is a
function check_NAME(path, options) that returns what it found, in a line, or raises
CheckFailed with what is wrong."""


class CheckFailed(Exception):
    pass


def differences(what, actual, expected):
    """The lines that say how ACTUAL, a set, differs from EXPECTED, which the links give."""
    if actual == expected:
        return []
    return ([f"{what} lacks: {item}" for item in sorted(expected - actual)]
            + [f"{what} has, though the links do not: {item}" for item in sorted(actual - expected)])
