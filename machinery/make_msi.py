"""Makes the Windows installer (MSI) of an install tree, with msitools: wixl builds it
from WiX source written here, msibuild adds what wixl has no element for.

    python3 -m machinery.make_msi --tree DIR --out FILE --name NAME --version VERSION --manufacturer WHO
                --upgrade-code GUID --architecture ARCH --license-url URL --revision SHA

The installer is per user and asks for no elevation: it installs every file of DIR, as
it lies there, into %LOCALAPPDATA%\\Programs\\NAME, adds that folder to the end of the
user's PATH (the Environment table, written by Windows Installer's own actions), and on
removal takes away that folder and exactly that entry of the PATH. Its UpgradeCode is
fixed, so that a later version replaces an earlier one in place (a major upgrade) and an
earlier one is refused where a later one is installed. The list of installed programs
shows NAME, VERSION, WHO and URL, the license.

ARCH is wixl's name of the Windows platform (the preset's MSI_ARCHITECTURE). The product
code follows from the upgrade code, the version and the platform, and the package code
from those and the commit SHA, so that the same commit makes the same codes; msitools
writes the time it runs into the summary, so the bytes differ from one run to the next.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import uuid
import xml.etree.ElementTree as ET

WIX = "http://schemas.microsoft.com/wix/2006/wi"
# The Environment table, and the two standard actions that apply it, at the places
# Windows Installer's own sequence gives them.
ENVIRONMENT_TABLE = "Environment\tName\tValue\tComponent_\ns72\tl255\tL255\ts72\nEnvironment\tEnvironment\n"
ENVIRONMENT_ACTIONS = {"RemoveEnvironmentStrings": 3300, "WriteEnvironmentStrings": 5200}


def element(parent, tag, **attributes):
    return ET.SubElement(parent, f"{{{WIX}}}{tag}", {key: str(value) for key, value in attributes.items()})


def add_tree(directory, root, folder, feature, counter):
    """A component for each file of FOLDER, in the tree ROOT, and a Directory for each
    folder in it."""
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        counter[0] += 1
        if os.path.isdir(path):
            add_tree(element(directory, "Directory", Id=f"folder{counter[0]}", Name=name), root, path, feature, counter)
        else:
            component = element(directory, "Component", Id=f"file{counter[0]}", Guid="*")
            # wixl takes a file's source relative to where it runs: the tree.
            element(component, "File", Id=f"file{counter[0]}", Source=os.path.relpath(path, root), KeyPath="yes")
            element(feature, "ComponentRef", Id=f"file{counter[0]}")


def wix_source(options, product_code):
    ET.register_namespace("", WIX)
    wix = ET.Element(f"{{{WIX}}}Wix")
    product = element(wix, "Product", Id=product_code, Name=options.name, Version=options.version,
                      Manufacturer=options.manufacturer, UpgradeCode=options.upgrade_code, Language=1033)
    element(product, "Package", InstallerVersion=500, Compressed="yes", InstallScope="perUser",
            Description=f"{options.name} {options.version}")
    element(product, "MajorUpgrade", DowngradeErrorMessage=f"A later version of {options.name} is already installed.")
    element(product, "Media", Id=1, Cabinet="files.cab", EmbedCab="yes")
    element(product, "Property", Id="ARPURLINFOABOUT", Value=options.license_url)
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
    element(folder, "RemoveFolder", Id="RemoveInstallFolder", On="uninstall")
    element(feature, "ComponentRef", Id="InstallFolder")
    add_tree(install, options.tree, options.tree, feature, [0])
    return ET.tostring(wix, encoding="unicode", xml_declaration=True)


def run(command, folder=None):
    result = subprocess.run(command, capture_output=True, text=True, check=False, cwd=folder)
    if result.returncode != 0:
        sys.exit(f"machinery.make_msi: {' '.join(command)} failed:\n{result.stdout}{result.stderr}")
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for option in ("tree", "out", "name", "version", "manufacturer", "upgrade-code", "architecture", "license-url",
                   "revision"):
        parser.add_argument(f"--{option}", required=True)
    options = parser.parse_args()
    namespace = uuid.UUID(options.upgrade_code)
    product_code = str(uuid.uuid5(namespace, f"{options.version} {options.architecture}")).upper()
    package_code = str(uuid.uuid5(namespace, f"{options.version} {options.architecture} {options.revision}")).upper()
    with tempfile.TemporaryDirectory() as scratch:
        source = os.path.join(scratch, "installer.wxs")
        with open(source, "w", encoding="utf-8") as file:
            file.write(wix_source(options, product_code))
        run(["wixl", "--arch", options.architecture, "--output", os.path.abspath(options.out), source], options.tree)
        sequence = os.path.join(scratch, "InstallExecuteSequence.idt")
        with open(sequence, "w", encoding="utf-8") as file:
            file.write(run(["msiinfo", "export", options.out, "InstallExecuteSequence"]))
            file.writelines(f"{action}\t\t{number}\n" for action, number in ENVIRONMENT_ACTIONS.items())
        environment = os.path.join(scratch, "Environment.idt")
        with open(environment, "w", encoding="utf-8") as file:
            # "=-": set on install, removed on removal; "[~];" puts the folder at the end
            # of the user's PATH, keeping what is there.
            file.write(ENVIRONMENT_TABLE + "PATH\t=-PATH\t[~];[INSTALLDIR]\tInstallFolder\n")
        run(["msibuild", options.out, "-i", environment, "-i", sequence])
        summary = run(["msiinfo", "suminfo", options.out])
        template = next(line.split(": ", 1)[1] for line in summary.splitlines() if line.startswith("Template: "))
        run(["msibuild", options.out, "-s", options.name, options.manufacturer, template, f"{{{package_code}}}"])
    print(f"{options.out}: {options.name} {options.version}, product code {{{product_code}}}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
