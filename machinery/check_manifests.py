"""Checks the winget and Scoop manifests of a release against the release itself and
against the manifest formats' published schemas (schema/, pinned by schema/SHA256SUMS).

    python3 -m machinery.check_manifests DIR --url URL --publisher-id ID --license SPDX

DIR is the release's folder; URL the address its files are published at; ID the
publisher's identifier and SPDX the project's license, as the build declares them.
Arguments may also come from a file, one a line: @FILE. What the manifests must say is
read off the release's packages: every MSI and every ZIP of DIR is installed by exactly
one entry, at URL and its name, with its SHA-256; each MSI's ProductCode, UpgradeCode,
ProductName, Manufacturer, ProductVersion and home page (Property table) stand in
winget's manifest, its identifier ID.ProductName; each ZIP's folder and programs in
Scoop's. Both link to the license and the changelog that the packages carry, as files
of the release at URL; Scoop's checkver reads the version of its own manifest at URL,
and its autoupdate, given this version, names this release's archives, folders and
checksum files. Prints what it checked; the exit status is 1 at the first fault, or
where the release has nothing to check.
"""

import argparse
import glob
import json
import os
import re
import sys
import zipfile

from machinery import PROJECT, package_contents, pinned_schemas, sha256, tools

tools.require_named("py:yaml", "msiinfo")
import yaml  # noqa: E402

SCHEMAS = pinned_schemas.load(os.path.join(PROJECT, "packaging", "manifests", "schema"))
SCOOP_SCHEMA = "scoop.schema.json"
EXECUTABLE_SIGNATURE = b"MZ"
# What Scoop fills into a hash extraction's pattern: the SHA-256 it extracts, and the
# file's name.
SCOOP_SHA256 = "([a-fA-F0-9]{64})"


class Fault(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Fault(message)


def valid(document, schema, path):
    expect(schema in SCHEMAS, f"{path}: no pinned schema {schema} in packaging/manifests/schema/")
    errors = pinned_schemas.errors(pinned_schemas.validator(schema, SCHEMAS), document)
    expect(not errors, f"{path} is not valid against {schema}:\n  " + "\n  ".join(errors))
    print(f"ok: {os.path.basename(path)} is valid against {schema}")


def packages_by_url(release, url, suffix):
    """Each package of the release with that suffix, by the address it is published at."""
    found = {url + os.path.basename(path): path for path in sorted(glob.glob(os.path.join(release, "*" + suffix)))}
    expect(found, f"the release in {release} has no {suffix} to check")
    return found


def check_entries(entries, packages, what):
    """Every package has exactly one entry, by its address."""
    urls = [entry["url"] for entry in entries]
    for address in urls:
        expect(address in packages, f"{what}: {address} is not the address of a file of the release")
    for address in packages:
        expect(urls.count(address) == 1, f"{what}: {address} is installed by {urls.count(address)} entries, not one")


def linked_file(release, url, link, zips, what):
    """The release's file at LINK, which must be the same as the one every ZIP carries."""
    expect(link.startswith(url), f"{what} {link!r} is not an address of the release, {url}")
    name = link[len(url):]
    path = os.path.join(release, name)
    expect("/" not in name and os.path.isfile(path), f"{what} {link!r} names no file of the release")
    with open(path, "rb") as file:
        published = file.read()
    for zip_path in zips.values():
        with zipfile.ZipFile(zip_path) as archive:
            carried = [archive.read(inside) for inside in archive.namelist() if inside.count("/") == 1
                       and inside.endswith("/" + name)]
        expect(carried == [published], f"{what}: {name} of the release is not the one {os.path.basename(zip_path)} "
               "carries")
    return name


def check_winget(release, url, msis, zips, options):
    folder = os.path.join(release, "winget")
    manifests = {}
    for path in sorted(glob.glob(os.path.join(folder, "*"))):
        with open(path, encoding="utf-8") as file:
            document = yaml.safe_load(file)
        expect(isinstance(document, dict) and "ManifestType" in document, f"{path} is not a winget manifest")
        kind = document["ManifestType"]
        expect(kind not in manifests, f"{folder} holds two {kind} manifests")
        valid(document, f"manifest.{kind}.{document.get('ManifestVersion')}.json", path)
        manifests[kind] = (path, document)
    expect(set(manifests) == {"version", "installer", "defaultLocale"},
           f"{folder} holds the manifests {sorted(manifests)}, not version, installer and defaultLocale")
    version, installer, locale = (manifests[kind][1] for kind in ("version", "installer", "defaultLocale"))
    identifier = version["PackageIdentifier"]
    names = {"version": f"{identifier}.yaml", "installer": f"{identifier}.installer.yaml",
             "defaultLocale": f"{identifier}.locale.{version['DefaultLocale']}.yaml"}
    for kind, (path, document) in manifests.items():
        expect(os.path.basename(path) == names[kind], f"{path}: winget looks for it as {names[kind]}")
        for field in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
            expect(document[field] == version[field], f"{path}: {field} {document[field]!r}, not {version[field]!r}")
    expect(locale["PackageLocale"] == version["DefaultLocale"],
           f"the default locale's manifest is of {locale['PackageLocale']}, not {version['DefaultLocale']}")

    entries = installer["Installers"]
    check_entries([{"url": entry["InstallerUrl"]} for entry in entries], msis, "winget")
    architectures = [entry["Architecture"] for entry in entries]
    expect(len(set(architectures)) == len(architectures), f"winget: two installers for one platform: {architectures}")
    for entry in entries:
        path = msis[entry["InstallerUrl"]]
        name = os.path.basename(path)
        properties = package_contents.msi_properties(path)
        expect(entry["InstallerSha256"].lower() == sha256(path),
               f"winget: InstallerSha256 of {name} is not its SHA-256")
        scope = "machine" if properties.get("ALLUSERS") == "1" else "user"
        said = entry.get("Scope", installer.get("Scope"))
        expect(said == scope, f"winget: Scope {said!r}, but {name} installs per {scope}")
        said = entry.get("InstallerType", installer.get("InstallerType"))
        expect(said == "msi", f"winget: InstallerType {said!r}, but {name} is an MSI")
        expect(entry.get("ProductCode") == properties["ProductCode"], f"winget: ProductCode of {name} is not its own")
        arp = entry.get("AppsAndFeaturesEntries") or [{}]
        expected = {"UpgradeCode": properties["UpgradeCode"], "ProductCode": properties["ProductCode"],
                    "DisplayName": properties["ProductName"], "Publisher": properties["Manufacturer"],
                    "DisplayVersion": properties["ProductVersion"]}
        for field, value in expected.items():
            expect(arp[0].get(field) == value, f"winget: {field} of {name} is {arp[0].get(field)!r}, not {value!r}")
        for field, value in (("PackageVersion", "ProductVersion"), ("PackageName", "ProductName"),
                             ("Publisher", "Manufacturer"), ("PackageUrl", "ARPURLINFOABOUT")):
            document = version if field == "PackageVersion" else locale
            expect(document[field] == properties[value],
                   f"winget: {field} {document[field]!r} is not the {value} of {name}, {properties[value]!r}")
        expected = f"{options.publisher_id}.{properties['ProductName']}"
        expect(identifier == expected, f"winget: PackageIdentifier {identifier!r}, not {expected!r}")
        print(f"ok: winget installs {name} ({entry['Architecture']}) from its address, SHA-256, product and "
              "upgrade codes, identifier, name, publisher, version and home page")
    expect(locale["License"] == options.license,
           f"winget: License {locale['License']!r}, not the project's {options.license!r}")
    for field in ("LicenseUrl", "ReleaseNotesUrl"):
        linked = linked_file(release, url, locale.get(field, ""), zips, f"winget: {field}")
        print(f"ok: winget's {field} is the release's {linked}, the one the packages carry")
    return locale, installer


def zip_programs(path):
    """The programs at the top of the one folder of a ZIP, by their path in it."""
    with zipfile.ZipFile(path) as archive:
        return {name for name in archive.namelist() if name.count("/") == 1 and not name.endswith("/")
                and archive.read(name)[:len(EXECUTABLE_SIGNATURE)] == EXECUTABLE_SIGNATURE}


def check_scoop_updates(release, url, manifest, path, zips):
    """checkver finds the version in this manifest at URL; autoupdate, given this version,
    names each archive's address, folder and checksum file, which holds its SHA-256."""
    version = manifest["version"]
    expect(manifest.get("checkver") == {"url": url + os.path.basename(path), "jsonpath": "$.version"},
           f"Scoop: checkver {manifest.get('checkver')!r} does not read the version of this manifest at {url}")
    autoupdate = manifest.get("autoupdate", {})
    later = autoupdate.get("architecture", {})
    expect(set(later) == set(manifest["architecture"]),
           f"Scoop: autoupdate has the platforms {sorted(later)}, not {sorted(manifest['architecture'])}")
    extraction = autoupdate.get("hash", {})
    for arch, entry in manifest["architecture"].items():
        for field in ("url", "extract_dir"):
            template = later[arch].get(field, "")
            expect("$version" in template and template.replace("$version", version) == entry[field],
                   f"Scoop: autoupdate's {field} {template!r} of {arch} is not {entry[field]!r} with its version "
                   "as $version")
        name = os.path.basename(entry["url"])
        sums = extraction.get("url", "").replace("$url", entry["url"])
        expect(sums.startswith(url) and os.path.isfile(os.path.join(release, sums[len(url):])),
               f"Scoop: autoupdate's hash url {sums!r} names no file of the release for {name}")
        with open(os.path.join(release, sums[len(url):]), encoding="utf-8") as file:
            text = file.read()
        pattern = extraction.get("regex", "").replace("$sha256", SCOOP_SHA256).replace("$basename", re.escape(name))
        found = re.search(pattern, text) if pattern else None
        expect(found and found.group(1).lower() == sha256(zips[entry["url"]]),
               f"Scoop: autoupdate's hash pattern {extraction.get('regex')!r} finds no SHA-256 of {name} in "
               f"{os.path.basename(sums)}")
        print(f"ok: Scoop's autoupdate names {name}, its folder and its SHA-256 in {os.path.basename(sums)}")


def check_scoop(release, url, zips, locale, installer):
    name, version = locale["PackageName"], installer["PackageVersion"]
    path = os.path.join(release, f"{name}.json")
    expect(os.path.exists(path), f"the release has no Scoop manifest {name}.json")
    with open(path, encoding="utf-8") as file:
        manifest = json.load(file)
    valid(manifest, SCOOP_SCHEMA, path)
    expect(manifest["version"] == version, f"Scoop: version {manifest['version']!r}, not the MSIs' {version!r}")
    expected = {"identifier": locale["License"], "url": locale["LicenseUrl"]}
    expect(manifest.get("license") == expected,
           f"Scoop: license {manifest.get('license')!r}, not winget's {expected!r}")
    expect(manifest.get("homepage") == locale["PackageUrl"],
           f"Scoop: homepage {manifest.get('homepage')!r}, not the MSIs' {locale['PackageUrl']}")
    entries = list(manifest.get("architecture", {}).values())
    check_entries(entries, zips, "Scoop")
    commands = set(installer["Commands"])
    for entry in entries:
        zip_path = zips[entry["url"]]
        zip_name = os.path.basename(zip_path)
        expect(entry["hash"].lower() == sha256(zip_path), f"Scoop: the hash of {zip_name} is not its SHA-256")
        programs = zip_programs(zip_path)
        folder = entry.get("extract_dir", "")
        expect(programs and all(program.startswith(folder + "/") for program in programs),
               f"Scoop: {zip_name} does not unpack its programs into extract_dir {folder!r}")
        listed = {f"{folder}/{program}" for program in entry.get("bin", manifest.get("bin", []))}
        expect(listed == programs,
               f"Scoop: bin of {zip_name} names {sorted(listed)}, not its programs {sorted(programs)}")
        stems = {os.path.splitext(os.path.basename(program))[0] for program in programs}
        expect(stems == commands, f"winget's Commands {sorted(commands)} are not the programs of {zip_name}")
        print(f"ok: Scoop installs {zip_name} from its address, SHA-256, folder and its {len(programs)} programs")
    check_scoop_updates(release, url, manifest, path, zips)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     fromfile_prefix_chars="@")
    parser.add_argument("release")
    parser.add_argument("--url", required=True)
    parser.add_argument("--publisher-id", required=True)
    parser.add_argument("--license", required=True)
    options = parser.parse_args()
    release, url = options.release, options.url
    if not url.endswith("/"):
        url += "/"
    try:
        msis = packages_by_url(release, url, ".msi")
        zips = packages_by_url(release, url, ".zip")
        locale, installer = check_winget(release, url, msis, zips, options)
        check_scoop(release, url, zips, locale, installer)
    except Fault as fault:
        print(f"FAIL: {fault}")
        return 1
    print(f"ok: the manifests install every MSI ({len(msis)}) and ZIP ({len(zips)}) of the release, as published "
          f"at {url}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
