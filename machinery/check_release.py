"""The checks of a whole release that .ci/run makes, each holding it to what it must be
rather than to what it says of itself:

    python3 -m machinery.check_release listed DIST
        SHA256SUMS lists every file of DIST (but itself and its signature) and no other,
        each with its true SHA-256.
    python3 -m machinery.check_release downloads DIST
        the README's Downloads table names every binary package of DIST (each that has
        its bill of materials beside it, and Arch Linux's), by the end of its name, and
        each name the table gives is the end of one of them: a platform or a kind added
        to the release and not to the table, or one the release no longer makes, fails.
    python3 -m machinery.check_release installers BUILD...
        each BUILD that made an MSI (package-lists/binary-MSI.txt) installed it under
        Wine: its test log says so, or says that this machine's kernel cannot run that
        platform's programs, which only a build that runs its tests through that kernel
        check can say.
    python3 -m machinery.check_release msi-components FOLDER...
        the MSIs in the folders (a release's, or its builds') share a component (its
        GUID) only where they install the same file, the same bytes under the same name:
        Windows Installer keeps one copy of a component for every product that has it,
        so a GUID shared by two files that differ leaves one product with the other's
        file.
    python3 -m machinery.check_release one-product FOLDER... --wine-of BUILD
        the MSIs in the folders (each platform's of one version), installed one after the
        other in one Wine prefix, under the 64-bit loader that the 64-bit Windows BUILD
        found (WINE64_LOADER in its cache), then the first again, are one product: after
        each install the list of installed programs shows it once, of that version, and
        its folder holds exactly that MSI's files; removed, nothing of it is left.
    python3 -m machinery.check_release same-release DIST OTHER
        the two releases hold the same files with the same bytes, SHA256SUMS and its
        signature aside, which listed checks in each, and the provenance records, which
        each builder signs with their own key.
    python3 -m machinery.check_release same-repositories REPOSITORY OTHER
        the two package repositories are the same, signatures aside: the APT indexes and
        pool, the keyring package, dnf's .repo file, the RPM key, pacman's packages and
        key the same bytes; each .rpm, signed anew, the same header and payload; pacman's
        databases, which carry the packages' signatures, are not compared.

Each prints what it compared, counted, and fails where it found nothing to compare.
"""

import filecmp
import os
import subprocess
import sys
import tempfile

from machinery import make_arch, package_contents, provenance, readme, sha256
from machinery.wine import Wine

SUMS, SIGNATURE = provenance.SUMS
INSTALLED = ".msi: installed"
SKIPPED = "SKIP: this machine's kernel does not start "


def listed_sums(dist):
    """SHA256SUMS as {name: sum}."""
    sums = {}
    with open(os.path.join(dist, SUMS), encoding="utf-8") as file:
        for line in file:
            digest, name = line.rstrip("\n").split("  ", 1)
            sums[name] = digest
    return sums


def release_files(dist):
    """Every file of the release but SHA256SUMS and its signature."""
    names = set()
    for folder, _, files in os.walk(dist):
        names.update(os.path.relpath(os.path.join(folder, name), dist) for name in files)
    return names - {SUMS, SIGNATURE}


def listed(dist):
    sums, present = listed_sums(dist), release_files(dist)
    problems = [f"{name} is in {dist} but not in {SUMS}" for name in sorted(present - set(sums))]
    problems += [f"{SUMS} lists {name}, which {dist} lacks" for name in sorted(set(sums) - present)]
    problems += [f"{SUMS} gives {name} another SHA-256" for name in sorted(set(sums) & present)
                 if sha256(os.path.join(dist, name)) != sums[name]]
    if not present:
        problems.append(f"{dist} holds no file to list")
    return problems, f"{SUMS} lists all {len(present)} files of {dist}, each with its SHA-256"


def downloads(dist):
    # The binary packages: each with its bill of materials, and Arch Linux's, whose
    # programs are those of the archive beside it.
    bom = ".cdx.json"
    packages = sorted([name[:-len(bom)] for name in os.listdir(dist) if name.endswith(bom)]
                      + [name for name in os.listdir(dist) if name.endswith(make_arch.PACKAGE_SUFFIX)])
    named = readme.download_names()
    problems = [f"the README's Downloads table names no end of {package}" for package in packages
                if not any(package.endswith(name) for name in named)]
    problems += [f"the README's Downloads table names {name}, the end of no package of {dist}" for name in named
                 if not any(package.endswith(name) for package in packages)]
    if not packages:
        problems.append(f"{dist} holds no binary package (none with its {bom}) to find in the README")
    return problems, (f"the README's Downloads table names all {len(packages)} binary packages of {dist}, "
                      f"in {len(named)} names")


def installers(*builds):
    problems, installed, skipped = [], 0, 0
    builds = [build for build in builds if os.path.isfile(os.path.join(build, "package-lists", "binary-MSI.txt"))]
    for build in builds:
        log_path = os.path.join(build, "Testing", "Temporary", "LastTest.log")
        with open(log_path, encoding="utf-8", errors="replace") as file:
            lines = file.read().splitlines()
        said = [line for line in lines if line.startswith("ok: ") and INSTALLED in line]
        skips = [line for line in lines if line.startswith(SKIPPED)]
        if said:
            print("\n".join(said))
            installed += 1
        elif skips:
            print(f"{os.path.basename(build)}: {skips[0]}")
            skipped += 1
        else:
            problems.append(f"{os.path.basename(build)} made an MSI, and its tests never installed it ({log_path})")
    if not builds:
        problems.append("no build made an MSI to install")
    return problems, f"the MSIs of {installed} platforms installed under Wine, {skipped} skipped by this kernel"


def same_release(dist, other):
    ours, theirs = ({name for name in release_files(folder) if not provenance.is_record(name)}
                    for folder in (dist, other))
    problems = []
    if ours != theirs:
        problems.append(f"the releases hold other files: {sorted(ours ^ theirs)}")
    both = sorted(ours & theirs)
    problems += [f"{name} differs" for name in both
                 if not filecmp.cmp(os.path.join(dist, name), os.path.join(other, name), shallow=False)]
    if not both:
        problems.append("no file to compare: a release has some")
    return problems, f"reproducible: {len(both)} files the same bytes"


def msi_components(*folders):
    problems, seen = [], {}
    msis = sorted(os.path.join(folder, name) for folder in folders for name in os.listdir(folder)
                  if name.endswith(".msi"))
    for path in msis:
        name = os.path.basename(path)
        with tempfile.TemporaryDirectory() as folder:
            subprocess.run(["msiextract", "-C", folder, path], stdout=subprocess.DEVNULL, check=True)
            extracted = {file_name: os.path.join(place, file_name)
                         for place, _, file_names in os.walk(folder) for file_name in file_names}
            components = {row["Component"]: row["ComponentId"] for row in package_contents.msi_table(path, "Component")}
            for row in package_contents.msi_table(path, "File"):
                file_name = row["FileName"].split("|")[-1]
                installed = (file_name, sha256(extracted[file_name]))
                guid = components[row["Component_"]]
                earlier = seen.setdefault(guid, (installed, name))
                if earlier[0] != installed:
                    problems.append(f"the component {guid} installs {earlier[0][0]} in {earlier[1]} and "
                                    f"{file_name} in {name}, which differ")
    if not msis:
        problems.append(f"{', '.join(folders)} hold no MSI")
    return problems, f"the {len(seen)} components of {len(msis)} MSIs, each shared only where its file is the same"


def extracted_files(path):
    """The files an MSI installs, {name: SHA-256}."""
    with tempfile.TemporaryDirectory() as folder:
        subprocess.run(["msiextract", "-C", folder, path], stdout=subprocess.DEVNULL, check=True)
        return {name: sha256(os.path.join(place, name)) for place, _, names in os.walk(folder) for name in names}


def cached(build, name):
    """A variable of the build's cache, as CMake lists it (NAME:TYPE=VALUE), or None."""
    listing = subprocess.run(["cmake", "-N", "-L", build], capture_output=True, text=True, check=False).stdout
    return next((line.split("=", 1)[1] for line in listing.splitlines() if line.startswith(f"{name}:")), None)


def one_product(*arguments):
    if len(arguments) < 3 or arguments[-2] != "--wine-of":
        return ["no --wine-of BUILD, the 64-bit Windows build whose Wine loader installs the MSIs"], ""
    folders = arguments[:-2]
    loader = cached(arguments[-1], "WINE64_LOADER")
    if not loader or loader.endswith("-NOTFOUND"):
        return [f"{arguments[-1]} found no 64-bit Wine loader (WINE64_LOADER: {loader})"], ""
    problems = []
    msis = sorted(os.path.join(folder, name) for folder in folders for name in os.listdir(folder)
                  if name.endswith(".msi"))
    if len(msis) < 2:
        return [f"{', '.join(folders)} hold {len(msis)} MSIs, not one for each of two platforms or more"], ""
    properties = [package_contents.msi_properties(path) for path in msis]
    product, version = properties[0]["ProductName"], properties[0]["ProductVersion"]
    if {(each["ProductName"], each["ProductVersion"]) for each in properties} != {(product, version)}:
        return [f"the MSIs {', '.join(map(os.path.basename, msis))} are not of one product and version"], ""
    installs = 0
    with tempfile.TemporaryDirectory() as scratch:
        wine = Wine([loader], scratch)
        try:
            for path in msis + msis[:1]:
                name = os.path.basename(path)
                status, output = wine.call(["msiexec", "/i", path, "/qn"])
                if status != 0:
                    problems.append(f"msiexec /i {name} failed with {status}:\n{output}")
                    break
                installs += 1
                shown = wine.installed_versions(product)
                if shown != [version]:
                    problems.append(f"after {name}, the installed programs show {product} {shown}, not once, {version}")
                places = wine.folders_named(product)
                found = {}
                for place in places:
                    found.update({file_name: sha256(os.path.join(where, file_name))
                                  for where, _, file_names in os.walk(place) for file_name in file_names})
                if len(places) != 1 or found != extracted_files(path):
                    problems.append(f"after {name}, {product}'s folders {places} do not hold exactly its files")
            status, output = wine.call(["msiexec", "/x", msis[0], "/qn"])
            if status != 0 or wine.installed_versions(product) or wine.folders_named(product):
                problems.append(f"removed, {product} is still listed or its folder left ({status}):\n{output}")
        finally:
            wine.close()
    return problems, (f"{len(msis)} platforms' MSIs of {product} {version}, {installs} installs in one prefix, one "
                      "after the other: each replaced the installed one, listed once, then removed cleanly")


def rpm_digests(path):
    result = subprocess.run(["rpm", "--query", "--package", "--nosignature", "--queryformat",
                             "%{SHA256HEADER} %{PAYLOADDIGEST}", path], capture_output=True, text=True)
    return result.stdout.strip() if result.returncode == 0 else None


def compared(relative):
    """Whether a file of a repository is compared: not a signature, made anew each time,
    nor createrepo_c's metadata, which names the signed packages' checksums (and is
    named after its own), nor pacman's databases, which hold the packages' signatures."""
    name = os.path.basename(relative)
    # In pacman's folder of a processor, all but the packages are its databases.
    pacman_database = (relative.startswith("arch/") and relative.count("/") == 2
                       and not name.endswith(make_arch.PACKAGE_SUFFIX))
    return (name not in {"InRelease", "Release.gpg", "repomd.xml.asc"} and not name.endswith(".sig")
            and not relative.startswith("rpm/repodata/") and not pacman_database)


def same_repositories(repository, other):
    problems, files, rpms = [], 0, 0
    for folder, _, names in os.walk(repository):
        for name in names:
            path = os.path.join(folder, name)
            relative = os.path.relpath(path, repository)
            twin = os.path.join(other, relative)
            if not compared(relative):
                continue
            if not os.path.isfile(twin):
                problems.append(f"{relative} is in {repository} only")
            elif name.endswith(".rpm"):
                digests = rpm_digests(path)
                if digests is None or digests != rpm_digests(twin):
                    problems.append(f"{relative} differs beyond its signature, or rpm cannot read it")
                rpms += 1
            elif not filecmp.cmp(path, twin, shallow=False):
                problems.append(f"{relative} differs")
            else:
                files += 1
    for folder, _, names in os.walk(other):
        for name in names:
            relative = os.path.relpath(os.path.join(folder, name), other)
            if compared(relative) and not os.path.exists(os.path.join(repository, relative)):
                problems.append(f"{relative} is in {other} only")
    if not files or not rpms:
        problems.append(f"{files} files and {rpms} .rpm packages to compare: a repository has some of each")
    return problems, f"reproducible: the repositories' {files} files the same bytes, {rpms} .rpm the same but signed"


COMMANDS = {"listed": (listed, 1), "downloads": (downloads, 1), "installers": (installers, None),
            "msi-components": (msi_components, None),
            "one-product": (one_product, None), "same-release": (same_release, 2),
            "same-repositories": (same_repositories, 2)}


def main():
    if len(sys.argv) < 2 or sys.argv[1] not in COMMANDS:
        sys.exit(__doc__)
    command, count = COMMANDS[sys.argv[1]]
    arguments = sys.argv[2:]
    if count is not None and len(arguments) != count:
        sys.exit(__doc__)
    problems, summary = command(*arguments)
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"ok: {summary}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
