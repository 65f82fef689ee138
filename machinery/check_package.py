"""Checks one package file that the package step made, by its kind (.tar.gz, .zip, .deb,
.rpm, .msi): the same check serves every platform that makes that kind.

    python3 -m machinery.check_package --list LIST [--tool TOOL=PACKAGE]... CHECK [OPTIONS]

LIST is the file in which CPack named the package it made (cmake/cpack/package-list.cmake);
the package lies in the folder that holds LIST's folder. Where a --tool is missing, the
check fails and names the Debian package that has it (machinery/tools.py).

Checks:
  files --expect PATH... [--deb-in-place-of-license NAME...]
        [--deb-lintian-overrides PATH]
        the package holds exactly the installed files PATH (relative to the install
        prefix): an archive in one folder named like the archive, a .deb or .rpm under
        /usr, an MSI in Programs/NAME of the user's local folder (--project NAME), the
        .deb with the files named in place of LICENSE (Debian's copyright file and
        changelog) and its lintian overrides;
  programs --program PATH... -- CHECK-BINARY-OPTIONS...
        the programs in the package pass machinery.check_binary with those options (processor,
        linkage);
  lintian
        lintian -I --pedantic reports nothing beyond what the package overrides; lintian
        also checks that the programs are of the .deb's Architecture;
  rpmlint --config FILE
        rpmlint, with the project's settings, reads the package and finds no error
        and no warning;
  changelog
        the .deb's changelog (changelog.gz in its documents' folder), read with Debian's
        python3-debian, names the package and its Version in its newest entry; lintian
        does not compare them, and rpmlint does for the .rpm;
  rpm-install --table PATH=TABLE... -- LAUNCHER...
        installed into an empty RPM root, every case of each program's table passes on the
        installed program (run through LAUNCHER, if any), rpm --verify passes, and removing
        the package leaves no file behind;
  msi-install --project NAME --upgrade-code GUID --msi-architecture ARCH
              --table PATH=TABLE... -- WINE
        in a fresh Wine prefix (WINE is the loader the tests run the programs with), with
        C:\\kept on the user's PATH: ALLUSERS=1 and ALLUSERS=2 are refused; msiexec installs
        the MSI with no user interface; a later version, made here from the MSI's own
        files, installs over it (the list of installed programs then shows that version);
        it is installed again (REINSTALL=ALL); the earlier one is refused over it; it is
        removed, installed again and removed again. After each install the PATH holds its
        folder, %LOCALAPPDATA%\\Programs\\NAME, once, with no empty entry before it (where
        cmd stops looking), and C:\\kept; a new cmd runs each program by its name, and
        every case of its table marked "installed" passes. After each removal the PATH is
        as it was, and no file, folder or registry entry of it is left. msiinfo shows the
        package needs no elevation (the summary's word count) and the UpgradeCode GUID;
  msi-rules
        the MSI's tables hold to the rules of Windows Installer's validation (its ICEs)
        that apply to a per-user package, each on its own: every component in a feature
        (ICE21); a component whose key is its folder creates it (ICE18); a component that
        installs into the user's profile is keyed by a value under HKCU, not by its file
        (ICE38, ICE57); every folder it creates in the profile is removed again (ICE64);
        and a launch condition refuses ALLUSERS, under which it would be registered for
        every user while its files go to one user's profile (ICE91); and each program's
        row of the File table carries the version of the program's version resource;
  msi-reproducible --project NAME --upgrade-code GUID --msi-architecture ARCH --revision SHA
        made again from its own files with the same version, codes and commit SHA, the
        MSI has the same tables, files and summary; msitools writes the time it runs into
        the summary and cannot be told another, so those two times alone may differ;
  links --home-page URL [--update-url URL]
        the package links to the project's home page URL where its kind has a field for
        it: the .deb's Homepage, the .rpm's URL, the MSI's About and Help links in the
        list of installed programs, whose update link is the --update-url given (none
        where none is); and the MSI offers no Modify there (ARPNOMODIFY), having nothing
        to modify;
  components --link-records RECORD... --licenses DIR --build-dir DIR --project-license SPDX
             --runtime-libraries NAME...
        every program's link record shows each runtime library the build declares (by
        the names the license records provide), so that a record that lost one fails;
        and the NOTICES in the package name exactly the components that the link records
        name, traced afresh (machinery/components.py), and so do the .deb's Built-Using
        and the .rpm's License and Provides: bundled(...);
  bom --link-records ...
        the bill of materials beside the package, <package>.cdx.json, is valid CycloneDX
        (machinery/validate_sbom.py, against the schema pinned there), names those
        components, and lists every file of the package with its SHA-256.
"""

import argparse
import gzip
import hashlib
import json
import os
import posixpath
import re
import sys
import tempfile

from machinery import components, harness, spdx, tools
from machinery.wine import Wine
from machinery.package_contents import (PackageError, kind_of, msi_differences, msi_properties, msi_table,
                                        package_files, run, windows_version)
from debian.changelog import Changelog  # Debian's python3-debian

# Where CPack's .deb and .rpm install, and the folder an archive unpacks to; an MSI
# installs in the user's programs folder, in a folder of the project's name.
SYSTEM_PREFIX = "usr"
MSI_PROGRAMS = "Programs"


class CheckFailed(Exception):
    pass


def path_inside(path, installed, options):
    """Where an installed file (a path relative to the install prefix) lies in the package."""
    kind = kind_of(path)
    if kind in (".tar.gz", ".zip"):
        return posixpath.join(os.path.basename(path)[:-len(kind)], posixpath.normpath(installed))
    if kind == ".msi":
        return posixpath.join(MSI_PROGRAMS, options.project, posixpath.normpath(installed))
    return posixpath.join(SYSTEM_PREFIX, posixpath.normpath(installed))


def expected_files(path, options):
    """What the package must hold, given the installed files."""
    expected = set()
    for file in options.expect:
        folder, name = posixpath.split(file)
        if kind_of(path) == ".deb" and name == "LICENSE":
            expected |= {posixpath.join(folder, other) for other in options.deb_in_place_of_license}
        else:
            expected.add(file)
    if kind_of(path) == ".deb":
        expected.add(options.deb_lintian_overrides)
    return {path_inside(path, file, options) for file in expected}


def check_files(path, options):
    actual = set(package_files(path))
    expected = expected_files(path, options)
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
            inside = path_inside(path, program, options)
            if inside not in files:
                raise CheckFailed(f"{path} holds no {inside}")
            target = os.path.join(folder, posixpath.basename(program))
            with open(target, "wb") as file:
                file.write(files[inside]())
            extracted.append(target)
        result = run([sys.executable, "-m", "machinery.check_binary", *options.rest, *extracted])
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
    # Its summary counts the packages it read: a clean report of none checked nothing.
    checked = re.search(r"\b(\d+) packages and \d+ specfiles checked\b", report)
    if not checked or checked[1] != "1":
        raise CheckFailed(f"rpmlint checked {checked[1] if checked else 'no'} packages, not the one {path}:\n{report}")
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
        failed = ran = 0
        for entry in options.table:
            program, table_path = entry.split("=", 1)
            table = harness.load_table(table_path)
            command = options.rest + [os.path.join(root, SYSTEM_PREFIX, program)]
            failed += sum(not harness.run_case(table, case, command, "lf") for case in table["cases"])
            ran += len(table["cases"])
        if not ran:
            raise CheckFailed(f"no case table was given to run on the programs installed from {path}")
        if failed:
            raise CheckFailed(f"{failed} of {ran} cases failed on the programs installed from {path}")
        erased = run(rpm + ["--erase", name])
        if erased.returncode != 0:
            raise CheckFailed(f"rpm --erase {name} failed:\n{erased.stderr.decode()}")
        database = os.path.join(root, "var", "lib", "rpm")
        left = [os.path.relpath(os.path.join(folder, file), root)
                for folder, _, files in os.walk(root) if not folder.startswith(database) for file in files]
        if left:
            raise CheckFailed(f"removing {path} left files behind:\n  " + "\n  ".join(sorted(left)))
    return f"rpm: {path} installs, verifies, passes all {ran} cases and removes cleanly"


def msi_property(path, name):
    return msi_properties(path).get(name)


def msi_made_again(path, out, version, revision, options):
    """OUT: an MSI made by machinery/make_msi.py from the files of the MSI PATH, with its
    manufacturer and links, and the given version and revision."""
    with tempfile.TemporaryDirectory() as files:
        run(["msiextract", "-C", files, path])
        made = run([sys.executable, "-m", "machinery.make_msi",
                    "--tree", os.path.join(files, MSI_PROGRAMS, options.project), "--out", out,
                    "--name", options.project, "--version", version,
                    "--manufacturer", msi_property(path, "Manufacturer"), "--upgrade-code", options.upgrade_code,
                    "--architecture", options.msi_architecture,
                    "--home-page", msi_property(path, "ARPURLINFOABOUT"),
                    "--update-url", msi_property(path, "ARPURLUPDATEINFO") or "", "--revision", revision])
    if made.returncode != 0:
        raise CheckFailed(f"{path} could not be made again, version {version}:\n{made.stderr.decode()}")
    return out


def later_version(version):
    parts = version.split(".")
    return ".".join(parts[:-1] + [str(int(parts[-1]) + 1)])


def check_msi_install(path, options):
    problems = []
    summary = run(["msiinfo", "suminfo", path]).stdout.decode()
    word_count = re.search(r"^Source: (\d+)", summary, re.MULTILINE)
    # Bit 8 of the word count: the package needs no elevation.
    if not word_count or not int(word_count.group(1)) & 8:
        problems.append(f"its summary does not say it needs no elevation ({word_count and word_count.group(0)})")
    upgrade_code = msi_property(path, "UpgradeCode")
    if upgrade_code != f"{{{options.upgrade_code.upper()}}}":
        problems.append(f"its UpgradeCode is {upgrade_code}, not {{{options.upgrade_code.upper()}}}")
    version = msi_property(path, "ProductVersion")
    kept = "C:\\kept"
    ran = 0
    with tempfile.TemporaryDirectory() as folder:
        wine = Wine(options.rest, folder)
        try:
            def user_path():
                # Every entry as it stands, empty ones too: cmd stops looking at the first.
                value = wine.registry_value("HKCU\\Environment", "PATH") or ""
                return value.split(";") if value else []

            def installed(msi, when, *arguments):
                status, output = wine.call(["msiexec", "/i", msi, *arguments, "/qn"])
                if status != 0:
                    raise CheckFailed(f"msiexec /i {os.path.basename(msi)} ({when}) failed with {status}:\n{output}")

            def usable(when):
                """The folder on the PATH once, no empty entry before it, the user's own
                entry kept, and every program's installed cases passing by name."""
                nonlocal ran
                entries = user_path()
                ours = [index for index, entry in enumerate(entries)
                        if entry.rstrip("\\").endswith(f"\\Programs\\{options.project}")]
                if len(ours) != 1 or "" in entries[:ours[0]] or kept not in entries:
                    problems.append(f"{when}, the user's PATH is {';'.join(entries)!r}: not {kept!r} and the folder "
                                    f"%LOCALAPPDATA%\\Programs\\{options.project} once, with no empty entry "
                                    "before it")
                failed = count = 0
                for entry in options.table:
                    program, table_path = entry.split("=", 1)
                    table = harness.load_table(table_path)
                    by_name = os.path.splitext(posixpath.basename(program))[0]
                    command = options.rest + ["cmd", "/c", by_name]
                    cases = [case for case in table["cases"] if case.get("installed")]
                    if not cases:
                        raise CheckFailed(f"{table_path} marks no case installed: {by_name} is never run by its name")
                    failed += sum(not harness.run_case(table, case, command, "crlf") for case in cases)
                    count += len(cases)
                if failed:
                    problems.append(f"{when}, {failed} of {count} installed cases failed, run by name in a new cmd")
                ran += count

            def removed(msi, when):
                status, output = wine.call(["msiexec", "/x", msi, "/qn"])
                if status != 0:
                    raise CheckFailed(f"msiexec /x ({when}) failed with {status}:\n{output}")
                if user_path() != [kept]:
                    problems.append(f"{when}, the user's PATH is {';'.join(user_path())!r}, not {kept!r}")
                if wine.installed_version(options.project) is not None:
                    problems.append(f"{when}, the list of installed programs still shows it")
                if wine.registry_value(f"HKCU\\Software\\{options.project}", "InstallFolder") is not None:
                    problems.append(f"{when}, HKCU\\Software\\{options.project} is still there")
                left = wine.folders_named(options.project)
                if left:
                    problems.append(f"{when}, its folder is still there: " + ", ".join(left))

            wine.call(["reg", "add", "HKCU\\Environment", "/v", "PATH", "/t", "REG_SZ", "/d", kept, "/f"])
            # For every user, it would be registered per machine with its files in one profile.
            for every_user in (["ALLUSERS=1"], ["ALLUSERS=2"]):
                status, _ = wine.call(["msiexec", "/i", path, *every_user, "/qn"])
                if status == 0 or wine.installed_version(options.project) is not None:
                    problems.append(f"msiexec /i with {' '.join(every_user)} installed it, for every user")
            installed(path, "install")
            usable("after install")

            later = msi_made_again(path, os.path.join(folder, "later.msi"), later_version(version), "later", options)
            installed(later, "upgrade")
            shown = wine.installed_version(options.project)
            if shown != later_version(version):
                problems.append(f"after the upgrade, the installed version is {shown}, not {later_version(version)}")
            usable("after the upgrade")
            installed(later, "reinstall", "REINSTALL=ALL", "REINSTALLMODE=vomus")
            usable("after a reinstall")
            status, _ = wine.call(["msiexec", "/i", path, "/qn"])
            if status == 0 or wine.installed_version(options.project) != later_version(version):
                problems.append(f"{version} installed over {later_version(version)}: no downgrade refused")

            removed(later, "after removal")
            installed(later, "install after removal")
            usable("after removal and install again")
            removed(later, "after a second removal")
        finally:
            wine.close()
    if problems:
        raise CheckFailed(f"{path} under Wine:\n  " + "\n  ".join(problems))
    return (f"{path}: installed per user with no elevation (ALLUSERS refused), on the PATH once, {ran} installed "
            f"cases passing by name after install, upgrade to {later_version(version)}, reinstall and a removal and "
            "install again; the downgrade refused, removed cleanly twice")


# The standard folders of a user's profile, where a per-user MSI installs.
PROFILE_FOLDERS = {"AppDataFolder", "LocalAppDataFolder", "PersonalFolder", "DesktopFolder", "StartMenuFolder",
                   "ProgramMenuFolder", "StartupFolder", "FavoritesFolder", "TemplateFolder", "SendToFolder"}
# The Component table's Attributes bit of a component keyed by a registry value, and the
# Registry table's Root of HKEY_CURRENT_USER.
REGISTRY_KEY_PATH = 0x4
HKCU = "1"


def check_msi_rules(path, options):
    components = {row["Component"]: row for row in msi_table(path, "Component")}
    parents = {row["Directory"]: row["Directory_Parent"] for row in msi_table(path, "Directory")}
    registry = {row["Registry"]: row for row in msi_table(path, "Registry")}
    in_features = {row["Component_"] for row in msi_table(path, "FeatureComponents")}
    created = {(row["Directory_"], row["Component_"]) for row in msi_table(path, "CreateFolder")}
    removed = {row["DirProperty"] for row in msi_table(path, "RemoveFile") if not row["FileName"]}
    files = msi_table(path, "File")
    launch_conditions = [row["Condition"] for row in msi_table(path, "LaunchCondition")]

    def in_profile(directory):
        while directory:
            if directory in PROFILE_FOLDERS:
                return True
            directory = parents.get(directory)
        return False

    problems = []
    if not components:
        problems.append("it has no component")
    for name, component in sorted(components.items()):
        if name not in in_features:
            problems.append(f"ICE21: the component {name} belongs to no feature")
        if not component["KeyPath"] and (component["Directory_"], name) not in created:
            problems.append(f"ICE18: the component {name} is keyed by its folder, which it does not create")
        if in_profile(component["Directory_"]):
            key = registry.get(component["KeyPath"])
            if not int(component["Attributes"]) & REGISTRY_KEY_PATH or not key or key["Root"] != HKCU:
                problems.append(f"ICE38: the component {name} installs into the user's profile and is keyed by "
                                f"{component['KeyPath'] or 'its folder'}, not by a value under HKCU")
    for row in registry.values():
        if row["Root"] != HKCU and in_profile(components.get(row["Component_"], {}).get("Directory_")):
            problems.append(f"ICE57: the component {row['Component_']} installs into the user's profile and writes "
                            f"{row['Key']} for every user")
    for directory in sorted(parents):
        if in_profile(directory) and directory not in PROFILE_FOLDERS and directory not in removed:
            problems.append(f"ICE64: the folder {directory}, created in the user's profile, is never removed")
    if any(in_profile(components[row["Component_"]]["Directory_"]) for row in files):
        if "ALLUSERS" in msi_properties(path):
            problems.append("ICE91: it installs into the user's profile, and sets ALLUSERS")
        if not any(condition.startswith("NOT ALLUSERS") for condition in launch_conditions):
            problems.append("ICE91: it installs into the user's profile, and no launch condition refuses ALLUSERS")
    # Each program's row carries the version of its version resource, by which an upgrade
    # replaces it.
    contents = {posixpath.basename(inside): read for inside, read in package_files(path).items()}
    programs = 0
    for row in files:
        name = row["FileName"].split("|")[-1]
        data = contents[name]() if name in contents else b""
        if data[:2] != b"MZ":
            continue
        programs += 1
        with tempfile.NamedTemporaryFile(suffix=".exe") as program:
            program.write(data)
            program.flush()
            found = windows_version(program.name)
        if not found or row["Version"] != found[0]:
            problems.append(f"the File table gives {name} the version {row['Version'] or 'none'}, not that of its "
                            f"version resource, {found[0] if found else 'none'}")
    if not programs:
        problems.append("it installs no Windows program")
    if problems:
        raise CheckFailed(f"{path} breaks Windows Installer's rules:\n  " + "\n  ".join(problems))
    return (f"{path}: its {len(components)} components and {len(parents)} folders hold to ICE18, ICE21, ICE38, "
            f"ICE57, ICE64 and ICE91, and its {programs} programs carry their versions")


def check_links(path, options):
    if not options.home_page:
        raise CheckFailed("no --home-page to hold the package's links to")
    kind = kind_of(path)
    if kind == ".deb":
        found = {"Homepage": run(["dpkg-deb", "--field", path, "Homepage"]).stdout.decode().strip()}
        expected = {"Homepage": options.home_page}
    elif kind == ".rpm":
        found = {"URL": run(["rpm", "--query", "--package", "--queryformat", "%{URL}", path]).stdout.decode()}
        expected = {"URL": options.home_page}
    elif kind == ".msi":
        properties = msi_properties(path)
        expected = {"ARPURLINFOABOUT": options.home_page, "ARPHELPLINK": options.home_page, "ARPNOMODIFY": "1",
                    "ARPURLUPDATEINFO": options.update_url or None}
        found = {name: properties.get(name) for name in expected}
    else:
        raise CheckFailed(f"{path}: a {kind} has no field for a home page")
    problems = [f"its {name} is {found[name]!r}, not {value!r}" for name, value in expected.items()
                if found[name] != value]
    if problems:
        raise CheckFailed(f"{path}:\n  " + "\n  ".join(problems))
    return f"{path} links to {options.home_page} ({', '.join(expected)})"


def check_msi_reproducible(path, options):
    with tempfile.TemporaryDirectory() as folder:
        again = msi_made_again(path, os.path.join(folder, os.path.basename(path)),
                               msi_property(path, "ProductVersion"), options.revision, options)
        differing, first = msi_differences(path, again)
    if differing:
        raise CheckFailed(f"{path}, made again from its files and the same commit, differs in: " + ", ".join(differing))
    return (f"{path}, made again from its files and the same commit, has the same {len(first)} tables, files and "
            "summary, but for the times msitools writes into the summary, which it cannot be told")


def check_changelog(path, options):
    files = package_files(path)
    fields = {name: run(["dpkg-deb", "--field", path, name]).stdout.decode().strip() for name in ("Package", "Version")}
    logs = [name for name in files if posixpath.basename(name) == "changelog.gz"]
    if len(logs) != 1:
        raise CheckFailed(f"{path} holds {len(logs)} changelog.gz files, not one")
    newest = Changelog(gzip.decompress(files[logs[0]]()).decode(), max_blocks=1)
    if (newest.package, str(newest.version)) != (fields["Package"], fields["Version"]):
        raise CheckFailed(f"the newest entry of {logs[0]} in {path} is for {newest.package} {newest.version}, "
                          f"not the package's {fields['Package']} {fields['Version']}")
    return f"the changelog of {path} begins with {newest.package} {newest.version}"


def linked_components(options):
    """What the programs' link records say they are built from, traced afresh: a
    (source, version) pair for each component, with its license record. Each program
    must show every runtime library the build declares, which the preset states
    independently of the tracing."""
    records = components.load_records(options.licenses)
    linked = {}
    for record, used in components.traced(options.link_records, options.build_dir, records).items():
        provided = set()
        for _, _, source, version in used:
            linked[(source, version)] = records[source]
            provided.update(records[source]["provides"])
        lacking = sorted(set(options.runtime_libraries) - provided)
        if lacking:
            raise CheckFailed(f"{os.path.basename(record)} shows no {', '.join(lacking)}, which every program of "
                              "this build is linked with (RUNTIME_LIBRARIES): the link record misses what the "
                              "program is built from")
    return linked


def differences(what, actual, expected):
    if actual == expected:
        return []
    return ([f"{what} lacks: {item}" for item in sorted(expected - actual)]
            + [f"{what} has, though the links do not: {item}" for item in sorted(actual - expected)])


def check_components(path, options):
    """The notices in the package name exactly the components the link records name,
    and so do the .deb's Built-Using, and the .rpm's License and Provides."""
    linked = linked_components(options)
    expected = {f"{source} {version}" for source, version in linked}
    files = package_files(path)
    (notices,) = [name for name in files if posixpath.basename(name) == "NOTICES"] or [None]
    if notices is None:
        raise CheckFailed(f"{path} holds no NOTICES")
    # The list of components stands before the first copyright file the notices quote.
    listing = files[notices]().decode().split("\n====", 1)[0]
    named = set(re.findall(r"^  (\S+ \S+) \(", listing, re.MULTILINE))
    problems = differences("NOTICES", named, expected)
    kind = kind_of(path)
    if kind == ".deb":
        field = run(["dpkg-deb", "--field", path, "Built-Using"]).stdout.decode()
        built_using = {f"{source} {version}" for source, version in components.built_using_field(field).items()}
        problems += differences("Built-Using", built_using, expected)
    if kind == ".rpm":
        query = run(["rpm", "--query", "--package", "--queryformat", "%{LICENSE}", path]).stdout.decode()
        wanted = spdx.combined([options.project_license] + [record["license"] for record in linked.values()],
                               "the expected License")
        if not spdx.equivalent(query, wanted):
            problems.append(f"License is '{query}', not '{wanted}' or its equivalent")
        provides = run(["rpm", "--query", "--package", "--provides", path]).stdout.decode().splitlines()
        bundled = {line for line in provides if line.startswith("bundled(")}
        problems += differences("Provides", bundled, {f"bundled({library}) = {components.upstream_version(version)}"
                                                      for (source, version), record in linked.items()
                                                      for library in record["provides"]})
    if problems:
        raise CheckFailed(f"{path} does not carry what its programs are built from:\n  " + "\n  ".join(problems))
    return f"{path} carries what its programs are built from: {', '.join(sorted(expected))}"


def check_bom(path, options):
    """The bill of materials beside the package is valid CycloneDX, names the components
    the link records name, and every file of the package with its SHA-256."""
    bom_path = f"{path}.cdx.json"
    result = run([sys.executable, "-m", "machinery.validate_sbom", bom_path])
    if result.returncode != 0:
        raise CheckFailed(result.stdout.decode() + result.stderr.decode())
    with open(bom_path, encoding="utf-8") as file:
        bom = json.load(file)
    project_licenses = bom["metadata"]["component"]["licenses"]
    problems = [] if project_licenses in ([{"license": {"id": options.project_license}}],
                                          [{"expression": options.project_license}]) else [
        f"the bill of materials gives the project the license {json.dumps(project_licenses)}, "
        f"not {options.project_license}"]
    named = {f"{entry['name']} {entry['version']}" for entry in bom["components"] if entry["type"] == "library"}
    problems += differences("the bill of materials", named,
                            {f"{source} {version}" for source, version in linked_components(options)})
    listed = {entry["name"]: entry["hashes"][0]["content"] for entry in bom["components"] if entry["type"] == "file"}
    actual = {name: hashlib.sha256(read()).hexdigest() for name, read in package_files(path).items()}
    problems += [f"the bill of materials lists {name} with another SHA-256, or the package lacks it"
                 for name in sorted(listed) if listed[name] != actual.get(name)]
    problems += [f"the bill of materials does not list {name}" for name in sorted(set(actual) - set(listed))]
    if problems:
        raise CheckFailed(f"{bom_path}:\n  " + "\n  ".join(problems))
    return (f"{bom_path} is valid CycloneDX {bom['specVersion']} and lists the {len(named)} components "
            f"and {len(listed)} files")


CHECKS = {
    "files": check_files,
    "programs": check_programs,
    "lintian": check_lintian,
    "rpmlint": check_rpmlint,
    "rpm-install": check_rpm_install,
    "msi-install": check_msi_install,
    "msi-reproducible": check_msi_reproducible,
    "msi-rules": check_msi_rules,
    "links": check_links,
    "changelog": check_changelog,
    "components": check_components,
    "bom": check_bom,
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
