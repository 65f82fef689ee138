"""The files inside a package, by its kind (.tar.gz, .zip, .deb, .rpm): the package checks
and the bill of materials both read them. A .deb is read through dpkg-deb, an .rpm
through rpm2cpio."""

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


def deb_data(path):
    result = run(["dpkg-deb", "--fsys-tarfile", path])
    if result.returncode != 0:
        raise PackageError(f"dpkg-deb cannot read {path}: {result.stderr.decode(errors='replace')}")
    return tarfile.open(fileobj=io.BytesIO(result.stdout))


def rpm_payload(path):
    """The files of an .rpm, by name without the leading '/', from its cpio payload
    (the "newc" format rpm2cpio writes)."""
    result = run(["rpm2cpio", path])
    if result.returncode != 0:
        raise PackageError(f"rpm2cpio cannot read {path}: {result.stderr.decode(errors='replace')}")
    data, offset, files = result.stdout, 0, {}
    while True:
        header = data[offset:offset + 110]
        if header[:6] not in (b"070701", b"070702"):
            raise PackageError(f"{path}: the payload is not a cpio archive in the newc format")
        fields = [int(header[6 + 8 * number:14 + 8 * number], 16) for number in range(13)]
        mode, file_size, name_size = fields[1], fields[6], fields[11]
        name_start = offset + 110
        name = data[name_start:name_start + name_size - 1].decode()
        data_start = (name_start + name_size + 3) & ~3
        if name == "TRAILER!!!":
            return files
        if mode & 0o170000 == 0o100000:
            files[name.lstrip("./")] = data[data_start:data_start + file_size]
        offset = (data_start + file_size + 3) & ~3


def package_files(path):
    """Every regular file the package holds: its path inside the package, and a way to
    read its bytes."""
    kind = kind_of(path)
    if kind == ".zip":
        archive = zipfile.ZipFile(path)
        return {name: (lambda name=name: archive.read(name)) for name in archive.namelist() if not name.endswith("/")}
    if kind == ".rpm":
        payload = rpm_payload(path)
        return {name: (lambda name=name: payload[name]) for name in payload}
    archive = deb_data(path) if kind == ".deb" else tarfile.open(path)
    return {member.name.removeprefix("./"): (lambda member=member: archive.extractfile(member).read())
            for member in archive.getmembers() if member.isfile()}


