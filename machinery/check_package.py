"""Checks one package file that the package step made, by its kind (.tar.gz, .zip, .deb,
.rpm, .msi): the same check serves every platform that makes that kind.

    python3 -m machinery.check_package --list LIST [--tool TOOL=PACKAGE]... CHECK [OPTIONS]

LIST is the file in which CPack named the package it made (cmake/cpack/package-list.cmake);
the package lies in the folder that holds LIST's folder. Where a --tool is missing, the
check fails and names the Debian package that has it (machinery/tools.py).

Checks, each described in its module of machinery/package_checks/:
  files, programs                            contents.py: what the package holds
  lintian, rpmlint                           linters.py: what Debian's and RPM's linters say
  links, changelog                           metadata.py: what the package says of itself
  components, bom                            built_from.py: what its programs are built from
  rpm-install                                rpm_install.py: the .rpm installed
  msi-install                                msi_install.py: the MSI installed under Wine
  msi-rules, msi-reproducible                msi_tables.py: the MSI's tables
"""

import argparse
import os
import sys

from machinery import components, tools
from machinery.package_checks import CheckFailed, built_from, contents, linters, metadata, msi_install, msi_tables, \
    rpm_install
from machinery.package_contents import PackageError

CHECKS = {
    "files": contents.check_files,
    "programs": contents.check_programs,
    "lintian": linters.check_lintian,
    "rpmlint": linters.check_rpmlint,
    "links": metadata.check_links,
    "changelog": metadata.check_changelog,
    "components": built_from.check_components,
    "bom": built_from.check_bom,
    "rpm-install": rpm_install.check_rpm_install,
    "msi-install": msi_install.check_msi_install,
    "msi-rules": msi_tables.check_msi_rules,
    "msi-reproducible": msi_tables.check_msi_reproducible,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", required=True, help="the file that names the package")
    parser.add_argument("--tool", action="append", default=[], help="TOOL=PACKAGE the check needs")
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--expect", nargs="+", default=[])
    parser.add_argument("--deb-in-place-of-license", nargs="+", default=[])
    parser.add_argument("--deb-lintian-overrides")
    parser.add_argument("--program", nargs="+", default=[])
    parser.add_argument("--config")
    parser.add_argument("--table", nargs="+", default=[])
    parser.add_argument("--link-records", nargs="+", default=[])
    parser.add_argument("--licenses")
    parser.add_argument("--build-dir")
    parser.add_argument("--project-license")
    parser.add_argument("--runtime-libraries", nargs="+", default=[])
    parser.add_argument("--project")
    parser.add_argument("--upgrade-code")
    parser.add_argument("--msi-architecture")
    parser.add_argument("--revision")
    parser.add_argument("--home-page")
    parser.add_argument("--update-url")
    # What follows "--" goes to machinery.check_binary, or is the launcher, untouched.
    arguments, rest = sys.argv[1:], []
    if "--" in arguments:
        split = arguments.index("--")
        arguments, rest = arguments[:split], arguments[split + 1:]
    options = parser.parse_args(arguments)
    options.rest = rest

    tools.require(options.tool)
    try:
        with open(options.list, encoding="utf-8") as file:
            names = file.read().split()
    except FileNotFoundError:
        print(f"FAIL: no package made ({options.list} is missing): the test package.make.<kind> makes them")
        return 1
    if len(names) != 1:
        print(f"FAIL: {options.list} names {len(names)} packages, not one")
        return 1
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(options.list))), names[0])
    try:
        print(f"ok: {CHECKS[options.check](path, options)}")
    except (CheckFailed, PackageError, components.ResolveError) as error:
        print(f"FAIL: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
