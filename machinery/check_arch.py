"""Checks the release's Arch Linux package (machinery/make_arch.py) against what the
release holds, not against the PKGBUILD it checks:

- makepkg --verifysource, for each processor, finds that processor's archive in DIST
  with the checksum the PKGBUILD gives;
- the .SRCINFO is what makepkg --printsrcinfo says of the PKGBUILD (the AUR refuses one
  that is not), and names each ARCHIVE, at the release's address URL, for its processor
  and no other processor;
- each package is the one of its processor, of the version and license given, and holds
  its archive's files under /usr with the same bytes and modes, and the release's LICENSE
  and the archive's NOTICES where Arch keeps licenses, and nothing else.

    python3 -m machinery.check_arch FOLDER --sources DIST --url URL --project NAME
                  --version VERSION --license SPDX --docdir DIR (--archive ARCHIVE ARCHITECTURE)...
                  [--architectures ARCHITECTURE...]

FOLDER holds the PKGBUILD, .SRCINFO and packages; DIST the release's archives and LICENSE.
--architectures checks the packages of those processors alone, and the PKGBUILD's
sources of those alone.
"""

import argparse
import io
import os
import posixpath
import subprocess
import sys
import tarfile

from machinery import make_arch

# The files makepkg adds to a package to describe it.
METADATA = (".BUILDINFO", ".MTREE", ".PKGINFO")


class CheckFailed(Exception):
    pass


def fields(text):
    """The "key = value" lines of a .SRCINFO or .PKGINFO, as {key: [value, ...]}: a format
    of a few lines, which no Python library of Debian's reads."""
    found = {}
    for line in text.splitlines():
        if " = " in line and not line.lstrip().startswith("#"):
            key, value = line.strip().split(" = ", 1)
            found.setdefault(key, []).append(value)
    return found


def regular_files(archive, in_one_folder=False):
    """{path: (mode, bytes)} of the regular files of a tarfile, each path less the one
    folder that holds them all where in_one_folder says so."""
    files = {}
    for member in archive.getmembers():
        if member.isfile():
            name = member.name.split("/", 1)[1] if in_one_folder else member.name
            files[name] = (member.mode & 0o777, archive.extractfile(member).read())
    return files


def package_files(path):
    """{path: (mode, bytes)} of a .pkg.tar.zst, which Python's tarfile reads once zstd has
    decompressed it."""
    result = subprocess.run(["zstd", "--decompress", "--stdout", path], capture_output=True, check=False)
    if result.returncode != 0:
        raise CheckFailed(f"zstd cannot read {path}: {result.stderr.decode(errors='replace')}")
    return regular_files(tarfile.open(fileobj=io.BytesIO(result.stdout)))


def check_sources(options):
    problems = []
    pkgbuild = os.path.join(options.folder, "PKGBUILD")
    architectures = [architecture for _, architecture in options.archive]
    for architecture, status, output, errors in make_arch.makepkg_each(pkgbuild, architectures, ["--verifysource"],
                                                                       options.sources):
        if status != 0:
            problems.append(f"makepkg --verifysource of {architecture} failed with status {status}:\n{output}{errors}")
    status, said, _ = make_arch.makepkg(pkgbuild, options.archive[0][1], ["--printsrcinfo"], options.sources)
    with open(os.path.join(options.folder, ".SRCINFO"), encoding="utf-8") as file:
        srcinfo = file.read()
    if status != 0 or said != srcinfo:
        problems.append(".SRCINFO is not what makepkg --printsrcinfo says of the PKGBUILD")
    found = fields(srcinfo)
    architectures = [architecture for _, architecture in options.every_archive]
    if sorted(found.get("arch", [])) != sorted(architectures):
        problems.append(f".SRCINFO is for {found.get('arch')}, not {architectures}")
    for archive, architecture in options.every_archive:
        if found.get(f"source_{architecture}") != [options.url + archive]:
            problems.append(f".SRCINFO's source_{architecture} is {found.get(f'source_{architecture}')}, "
                            f"not {options.url + archive}")
    return problems


def check_package(options, archive, architecture):
    path = os.path.join(options.folder, make_arch.package_file(options.project, options.version, architecture))
    if not os.path.isfile(path):
        return [f"no package of {architecture}: {path} is missing"], 0
    files = package_files(path)
    with tarfile.open(os.path.join(options.sources, archive)) as unpacked:
        archived = regular_files(unpacked, in_one_folder=True)
    expected = {posixpath.join("usr", name): held for name, held in archived.items()}
    with open(os.path.join(options.sources, "LICENSE"), "rb") as file:
        licenses = posixpath.join("usr", "share", "licenses", make_arch.package_name(options.project))
        expected[posixpath.join(licenses, "LICENSE")] = (0o644, file.read())
        expected[posixpath.join(licenses, "NOTICES")] = expected[posixpath.join("usr", options.docdir, "NOTICES")]
    name = os.path.basename(path)
    problems = [f"{name} lacks {file}" for file in sorted(set(expected) - set(files))]
    problems += [f"{name} holds {file}, which it should not" for file in sorted(set(files) - set(expected))
                 if file not in METADATA]
    problems += [f"{name}'s {file} is not the bytes and mode of {archive}'s (or of the release's LICENSE)"
                 for file in sorted(set(expected) & set(files)) if files[file] != expected[file]]
    info = fields(files.get(".PKGINFO", (0, b""))[1].decode())
    wanted = {"pkgname": make_arch.package_name(options.project),
              "pkgver": f"{options.version}-{make_arch.RELEASE}", "arch": architecture, "license": options.license}
    problems += [f"{name} says {key} = {info.get(key)}, not {value}" for key, value in wanted.items()
                 if info.get(key) != [value]]
    return problems, len(expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     fromfile_prefix_chars="@")
    parser.add_argument("folder")
    for name in ("sources", "url", "project", "version", "license", "docdir"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--archive", nargs=2, action="append", required=True, metavar=("ARCHIVE", "ARCHITECTURE"))
    parser.add_argument("--architectures", nargs="+", help="check the packages of these alone")
    options = parser.parse_args()
    options.every_archive = options.archive
    if options.architectures:
        options.archive = [pair for pair in options.archive if pair[1] in options.architectures]
    if not options.archive:
        print("FAIL: no package to check")
        return 1
    try:
        problems = check_sources(options)
        counts = []
        for archive, architecture in options.archive:
            found, count = check_package(options, archive, architecture)
            problems += found
            counts.append(count)
    except CheckFailed as error:
        problems = [str(error)]
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"ok: the PKGBUILD's {len(options.archive)} sources pass makepkg --verifysource against the release's "
          f"files, and .SRCINFO is makepkg's; {len(counts)} packages ({', '.join(a for _, a in options.archive)}) "
          f"each hold their archive's files and the licenses, {sum(counts)} files the same bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
