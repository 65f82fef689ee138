"""Makes the Windows installer (MSI) of an install tree, with msitools: wixl builds it
from WiX source written here, msibuild adds what wixl has no element for.

    python3 -m machinery.make_msi --tree DIR --out FILE --name NAME --version VERSION --manufacturer WHO
                --upgrade-code GUID --architecture ARCH --home-page URL [--update-url URL] --revision SHA

The installer is per user and asks for no elevation: it installs every file of DIR, as
it lies there, into %LOCALAPPDATA%\\Programs\\NAME, adds that folder to the head of the
user's PATH (the Environment table, written by Windows Installer's own actions), and on
removal takes away that folder and exactly that entry of the PATH. Its UpgradeCode is
fixed, so that a later version, or the same version of another platform, replaces the
installed one in place (a major upgrade), and an earlier one is refused where a later
one is installed. It is for the current user alone: a launch condition refuses
ALLUSERS. The list of installed programs shows NAME, VERSION and WHO, the home page URL
as its About and Help links, where the release is published (--update-url) as its
update link, and offers no Modify.

ARCH is wixl's name of the Windows platform (the preset's MSI_ARCHITECTURE). The product
code follows from the upgrade code, the version and the platform, and the package code
from those and the commit SHA, so that the same commit makes the same codes. msitools
writes the time it runs into the summary and reads no SOURCE_DATE_EPOCH: where that is
set, it runs under faketime's clock stopped at that time, so that the same commit makes
the same bytes.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import time
import uuid
import xml.etree.ElementTree as ET

from machinery import package_contents

WIX = "http://schemas.microsoft.com/wix/2006/wi"
# US English, the product's language and its programs'.
LANGUAGE = 1033
# The Environment table, and the two standard actions that apply it, at the places
# Windows Installer's own sequence gives them.
ENVIRONMENT_TABLE = "Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n"
SEQUENCE = {"RemoveEnvironmentStrings": 3300, "WriteEnvironmentStrings": 5200}
# Installed for the current user alone: no ALLUSERS, or 2 with MSIINSTALLPERUSER=1.
PER_USER_CONDITION = "NOT ALLUSERS OR (ALLUSERS = 2 AND MSIINSTALLPERUSER = 1)"
# The Upgrade table's attribute that makes the upper version inclusive
# (msidbUpgradeAttributesVersionMaxInclusive): the same version of another platform,
# another product of the same upgrade code, is replaced, not installed beside it.
VERSION_MAX_INCLUSIVE = 0x200
# The Id of the RemoveFolder that takes away a folder: this, then the folder's Id.
REMOVE_FOLDER = "Remove"


def element(parent, tag, **attributes):
    return ET.SubElement(parent, f"{{{WIX}}}{tag}", {key: str(value) for key, value in attributes.items()})


def add_tree(directory, root, folder, feature, counter, options, folders):
    """A component for each file of FOLDER, in the tree ROOT, and a Directory for each
    folder in it, whose Id joins FOLDERS.

    A per-user component's key is a value under HKCU, not its file (Windows Installer's
    rule ICE38): Windows Installer tells by it whether the component is installed for
    the user. Its GUID follows from the file's place and content, so that two MSIs (of
    two platforms, or two versions) share a component exactly where they install the
    same file."""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        counter[0] += 1
        relative = os.path.relpath(path, root)
        if os.path.isdir(path):
            identifier = f"folder{counter[0]}"
            folders.append(identifier)
            add_tree(element(directory, "Directory", Id=identifier, Name=name), root, path, feature, counter,
                     options, folders)
        else:
            with open(path, "rb") as file:
                content = hashlib.sha256(file.read()).hexdigest()
            guid = str(uuid.uuid5(uuid.UUID(options.upgrade_code), f"{relative}\n{content}")).upper()
            component = element(directory, "Component", Id=f"file{counter[0]}", Guid=guid)
            # wixl takes a file's source relative to where it runs: the tree.
            element(component, "File", Id=f"file{counter[0]}", Source=relative)
            element(component, "RegistryValue", Root="HKCU", Key=f"Software\\{options.name}\\Files",
                    Name=relative.replace(os.sep, "\\"), Type="string", Value=content, KeyPath="yes")
            element(feature, "ComponentRef", Id=f"file{counter[0]}")


def wix_source(options, product_code):
    ET.register_namespace("", WIX)
    wix = ET.Element(f"{{{WIX}}}Wix")
    product = element(wix, "Product", Id=product_code, Name=options.name, Version=options.version,
                      Manufacturer=options.manufacturer, UpgradeCode=options.upgrade_code, Language=LANGUAGE)
    element(product, "Package", InstallerVersion=500, Compressed="yes", InstallScope="perUser",
            Description=f"{options.name} {options.version}")
    element(product, "MajorUpgrade", DowngradeErrorMessage=f"A later version of {options.name} is already installed.")
    element(product, "Media", Id=1, Cabinet="files.cab", EmbedCab="yes")
    for link in ("ARPURLINFOABOUT", "ARPHELPLINK"):
        element(product, "Property", Id=link, Value=options.home_page)
    if options.update_url:
        element(product, "Property", Id="ARPURLUPDATEINFO", Value=options.update_url)
    # Nothing to modify: the list of installed programs offers removal alone.
    element(product, "Property", Id="ARPNOMODIFY", Value=1)
    # Its files and PATH entry go to the user's profile: registered for every user
    # (ALLUSERS=1, or 2 where that makes it per machine), it could not be removed cleanly.
    refusal = element(product, "Condition", Message=f"{options.name} installs for the current user only: install "
                      "it without ALLUSERS (or with ALLUSERS=2 MSIINSTALLPERUSER=1).")
    refusal.text = PER_USER_CONDITION
    target = element(product, "Directory", Id="TARGETDIR", Name="SourceDir")
    local = element(target, "Directory", Id="LocalAppDataFolder")
    programs = element(local, "Directory", Id="LocalProgramsFolder", Name="Programs")
    install = element(programs, "Directory", Id="INSTALLDIR", Name=options.name)
    feature = element(product, "Feature", Id="Everything", Level=1)
    # A per-user install keeps its state under HKCU, which also removes the folder.
    folder = element(install, "Component", Id="InstallFolder",
                     Guid=str(uuid.uuid5(uuid.UUID(options.upgrade_code), "install folder")).upper())
    element(folder, "RegistryValue", Root="HKCU", Key=f"Software\\{options.name}", Name="InstallFolder",
            Type="string", Value="[INSTALLDIR]", KeyPath="yes")
    element(feature, "ComponentRef", Id="InstallFolder")
    folders = ["INSTALLDIR", "LocalProgramsFolder"]
    add_tree(install, options.tree, options.tree, feature, [0], options, folders)
    # Every folder the installer may create goes again on removal, when empty (ICE64).
    for identifier in folders:
        element(folder, "RemoveFolder", Id=f"{REMOVE_FOLDER}{identifier}", Directory=identifier, On="uninstall")
    return ET.tostring(wix, encoding="unicode", xml_declaration=True)


def edited(table, edit):
    """A table as msiinfo exports it (its columns' names, their types and the table's
    name, then a row a line), with EDIT applied to its rows, each a list of fields."""
    lines = table.splitlines()
    rows = edit([line.split("\t") for line in lines[3:]])
    return "\n".join(lines[:3] + ["\t".join(fields) for fields in rows]) + "\n"


def sequenced(rows):
    """The InstallExecuteSequence rows with the actions of SEQUENCE at their places,
    added where missing."""
    return [fields for fields in rows if fields[0] not in SEQUENCE] + [
        [action, "", str(number)] for action, number in SEQUENCE.items()]


def same_version_replaced(rows, version):
    """The Upgrade rows, the one that finds the versions this one replaces taking this
    very version in too."""
    for fields in rows:
        code, low, high, language, attributes = fields[:5]
        if high == version and not low:
            fields[4] = str(int(attributes) | VERSION_MAX_INCLUSIVE)
    return rows


def folders_removed(rows):
    """The RemoveFile rows, each Remove<folder> row removing that folder: wixl gives every
    RemoveFolder its component's folder, whatever its Directory says."""
    for fields in rows:
        if fields[0].startswith(REMOVE_FOLDER) and not fields[2]:
            fields[3] = fields[0][len(REMOVE_FOLDER):]
    return rows


def versioned(rows, tree):
    """The File rows, each program's with its version and language, read off its version
    resource, so that an upgrade replaces it by version, not by date: wixl leaves them
    empty."""
    places = {name: os.path.join(folder, name) for folder, _, names in os.walk(tree) for name in names}
    for fields in rows:
        path = places.get(fields[2].split("|")[-1])
        with open(path, "rb") as file:
            found = package_contents.windows_version(path) if file.read(2) == b"MZ" else None
        if found:
            fields[4], fields[5] = found[0], str(LANGUAGE)
    return rows


def at_source_date(command):
    """The msitools command, run where SOURCE_DATE_EPOCH is set under a clock stopped at
    that time (libfaketime's absolute time, read in UTC)."""
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch:
        return command
    return ["env", "TZ=UTC", "faketime", "-f", time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(int(epoch))), *command]


def run(command, folder=None):
    result = subprocess.run(at_source_date(command), capture_output=True, text=True, check=False, cwd=folder)
    if result.returncode != 0:
        sys.exit(f"machinery.make_msi: {' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("tree", "out", "name", "version", "manufacturer", "upgrade-code", "architecture", "home-page",
                   "revision"):
        parser.add_argument(f"--{option}", required=True)
    parser.add_argument("--update-url", default="")
    options = parser.parse_args()
    namespace = uuid.UUID(options.upgrade_code)
    product_code = str(uuid.uuid5(namespace, f"{options.version} {options.architecture}")).upper()
    package_code = str(uuid.uuid5(namespace, f"{options.version} {options.architecture} {options.revision}")).upper()
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "installer.wxs")
        with open(source, "w", encoding="utf-8") as file:
            file.write(wix_source(options, product_code))
        run(["wixl", "--arch", options.architecture, "--output", os.path.abspath(options.out), source], options.tree)
        # What wixl has no element for, set in its tables, which msibuild imports again.
        tables = {
            # "=-": set on install, removed on removal; ";[~]" puts the folder at the head
            # of the user's PATH, keeping what is there. At the head, its removal takes
            # its separator with it under Wine too, whose msi leaves an empty entry where
            # it removes the last one (and cmd looks no further than an empty entry).
            "Environment": ENVIRONMENT_TABLE + "PATH\t=-PATH\t[INSTALLDIR];[~]\tInstallFolder\n",
        }
        edits = {"InstallExecuteSequence": sequenced,
                 "Upgrade": lambda rows: same_version_replaced(rows, options.version),
                 "RemoveFile": folders_removed, "File": lambda rows: versioned(rows, options.tree)}
        for table, edit in edits.items():
            tables[table] = edited(run(["msiinfo", "export", options.out, table]), edit)
        imports = []
        for table, text in tables.items():
            path = os.path.join(scratch, f"{table}.idt")
            with open(path, "w", encoding="utf-8") as file:
                file.write(text)
            imports += ["-i", path]
        run(["msibuild", options.out, *imports])
        summary = run(["msiinfo", "suminfo", options.out])
        template = next(line.split(": ", 1)[1] for line in summary.splitlines() if line.startswith("Template: "))
        run(["msibuild", options.out, "-s", options.name, options.manufacturer, template, f"{{{package_code}}}"])
    print(f"{options.out}: {options.name} {options.version}, product code {{{product_code}}}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
