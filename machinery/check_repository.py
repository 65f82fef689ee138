"""The static checks of a release's package repositories, which packaging/repository/check
runs before it meets them with apt and dnf:

    python3 -m machinery.check_repository published TREE PROJECT SCRATCH KEY...
        the tree as published: the keyring package holds its key, its APT source and its
        documents alone; it and the RPM key file hold exactly the keys KEY (gpg's names of
        them: the signing key, then those trusted beside it while it changes);
        InRelease, Release.gpg and repomd.xml.asc are signed by
        the key the keyring package and the RPM key file carry, Release is within its
        Valid-Until and lists every index with its true checksum, the keyring package's
        APT source trusts that key alone (Signed-By), and the .repo file turns on both of
        dnf's signature checks; each condition counted on its own. SCRATCH is an empty
        folder to unpack the keyring package in.
    python3 -m machinery.check_repository indexed DIST SERVED
        the APT and RPM indexes of the SERVED tree list every package of DIST, each with
        its architecture.
    python3 -m machinery.check_repository serving URL
        waits, five seconds at most, until URL answers: the server has started.
"""

import configparser
import datetime
import email.utils
import glob
import gzip
import hashlib
import os
import re
import subprocess
import sys
import time
import urllib.error
import urllib.request
import xml.etree.ElementTree as ElementTree

from debian import deb822  # Debian's python3-debian


def primary_fingerprints(*arguments):
    """The fingerprints of the primary keys that gpg lists (its colon listing, doc/DETAILS:
    a key's first fpr record, its fingerprint, follows its pub record)."""
    listing = subprocess.run(["gpg", "--batch", "--with-colons", "--fixed-list-mode", *arguments],
                             capture_output=True, text=True, check=False).stdout.splitlines()
    return {line.split(":")[9] for previous, line in zip(listing, listing[1:])
            if previous.startswith("pub:") and line.startswith("fpr:")}


class Conditions:
    """The conditions a check holds a tree to, each counted, and those that fail."""

    def __init__(self):
        self.problems, self.checked = [], 0

    def hold(self, holds, problem):
        self.checked += 1
        if not holds:
            self.problems.append(problem)


def verified(keyring, *arguments):
    return subprocess.run(["gpgv", "--keyring", keyring, *arguments], capture_output=True).returncode == 0


def keyring_package(tree, project, unpacked, conditions):
    """What a user's system trusts is what the keyring package installs: it holds its key,
    its APT source and its documents, and nothing else (a key also in trusted.gpg.d/
    would be trusted for every repository), and the source trusts that key alone. The
    key's keyring."""
    package = f"{project}-archive-keyring"
    subprocess.run(["dpkg-deb", "--extract", os.path.join(tree, f"{package}.deb"), unpacked], check=True)
    held = {os.path.relpath(os.path.join(folder, name), unpacked)
            for folder, _, names in os.walk(unpacked) for name in names}
    documents = {f"usr/share/doc/{package}/copyright", f"usr/share/doc/{package}/changelog.gz",
                 f"usr/share/lintian/overrides/{package}"}
    others = sorted(path for path in held - documents
                    if not (path.startswith("usr/share/keyrings/") or path.startswith("etc/apt/sources.list.d/")))
    conditions.hold(not others and documents <= held,
                    f"the keyring package holds other files than its key, its APT source and its documents: "
                    f"{', '.join(others) or 'none'} beyond them, {', '.join(sorted(documents - held)) or 'none'} "
                    "missing")
    keyrings = glob.glob(os.path.join(unpacked, "usr/share/keyrings/*.gpg"))
    sources = glob.glob(os.path.join(unpacked, "etc/apt/sources.list.d/*.sources"))
    if len(keyrings) != 1 or len(sources) != 1:
        sys.exit(f"FAIL: the keyring package holds {len(keyrings)} keyrings and {len(sources)} APT sources, "
                 "not one each")
    with open(sources[0], encoding="utf-8") as file:
        (source,) = deb822.Deb822.iter_paragraphs(file)
    conditions.hold(source.get("Signed-By") == "/" + os.path.relpath(keyrings[0], unpacked),
                    f"the APT source {os.path.basename(sources[0])} does not trust the package's key alone "
                    f"(Signed-By: {source.get('Signed-By')!r})")
    return keyrings[0]


def apt_indexes(tree, keyring, conditions):
    """The APT tree: signed by the keyring's key, within Valid-Until, and Release listing
    every index, each with a package, with its true size and SHA-256."""
    release_folder = os.path.join(tree, "dists", "stable")
    conditions.hold(verified(keyring, os.path.join(release_folder, "InRelease")),
                    "InRelease is not signed by the key of the keyring package")
    conditions.hold(verified(keyring, os.path.join(release_folder, "Release.gpg"),
                             os.path.join(release_folder, "Release")),
                    "Release.gpg is not a signature of Release by the key of the keyring package")
    with open(os.path.join(release_folder, "Release"), encoding="utf-8") as file:
        release = deb822.Release(file)
    valid_until = email.utils.parsedate_to_datetime(release["Valid-Until"])
    conditions.hold(valid_until > datetime.datetime.now(datetime.timezone.utc),
                    f"the indexes were valid until {valid_until}")
    indexes = {os.path.relpath(os.path.join(folder, name), release_folder)
               for folder, _, names in os.walk(release_folder) for name in names
               if name.startswith("Packages")}
    listed = {entry["name"] for entry in release.get("SHA256", [])}
    conditions.hold(indexes, "the tree holds no Packages index")
    conditions.hold(indexes <= listed,
                    f"Release does not list every index with its SHA-256: {', '.join(sorted(indexes - listed))}")
    for index in sorted(name for name in indexes if os.path.basename(name) == "Packages"):
        with open(os.path.join(release_folder, index), encoding="utf-8") as file:
            packages = list(deb822.Packages.iter_paragraphs(file))
        conditions.hold(packages, f"{index} lists no package")
    for entry in release.get("SHA256", []):
        with open(os.path.join(release_folder, entry["name"]), "rb") as file:
            data = file.read()
        conditions.hold(len(data) == int(entry["size"]) and hashlib.sha256(data).hexdigest() == entry["sha256"],
                        f"{entry['name']} is not the file whose size and SHA-256 Release lists")


def rpm_settings(tree, project, unpacked, conditions):
    """dnf's .repo file turns on both signature checks and names the RPM key, by which
    repomd.xml is signed. The RPM key file."""
    repo = configparser.ConfigParser()
    repo.read(os.path.join(tree, f"{project}.repo"))
    settings = repo[project]
    conditions.hold(settings.get("gpgcheck") == "1",
                    f"{project}.repo does not check the packages' signatures (gpgcheck=1)")
    conditions.hold(settings.get("repo_gpgcheck") == "1",
                    f"{project}.repo does not check the metadata's signature (repo_gpgcheck=1)")
    conditions.hold(settings.get("gpgkey", "").endswith(f"/rpm/RPM-GPG-KEY-{project}"),
                    f"{project}.repo names no key")
    key_file = os.path.join(tree, "rpm", f"RPM-GPG-KEY-{project}")
    rpm_keyring = os.path.join(unpacked, "rpm-key.gpg")
    with open(key_file, "rb") as armored, open(rpm_keyring, "wb") as out:
        subprocess.run(["gpg", "--dearmor"], stdin=armored, stdout=out, check=True)
    conditions.hold(verified(rpm_keyring, os.path.join(tree, "rpm/repodata/repomd.xml.asc"),
                             os.path.join(tree, "rpm/repodata/repomd.xml")),
                    "repomd.xml.asc is not a signature of repomd.xml by the RPM key")
    return key_file


def published(tree, project, unpacked, *keys):
    trusted = primary_fingerprints("--list-keys", *keys)
    if len(trusted) != len(keys):
        sys.exit(f"FAIL: gpg knows {len(trusted)} keys of the {len(keys)} named, {' '.join(keys)}")
    conditions = Conditions()
    keyring = keyring_package(tree, project, unpacked, conditions)
    apt_indexes(tree, keyring, conditions)
    key_file = rpm_settings(tree, project, unpacked, conditions)
    for name, path in (("the keyring package", keyring), ("the RPM key file", key_file)):
        held = primary_fingerprints("--show-keys", path)
        conditions.hold(held == trusted, f"{name} holds the keys {sorted(held)}, not those named, {sorted(trusted)}")
    for problem in conditions.problems:
        print(f"FAIL: {problem}")
    if conditions.problems:
        return 1
    print(f"ok: the published tree holds all {conditions.checked} conditions: the keys trusted ({len(trusted)}), "
          "signatures, Valid-Until, the Release checksums of every index, Signed-By, gpgcheck and repo_gpgcheck")
    return 0


def indexed(dist, served):
    problems = []
    debs = sorted(glob.glob(os.path.join(dist, "*.deb")))
    rpms = sorted(glob.glob(os.path.join(dist, "*.rpm")))
    if not debs or not rpms:
        sys.exit(f"FAIL: {dist} holds no .deb or no .rpm to look for in the indexes")
    for deb in debs:
        architecture = subprocess.run(["dpkg-deb", "--field", deb, "Architecture"], capture_output=True,
                                      text=True, check=True).stdout.strip()
        with open(os.path.join(served, "dists/stable/main", f"binary-{architecture}", "Packages"),
                  encoding="utf-8") as index:
            listed = [(p["Architecture"], os.path.basename(p["Filename"]))
                      for p in deb822.Packages.iter_paragraphs(index)]
        if (architecture, os.path.basename(deb)) not in listed:
            problems.append(f"binary-{architecture}/Packages does not list {os.path.basename(deb)} as {architecture}")
    primary = glob.glob(os.path.join(served, "rpm/repodata/*-primary.xml.gz"))[0]
    namespace = {"common": "http://linux.duke.edu/metadata/common"}
    with gzip.open(primary) as file:
        listed = {(package.findtext("common:arch", namespaces=namespace),
                   os.path.basename(package.find("common:location", namespace).get("href")))
                  for package in ElementTree.parse(file).getroot().findall("common:package", namespace)}
    for rpm in rpms:
        architecture = re.search(r"\.([^.]+)\.rpm$", rpm).group(1)
        if (architecture, os.path.basename(rpm)) not in listed:
            problems.append(f"repodata does not list {os.path.basename(rpm)} as {architecture}")
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"ok: the APT and RPM indexes list all {len(debs)} .deb and {len(rpms)} .rpm packages, "
          "each with its architecture")
    return 0


def serving(url):
    for _ in range(50):
        try:
            urllib.request.urlopen(url)
            return 0
        except (urllib.error.URLError, ConnectionError):
            time.sleep(0.1)
    print(f"FAIL: nothing answers at {url}")
    return 1


def main():
    # Each command's count of arguments, or the least count where it takes more.
    commands = {"published": (published, 4, True), "indexed": (indexed, 2, False), "serving": (serving, 1, False)}
    if len(sys.argv) < 2 or sys.argv[1] not in commands:
        sys.exit(__doc__)
    _, count, more = commands[sys.argv[1]]
    if len(sys.argv) - 2 < count or (len(sys.argv) - 2 > count and not more):
        sys.exit(__doc__)
    return commands[sys.argv[1]][0](*sys.argv[2:])


if __name__ == "__main__":
    sys.exit(main())
