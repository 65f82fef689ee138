"""The MSI as a Windows user installs it, under Wine:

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
        package needs no elevation (the summary's word count) and the UpgradeCode GUID.
"""

import os
import posixpath
import re
import tempfile

from machinery import harness
from machinery.package_checks import CheckFailed
from machinery.package_checks.msi_tables import later_version, msi_made_again, msi_property
from machinery.package_contents import run
from machinery.wine import Wine

# The user's own entry of the PATH, which every install and removal must keep.
KEPT = "C:\\kept"


def summary_problems(path, options):
    """What msiinfo shows: no elevation needed, and the project's UpgradeCode."""
    problems = []
    summary = run(["msiinfo", "suminfo", path]).stdout.decode()
    word_count = re.search(r"^Source: (\d+)", summary, re.MULTILINE)
    # Bit 8 of the word count: the package needs no elevation.
    if not word_count or not int(word_count.group(1)) & 8:
        problems.append(f"its summary does not say it needs no elevation ({word_count and word_count.group(0)})")
    upgrade_code = msi_property(path, "UpgradeCode")
    if upgrade_code != f"{{{options.upgrade_code.upper()}}}":
        problems.append(f"its UpgradeCode is {upgrade_code}, not {{{options.upgrade_code.upper()}}}")
    return problems


class Session:
    """One Wine prefix in which the MSIs are installed, used and removed; what is wrong
    gathers in problems, and a step that cannot go on raises CheckFailed."""

    def __init__(self, wine, options):
        self.wine, self.options = wine, options
        self.problems, self.ran = [], 0

    def user_path(self):
        # Every entry as it stands, empty ones too: cmd stops looking at the first.
        value = self.wine.registry_value("HKCU\\Environment", "PATH") or ""
        return value.split(";") if value else []

    def install(self, msi, when, *arguments):
        status, output = self.wine.call(["msiexec", "/i", msi, *arguments, "/qn"])
        if status != 0:
            raise CheckFailed(f"msiexec /i {os.path.basename(msi)} ({when}) failed with {status}:\n{output}")

    def usable(self, when):
        """The folder on the PATH once, no empty entry before it, the user's own entry
        kept, and every program's installed cases passing by name."""
        project = self.options.project
        entries = self.user_path()
        ours = [index for index, entry in enumerate(entries) if entry.rstrip("\\").endswith(f"\\Programs\\{project}")]
        if len(ours) != 1 or "" in entries[:ours[0]] or KEPT not in entries:
            self.problems.append(f"{when}, the user's PATH is {';'.join(entries)!r}: not {KEPT!r} and the folder "
                                 f"%LOCALAPPDATA%\\Programs\\{project} once, with no empty entry before it")
        failed = count = 0
        for entry in self.options.table:
            program, table_path = entry.split("=", 1)
            table = harness.load_table(table_path)
            by_name = os.path.splitext(posixpath.basename(program))[0]
            command = self.options.rest + ["cmd", "/c", by_name]
            cases = [case for case in table["cases"] if case.get("installed")]
            if not cases:
                raise CheckFailed(f"{table_path} marks no case installed: {by_name} is never run by its name")
            failed += sum(not harness.run_case(table, case, command, "crlf") for case in cases)
            count += len(cases)
        if failed:
            self.problems.append(f"{when}, {failed} of {count} installed cases failed, run by name in a new cmd")
        self.ran += count

    def remove(self, msi, when):
        status, output = self.wine.call(["msiexec", "/x", msi, "/qn"])
        if status != 0:
            raise CheckFailed(f"msiexec /x ({when}) failed with {status}:\n{output}")
        project = self.options.project
        if self.user_path() != [KEPT]:
            self.problems.append(f"{when}, the user's PATH is {';'.join(self.user_path())!r}, not {KEPT!r}")
        if self.wine.installed_version(project) is not None:
            self.problems.append(f"{when}, the list of installed programs still shows it")
        if self.wine.registry_value(f"HKCU\\Software\\{project}", "InstallFolder") is not None:
            self.problems.append(f"{when}, HKCU\\Software\\{project} is still there")
        left = self.wine.folders_named(project)
        if left:
            self.problems.append(f"{when}, its folder is still there: " + ", ".join(left))

    def keep_user_path(self):
        """The user's own PATH entry, which the installs must keep: set, and read back, so
        that a PATH the installs did not make is never blamed on them."""
        status, output = self.wine.call(["reg", "add", "HKCU\\Environment", "/v", "PATH", "/t", "REG_SZ", "/d",
                                         KEPT, "/f"])
        if self.user_path() != [KEPT]:
            raise CheckFailed(f"the user's PATH could not be set to {KEPT!r} before installing, so nothing the "
                              f"installs do to it can be told: reg add ended with {status}:\n{output}")

    def refuse_every_user(self, path):
        # For every user, it would be registered per machine with its files in one profile.
        for every_user in (["ALLUSERS=1"], ["ALLUSERS=2"]):
            status, _ = self.wine.call(["msiexec", "/i", path, *every_user, "/qn"])
            if status == 0 or self.wine.installed_version(self.options.project) is not None:
                self.problems.append(f"msiexec /i with {' '.join(every_user)} installed it, for every user")

    def walk(self, path, version, later, later_msi):
        """The MSI's life on a user's machine: refused for every user, installed,
        upgraded, reinstalled, not downgraded, removed, installed and removed again."""
        project = self.options.project
        self.keep_user_path()
        self.refuse_every_user(path)
        self.install(path, "install")
        self.usable("after install")
        self.install(later_msi, "upgrade")
        shown = self.wine.installed_version(project)
        if shown != later:
            self.problems.append(f"after the upgrade, the installed version is {shown}, not {later}")
        self.usable("after the upgrade")
        self.install(later_msi, "reinstall", "REINSTALL=ALL", "REINSTALLMODE=vomus")
        self.usable("after a reinstall")
        status, _ = self.wine.call(["msiexec", "/i", path, "/qn"])
        if status == 0 or self.wine.installed_version(project) != later:
            self.problems.append(f"{version} installed over {later}: no downgrade refused")
        self.remove(later_msi, "after removal")
        self.install(later_msi, "install after removal")
        self.usable("after removal and install again")
        self.remove(later_msi, "after a second removal")


def check_msi_install(path, options):
    problems = summary_problems(path, options)
    version = msi_property(path, "ProductVersion")
    later = later_version(version)
    with tempfile.TemporaryDirectory() as folder:
        wine = Wine(options.rest, folder)
        try:
            session = Session(wine, options)
            later_msi = msi_made_again(path, os.path.join(folder, "later.msi"), later, "later", options)
            session.walk(path, version, later, later_msi)
        finally:
            wine.close()
    problems += session.problems
    if problems:
        raise CheckFailed(f"{path} under Wine:\n  " + "\n  ".join(problems))
    return (f"{path}: installed per user with no elevation (ALLUSERS refused), on the PATH once, {session.ran} "
            f"installed cases passing by name after install, upgrade to {later}, reinstall and a removal and "
            "install again; the downgrade refused, removed cleanly twice")
