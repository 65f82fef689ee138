"""What an MSI's tables hold:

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
        MSI has the same tables, files and summary, but for the two times of the summary
        (SOURCE_DATE_EPOCH where the build set it, the time msitools ran where not).
"""

import os
import posixpath
import sys
import tempfile

from machinery.package_checks import CheckFailed
from machinery.package_contents import (MSI_PROGRAMS, msi_differences, msi_properties, msi_table, package_files,
                                        run, windows_version)

# The standard folders of a user's profile, where a per-user MSI installs.
PROFILE_FOLDERS = {"AppDataFolder", "LocalAppDataFolder", "PersonalFolder", "DesktopFolder", "StartMenuFolder",
                   "ProgramMenuFolder", "StartupFolder", "FavoritesFolder", "TemplateFolder", "SendToFolder"}
# The Component table's Attributes bit of a component keyed by a registry value, and the
# Registry table's Root of HKEY_CURRENT_USER.
REGISTRY_KEY_PATH = 0x4
HKCU = "1"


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


class Tables:
    """The tables of an MSI that the rules read."""

    def __init__(self, path):
        self.path = path
        self.components = {row["Component"]: row for row in msi_table(path, "Component")}
        self.parents = {row["Directory"]: row["Directory_Parent"] for row in msi_table(path, "Directory")}
        self.registry = {row["Registry"]: row for row in msi_table(path, "Registry")}
        self.in_features = {row["Component_"] for row in msi_table(path, "FeatureComponents")}
        self.created = {(row["Directory_"], row["Component_"]) for row in msi_table(path, "CreateFolder")}
        self.removed = {row["DirProperty"] for row in msi_table(path, "RemoveFile") if not row["FileName"]}
        self.files = msi_table(path, "File")
        self.launch_conditions = [row["Condition"] for row in msi_table(path, "LaunchCondition")]

    def in_profile(self, directory):
        while directory:
            if directory in PROFILE_FOLDERS:
                return True
            directory = self.parents.get(directory)
        return False


def component_problems(tables):
    """ICE21, ICE18 and ICE38: each component in a feature, creating the folder it is
    keyed by, and keyed by a value under HKCU where it installs into the profile."""
    problems = [] if tables.components else ["it has no component"]
    for name, component in sorted(tables.components.items()):
        if name not in tables.in_features:
            problems.append(f"ICE21: the component {name} belongs to no feature")
        if not component["KeyPath"] and (component["Directory_"], name) not in tables.created:
            problems.append(f"ICE18: the component {name} is keyed by its folder, which it does not create")
        if tables.in_profile(component["Directory_"]):
            key = tables.registry.get(component["KeyPath"])
            if not int(component["Attributes"]) & REGISTRY_KEY_PATH or not key or key["Root"] != HKCU:
                problems.append(f"ICE38: the component {name} installs into the user's profile and is keyed by "
                                f"{component['KeyPath'] or 'its folder'}, not by a value under HKCU")
    return problems


def per_user_problems(tables):
    """ICE57, ICE64 and ICE91: what installs into the profile writes only for the user,
    removes the folders it creates there, and refuses ALLUSERS."""
    problems = []
    for row in tables.registry.values():
        if row["Root"] != HKCU and tables.in_profile(tables.components.get(row["Component_"], {}).get("Directory_")):
            problems.append(f"ICE57: the component {row['Component_']} installs into the user's profile and writes "
                            f"{row['Key']} for every user")
    for directory in sorted(tables.parents):
        if tables.in_profile(directory) and directory not in PROFILE_FOLDERS and directory not in tables.removed:
            problems.append(f"ICE64: the folder {directory}, created in the user's profile, is never removed")
    if any(tables.in_profile(tables.components[row["Component_"]]["Directory_"]) for row in tables.files):
        if "ALLUSERS" in msi_properties(tables.path):
            problems.append("ICE91: it installs into the user's profile, and sets ALLUSERS")
        if not any(condition.startswith("NOT ALLUSERS") for condition in tables.launch_conditions):
            problems.append("ICE91: it installs into the user's profile, and no launch condition refuses ALLUSERS")
    return problems


def version_problems(tables):
    """Each program's row carries the version of its version resource, by which an
    upgrade replaces it; and the number of programs."""
    contents = {posixpath.basename(inside): read for inside, read in package_files(tables.path).items()}
    problems, programs = [], 0
    for row in tables.files:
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
    return problems, programs


def check_msi_rules(path, options):
    tables = Tables(path)
    versions, programs = version_problems(tables)
    problems = component_problems(tables) + per_user_problems(tables) + versions
    if problems:
        raise CheckFailed(f"{path} breaks Windows Installer's rules:\n  " + "\n  ".join(problems))
    return (f"{path}: its {len(tables.components)} components and {len(tables.parents)} folders hold to ICE18, "
            f"ICE21, ICE38, ICE57, ICE64 and ICE91, and its {programs} programs carry their versions")


def check_msi_reproducible(path, options):
    with tempfile.TemporaryDirectory() as folder:
        again = msi_made_again(path, os.path.join(folder, os.path.basename(path)),
                               msi_property(path, "ProductVersion"), options.revision, options)
        differing, first = msi_differences(path, again)
    if differing:
        raise CheckFailed(f"{path}, made again from its files and the same commit, differs in: " + ", ".join(differing))
    return (f"{path}, made again from its files and the same commit, has the same {len(first)} tables, files and "
            "summary, but for the two times of the summary")
