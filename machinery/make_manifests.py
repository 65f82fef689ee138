"""Writes the manifests with which winget and Scoop install the release's Windows
packages from where it is published, read off the packages themselves.

    python3 -m machinery.make_manifests --release DIR --url URL --version VERSION --license SPDX
                      --description TEXT --publisher-id ID --license-file NAME --release-notes NAME
                      [--msi NAME ARCH]... [--zip NAME ARCH]...

DIR is the release's folder, which holds each package NAME, and the license file and
the release notes that the manifests link to; URL the address the release's files are
published at (each file's name appended). ARCH is each package's Windows platform as
winget names it (an MSI's) or as Scoop does (a ZIP's). ID is the publisher's part of
winget's package identifier, ID.NAME. Arguments may also come from a file, one a
line: @FILE.

Into DIR it writes:
- winget/, winget's multi-file manifest of the MSIs (version, installer and default
  locale manifests), for `winget install --manifest` or a pull request to winget's
  community repository; each installer with its SHA-256, and the ProductCode and
  UpgradeCode the MSI carries;
- <name>.json, Scoop's manifest of the ZIPs, for `scoop install` of its address or a
  bucket; each archive with its SHA-256, the folder it unpacks to and its programs; and
  how a bucket's checkver and autoupdate find a later release at URL: its version in
  this very manifest there, its archives by their names, their SHA-256 in the checksum
  file beside each.
The package's name, publisher and home page are the MSIs' own (ProductName,
Manufacturer, ARPURLINFOABOUT).
"""

import argparse
import json
import os
import sys
import zipfile

from machinery import package_contents, sha256, tools

tools.require_named("py:yaml", "msiinfo")
import yaml  # noqa: E402

# The newest manifest format whose schemas schema/ pins.
MANIFEST_VERSION = "1.10.0"
LOCALE = "en-US"
# A Windows executable starts with the MS-DOS header's signature.
EXECUTABLE_SIGNATURE = b"MZ"
# Where Scoop's autoupdate finds a later archive's SHA-256: the checksum file beside it
# (CPack's, "<sha256>  <name>"), read with the pattern given; Scoop fills in $url, $sha256
# and $basename.
SCOOP_HASH = {"url": "$url.sha256", "regex": "$sha256\\s+$basename"}


def the_same(values, what):
    """The one value the packages agree on."""
    if len(set(values)) != 1:
        sys.exit(f"FAIL: the MSIs differ in their {what}: {', '.join(sorted(set(values)))}")
    return values[0]


def archive_layout(path):
    """The one folder a ZIP unpacks to, and the programs at its top."""
    with zipfile.ZipFile(path) as archive:
        names = [name for name in archive.namelist() if not name.endswith("/")]
        folders = {name.split("/", 1)[0] for name in names}
        if len(folders) != 1 or any("/" not in name for name in names):
            sys.exit(f"FAIL: {path} does not unpack to one folder")
        folder = folders.pop()
        programs = sorted(name.split("/", 1)[1] for name in names if name.count("/") == 1
                          and archive.read(name)[:len(EXECUTABLE_SIGNATURE)] == EXECUTABLE_SIGNATURE)
    if not programs:
        sys.exit(f"FAIL: {path} has no program at the top of {folder}/")
    return folder, programs


def write_yaml(path, document):
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        yaml.safe_dump(document, file, sort_keys=False, allow_unicode=True, width=1000)


def winget_manifests(options, folder):
    msis = [(name, arch, package_contents.msi_properties(os.path.join(options.release, name)))
            for name, arch in options.msi]
    name = the_same([properties["ProductName"] for _, _, properties in msis], "ProductName")
    publisher = the_same([properties["Manufacturer"] for _, _, properties in msis], "Manufacturer")
    home_page = the_same([properties["ARPURLINFOABOUT"] for _, _, properties in msis], "ARPURLINFOABOUT")
    identifier = f"{options.publisher_id}.{name}"
    common = {"PackageIdentifier": identifier, "PackageVersion": options.version}
    programs = sorted({os.path.splitext(program)[0] for _, zip_programs in options.layouts.values()
                       for program in zip_programs})
    installers = []
    for file_name, arch, properties in msis:
        installers.append({
            "Architecture": arch,
            "InstallerUrl": options.url + file_name,
            "InstallerSha256": sha256(os.path.join(options.release, file_name)).upper(),
            "ProductCode": properties["ProductCode"],
            "AppsAndFeaturesEntries": [{
                "DisplayName": properties["ProductName"], "Publisher": properties["Manufacturer"],
                "DisplayVersion": properties["ProductVersion"], "ProductCode": properties["ProductCode"],
                "UpgradeCode": properties["UpgradeCode"],
            }],
        })
    os.makedirs(folder, exist_ok=True)
    write_yaml(os.path.join(folder, f"{identifier}.yaml"), {
        **common, "DefaultLocale": LOCALE, "ManifestType": "version", "ManifestVersion": MANIFEST_VERSION})
    write_yaml(os.path.join(folder, f"{identifier}.installer.yaml"), {
        **common, "InstallerType": "msi", "Scope": "user", "UpgradeBehavior": "install",
        "Commands": programs, "Installers": installers,
        "ManifestType": "installer", "ManifestVersion": MANIFEST_VERSION})
    write_yaml(os.path.join(folder, f"{identifier}.locale.{LOCALE}.yaml"), {
        **common, "PackageLocale": LOCALE, "Publisher": publisher, "PackageName": name,
        "PackageUrl": home_page, "License": options.license, "LicenseUrl": options.url + options.license_file,
        "ShortDescription": options.description, "Moniker": name, "Tags": programs,
        "ReleaseNotesUrl": options.url + options.release_notes,
        "ManifestType": "defaultLocale", "ManifestVersion": MANIFEST_VERSION})
    return name, home_page


def scoop_manifest(options, path, home_page):
    architectures, later = {}, {}
    for file_name, arch in options.zip:
        folder, programs = options.layouts[file_name]
        architectures[arch] = {
            "url": options.url + file_name,
            "hash": sha256(os.path.join(options.release, file_name)),
            "extract_dir": folder,
            "bin": programs,
        }
        later[arch] = {"url": options.url + file_name.replace(options.version, "$version"),
                       "extract_dir": folder.replace(options.version, "$version")}
    manifest = {"version": options.version, "description": options.description, "homepage": home_page,
                "license": {"identifier": options.license, "url": options.url + options.license_file},
                "architecture": architectures,
                "checkver": {"url": options.url + os.path.basename(path), "jsonpath": "$.version"},
                "autoupdate": {"architecture": later, "hash": SCOOP_HASH}}
    with open(path, "w", encoding="utf-8", newline="\n") as file:
        json.dump(manifest, file, indent=4)
        file.write("\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     fromfile_prefix_chars="@")
    parser.add_argument("--release", required=True)
    parser.add_argument("--url", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--license", required=True)
    parser.add_argument("--description", required=True)
    parser.add_argument("--publisher-id", required=True)
    parser.add_argument("--license-file", required=True)
    parser.add_argument("--release-notes", required=True)
    parser.add_argument("--msi", nargs=2, action="append", default=[], metavar=("NAME", "ARCH"))
    parser.add_argument("--zip", nargs=2, action="append", default=[], metavar=("NAME", "ARCH"))
    options = parser.parse_args()
    if not options.msi or not options.zip:
        sys.exit("FAIL: the manifests need the release's MSIs (--msi) and ZIPs (--zip)")
    if not options.url.endswith("/"):
        options.url += "/"
    for linked in (options.license_file, options.release_notes):
        if not os.path.isfile(os.path.join(options.release, linked)):
            sys.exit(f"FAIL: the manifests link to the release's {linked}, which {options.release} lacks")
    options.layouts = {name: archive_layout(os.path.join(options.release, name)) for name, _ in options.zip}
    name, home_page = winget_manifests(options, os.path.join(options.release, "winget"))
    scoop_manifest(options, os.path.join(options.release, f"{name}.json"), home_page)
    print(f"ok: winget's manifest of the MSIs ({len(options.msi)}) in {os.path.join(options.release, 'winget')}, "
          f"Scoop's of the ZIPs ({len(options.zip)}) in {os.path.join(options.release, name + '.json')}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
