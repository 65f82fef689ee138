"""What Debian's and RPM's linters say of a package:

  lintian
        lintian -I --pedantic reports nothing beyond what the package overrides; lintian
        also checks that the programs are of the .deb's Architecture;
  rpmlint --config FILE
        rpmlint, with the project's settings, reads the package and finds no error
        and no warning.
"""

import re

from machinery.package_checks import CheckFailed
from machinery.package_contents import run


def check_lintian(path, options):
    result = run(["lintian", "-I", "--pedantic", path])
    findings = [line for line in (result.stdout + result.stderr).decode(errors="replace").splitlines()
                if line and "running with root privileges" not in line]
    if findings or result.returncode != 0:
        raise CheckFailed(f"lintian on {path} (exit status {result.returncode}):\n" + "\n".join(findings))
    return f"lintian: {path} is clean"


def check_rpmlint(path, options):
    result = run(["rpmlint", "--config", options.config, path])
    report = (result.stdout + result.stderr).decode(errors="replace")
    # Its summary counts the packages it read: a clean report of none checked nothing.
    checked = re.search(r"\b(\d+) packages and \d+ specfiles checked\b", report)
    if not checked or checked[1] != "1":
        raise CheckFailed(f"rpmlint checked {checked[1] if checked else 'no'} packages, not the one {path}:\n{report}")
    if not re.search(r"\b0 errors, 0 warnings\b", report):
        raise CheckFailed(f"rpmlint on {path}:\n{report}")
    return f"rpmlint: {path} is clean"
