"""The files inside a package, by its kind (.tar.gz, .zip, .deb, .rpm): the package checks
and the bill of materials both read them. A .deb's files come as a tar from dpkg-deb, an
.rpm's from rpm2archive (Debian's rpm2cpio), and Python's tarfile and zipfile read them."""

import io
import subprocess
import tarfile
import zipfile


class PackageError(Exception):
    pass


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **options)


def kind_of(path):
    for suffix in (".tar.gz", ".zip", ".deb", ".rpm"):
        if path.endswith(suffix):
            return suffix
    raise PackageError(f"{path} is no package kind this check knows")


def as_tar(command, path, stdin=None):
    result = subprocess.run(command, stdin=stdin, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False)
    if result.returncode != 0:
        raise PackageError(f"{command[0]} cannot read {path}: {result.stderr.decode(errors='replace')}")
    return tarfile.open(fileobj=io.BytesIO(result.stdout))


def package_files(path):
    """Every regular file the package holds: its path inside the package, and a way to
    read its bytes."""
    kind = kind_of(path)
    if kind == ".zip":
        archive = zipfile.ZipFile(path)
        return {name: (lambda name=name: archive.read(name)) for name in archive.namelist() if not name.endswith("/")}
    if kind == ".deb":
        archive = as_tar(["dpkg-deb", "--fsys-tarfile", path], path)
    elif kind == ".rpm":
        with open(path, "rb") as package:
            archive = as_tar(["rpm2archive", "--nocompression", "-"], path, stdin=package)
    else:
        archive = tarfile.open(path)
    return {member.name.removeprefix("./"): (lambda member=member: archive.extractfile(member).read())
            for member in archive.getmembers() if member.isfile()}
