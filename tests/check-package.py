#!/usr/bin/env python3
"""Checks one package file that the package step made, by its kind (.tar.gz, .zip, .deb,
.rpm): the same check serves every platform that makes that kind.

    check-package.py --list LIST [--tool COMMAND:PACKAGE]... CHECK [OPTIONS]

LIST is the file in which CPack named the package it made (cmake/cpack-package-list.cmake);
the package lies in the folder that holds LIST's folder. Where a --tool's command is
missing, the check is skipped (exit status 77) and names the Debian package that has it.

Checks:
  files --expect PATH... [--package-name NAME]
        the package holds exactly the installed files PATH (relative to the install
        prefix): an archive in one folder named like the archive, a .deb or .rpm under
        /usr, the .deb with Debian's copyright file and changelog in place of LICENSE and
        its lintian overrides;
  programs --program PATH... -- CHECK-BINARY-OPTIONS...
        the programs in the package pass check-binary.py with those options (processor,
        linkage);
  lintian
        lintian -I --pedantic reports nothing beyond what the package overrides; lintian
        also checks that the programs are of the .deb's Architecture;
  rpmlint --config FILE
        rpmlint, with the project's settings, finds no error and no warning;
  rpm-install --table PATH=TABLE... -- LAUNCHER...
        installed into an empty RPM root, every case of each program's table passes on the
        installed program (run through LAUNCHER, if any), rpm --verify passes, and removing
        the package leaves no file behind.
"""

import argparse
import io
import json
import os
import posixpath
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import zipfile

TESTS = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, TESTS)
import harness  # noqa: E402  (the case runner beside this file)

SKIP = 77
# Where CPack's .deb and .rpm install, and the folder an archive unpacks to.
SYSTEM_PREFIX = "usr"


class CheckFailed(Exception):
    pass


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **options)


def kind_of(path):
    for suffix in (".tar.gz", ".zip", ".deb", ".rpm"):
        if path.endswith(suffix):
            return suffix
    raise CheckFailed(f"{path} is no package kind this check knows")


def deb_data(path):
    result = run(["dpkg-deb", "--fsys-tarfile", path])
    if result.returncode != 0:
        raise CheckFailed(f"dpkg-deb cannot read {path}: {result.stderr.decode(errors='replace')}")
    return tarfile.open(fileobj=io.BytesIO(result.stdout))


def rpm_payload(path):
    """The files of an .rpm, by name without the leading '/', from its cpio payload
    (the "newc" format rpm2cpio writes)."""
    result = run(["rpm2cpio", path])
    if result.returncode != 0:
        raise CheckFailed(f"rpm2cpio cannot read {path}: {result.stderr.decode(errors='replace')}")
    data, offset, files = result.stdout, 0, {}
    while True:
        header = data[offset:offset + 110]
        if header[:6] not in (b"070701", b"070702"):
            raise CheckFailed(f"{path}: the payload is not a cpio archive in the newc format")
        fields = [int(header[6 + 8 * number:14 + 8 * number], 16) for number in range(13)]
        mode, file_size, name_size = fields[1], fields[6], fields[11]
        name_start = offset + 110
        name = data[name_start:name_start + name_size - 1].decode()
        data_start = (name_start + name_size + 3) & ~3
        if name == "TRAILER!!!":
            return files
        if mode & 0o170000 == 0o100000:
            files[name.lstrip("./")] = data[data_start:data_start + file_size]
        offset = (data_start + file_size + 3) & ~3


def package_files(path):
    """Every regular file the package holds: its path inside the package, and a way to
    read its bytes."""
    kind = kind_of(path)
    if kind == ".zip":
        archive = zipfile.ZipFile(path)
        return {name: (lambda name=name: archive.read(name)) for name in archive.namelist() if not name.endswith("/")}
    if kind == ".rpm":
        payload = rpm_payload(path)
        return {name: (lambda name=name: payload[name]) for name in payload}
    archive = deb_data(path) if kind == ".deb" else tarfile.open(path)
    return {member.name.removeprefix("./"): (lambda member=member: archive.extractfile(member).read())
            for member in archive.getmembers() if member.isfile()}


def path_inside(path, installed):
    """Where an installed file (a path relative to the install prefix) lies in the package."""
    kind = kind_of(path)
    if kind in (".tar.gz", ".zip"):
        return posixpath.join(os.path.basename(path)[:-len(kind)], posixpath.normpath(installed))
    return posixpath.join(SYSTEM_PREFIX, posixpath.normpath(installed))


def expected_files(path, installed, package_name):
    """What the package must hold, given the installed files."""
    expected = set()
    for file in installed:
        folder, name = posixpath.split(file)
        if kind_of(path) == ".deb" and name == "LICENSE":
            expected |= {posixpath.join(folder, "copyright"), posixpath.join(folder, "changelog.gz")}
        else:
            expected.add(file)
    if kind_of(path) == ".deb":
        expected.add(f"share/lintian/overrides/{package_name}")
    return {path_inside(path, file) for file in expected}


def check_files(path, options):
    actual = set(package_files(path))
    expected = expected_files(path, options.expect, options.package_name)
    if actual != expected:
        lines = [f"  missing: {file}" for file in sorted(expected - actual)]
        lines += [f"  not expected: {file}" for file in sorted(actual - expected)]
        raise CheckFailed(f"{path} holds other files than expected:\n" + "\n".join(lines))
    return f"{path} holds exactly the {len(expected)} files expected"


def check_programs(path, options):
    files = package_files(path)
    with tempfile.TemporaryDirectory() as folder:
        extracted = []
        for program in options.program:
            inside = path_inside(path, program)
            if inside not in files:
                raise CheckFailed(f"{path} holds no {inside}")
            target = os.path.join(folder, posixpath.basename(program))
            with open(target, "wb") as file:
                file.write(files[inside]())
            extracted.append(target)
        result = run([sys.executable, os.path.join(TESTS, "check-binary.py"), *options.rest, *extracted])
        output = result.stdout.decode(errors="replace").replace(folder + os.sep, "")
        if result.returncode != 0:
            raise CheckFailed(f"the programs in {path}:\n{output}")
        return f"the programs in {path}:\n{output.rstrip()}"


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
    if not re.search(r"\b0 errors, 0 warnings\b", report):
        raise CheckFailed(f"rpmlint on {path}:\n{report}")
    return f"rpmlint: {path} is clean"


def check_rpm_install(path, options):
    name = run(["rpm", "--query", "--package", "--queryformat", "%{NAME}", path]).stdout.decode()
    with tempfile.TemporaryDirectory() as root:
        rpm = ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
        # The packages of other processors install with --ignorearch only.
        for step in (["--initdb"], ["--install", "--ignorearch", path], ["--verify", name]):
            result = run(rpm + step)
            if result.returncode != 0:
                raise CheckFailed(f"rpm {' '.join(step)} failed:\n{result.stdout.decode()}{result.stderr.decode()}")
        failed = 0
        for entry in options.table:
            program, table_path = entry.split("=", 1)
            with open(table_path, encoding="utf-8") as file:
                table = json.load(file)
            command = options.rest + [os.path.join(root, SYSTEM_PREFIX, program)]
            failed += sum(not harness.run_case(table, case, command, "lf") for case in table["cases"])
        if failed:
            raise CheckFailed(f"{failed} cases failed on the programs installed from {path}")
        erased = run(rpm + ["--erase", name])
        if erased.returncode != 0:
            raise CheckFailed(f"rpm --erase {name} failed:\n{erased.stderr.decode()}")
        database = os.path.join(root, "var", "lib", "rpm")
        left = [os.path.relpath(os.path.join(folder, file), root)
                for folder, _, files in os.walk(root) if not folder.startswith(database) for file in files]
        if left:
            raise CheckFailed(f"removing {path} left files behind:\n  " + "\n  ".join(sorted(left)))
    return f"rpm: {path} installs, verifies, passes every case and removes cleanly"


CHECKS = {
    "files": check_files,
    "programs": check_programs,
    "lintian": check_lintian,
    "rpmlint": check_rpmlint,
    "rpm-install": check_rpm_install,
}


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--list", required=True, help="the file that names the package")
    parser.add_argument("--tool", action="append", default=[], help="COMMAND:PACKAGE the check needs")
    parser.add_argument("check", choices=sorted(CHECKS))
    parser.add_argument("--expect", nargs="+", default=[])
    parser.add_argument("--package-name", default="")
    parser.add_argument("--program", nargs="+", default=[])
    parser.add_argument("--config")
    parser.add_argument("--table", nargs="+", default=[])
    # What follows "--" goes to check-binary.py, or is the launcher, untouched.
    arguments, rest = sys.argv[1:], []
    if "--" in arguments:
        split = arguments.index("--")
        arguments, rest = arguments[:split], arguments[split + 1:]
    options = parser.parse_args(arguments)
    options.rest = rest

    for tool in options.tool:
        command, package = tool.split(":", 1)
        if shutil.which(command) is None:
            print(f"SKIP: this check needs {command}, which is not installed (Debian: {package})")
            return SKIP
    try:
        with open(options.list, encoding="utf-8") as file:
            names = file.read().split()
    except FileNotFoundError:
        print(f"FAIL: no package made yet ({options.list} is missing): run the package step first")
        return 1
    if len(names) != 1:
        print(f"FAIL: {options.list} names {len(names)} packages, not one")
        return 1
    path = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(options.list))), names[0])
    try:
        print(f"ok: {CHECKS[options.check](path, options)}")
    except CheckFailed as error:
        print(f"FAIL: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
