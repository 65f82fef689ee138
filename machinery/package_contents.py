"""The files inside a package, by its kind (.tar.gz, .zip, .deb, .rpm, .msi): the package
checks and the bill of materials both read them. A .deb's files come as a tar from
dpkg-deb, an .rpm's from rpm2archive (Debian's rpm2cpio), and Python's tarfile and
zipfile read them; an MSI's files come out of msiextract (msitools), under the folders
the installer names, such as Programs/<name>/ for one installed in the user's programs."""

import io
import os
import posixpath
import subprocess
import tarfile
import tempfile
import zipfile


class PackageError(Exception):
    pass


def run(command, **options):
    return subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=False, **options)


def kind_of(path):
    for suffix in (".tar.gz", ".zip", ".deb", ".rpm", ".msi"):
        if path.endswith(suffix):
            return suffix
    raise PackageError(f"{path} is no package kind this check knows")


# Where CPack's .deb and .rpm install, and the folder an archive unpacks to; an MSI
# installs in the user's programs folder, in a folder of the project's name.
SYSTEM_PREFIX = "usr"
MSI_PROGRAMS = "Programs"


def path_inside(path, installed, project):
    """Where an installed file (a path relative to the install prefix) lies in the package
    PATH, by its kind: the MSI's in the folder of the PROJECT's name."""
    kind = kind_of(path)
    if kind in (".tar.gz", ".zip"):
        return posixpath.join(os.path.basename(path)[:-len(kind)], posixpath.normpath(installed))
    if kind == ".msi":
        return posixpath.join(MSI_PROGRAMS, project, posixpath.normpath(installed))
    return posixpath.join(SYSTEM_PREFIX, posixpath.normpath(installed))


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
    if kind == ".msi":
        with tempfile.TemporaryDirectory() as folder:
            result = run(["msiextract", "--directory", folder, path])
            if result.returncode != 0:
                raise PackageError(f"msiextract cannot read {path}: {result.stderr.decode(errors='replace')}")
            files = {}
            for parent, _, names in os.walk(folder):
                for name in names:
                    with open(os.path.join(parent, name), "rb") as file:
                        files[os.path.relpath(os.path.join(parent, name), folder)] = file.read()
        return {name: (lambda data=data: data) for name, data in files.items()}
    if kind == ".deb":
        archive = as_tar(["dpkg-deb", "--fsys-tarfile", path], path)
    elif kind == ".rpm":
        with open(path, "rb") as package:
            archive = as_tar(["rpm2archive", "--nocompression", "-"], path, stdin=package)
    else:
        archive = tarfile.open(path)
    return {member.name.removeprefix("./"): (lambda member=member: archive.extractfile(member).read())
            for member in archive.getmembers() if member.isfile()}


def msi_contents(path):
    """What an MSI says, but for the times msitools writes into its summary (the time it
    ran, or SOURCE_DATE_EPOCH): every table, the rest of the summary, and the files."""
    tables = [table for table in run(["msiinfo", "tables", path]).stdout.decode().split()
              if table != "_SummaryInformation"]
    contents = {f"table {table}": run(["msiinfo", "export", path, table]).stdout for table in tables}
    summary = run(["msiinfo", "suminfo", path]).stdout.decode().splitlines()
    contents["summary"] = [line for line in summary if not line.startswith(("Created:", "Last saved:"))]
    contents.update((f"file {name}", read()) for name, read in package_files(path).items())
    return contents


def msi_table(path, table):
    """The rows of one of the MSI's tables, each a dict of its columns (empty where the
    MSI has no such table)."""
    if table not in run(["msiinfo", "tables", path]).stdout.decode().split():
        return []
    result = run(["msiinfo", "export", path, table])
    if result.returncode != 0:
        raise PackageError(f"msiinfo cannot read {path}: {result.stderr.decode(errors='replace')}")
    # msiinfo exports a table as its columns' names, their types and the table's name, then a row a line.
    lines = result.stdout.decode().split("\r\n" if "\r\n" in result.stdout.decode() else "\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def msi_properties(path):
    """The MSI's Property table, name to value."""
    return {row["Property"]: row["Value"] for row in msi_table(path, "Property")}


def msi_differences(first, second):
    """The parts (tables, files, summary) in which two MSIs differ, and how many parts
    the first has."""
    one, other = msi_contents(first), msi_contents(second)
    return sorted(part for part in one.keys() | other.keys() if one.get(part) != other.get(part)), one


def windows_version(path):
    """A Windows program's version resource: its fixed file version as "a.b.c.d", and
    its strings (ProductVersion, OriginalFilename, ...); None where it has none."""
    import pefile  # Debian's python3-pefile, needed only where there are Windows programs

    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    if not getattr(pe, "VS_FIXEDFILEINFO", None):
        return None
    fixed = pe.VS_FIXEDFILEINFO[0]
    numbers = (fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
               fixed.FileVersionLS & 0xFFFF)
    strings = {}
    for info in getattr(pe, "FileInfo", []):
        for entry in info:
            for table in getattr(entry, "StringTable", []):
                strings.update({key.decode(): value.decode() for key, value in table.entries.items()})
    return ".".join(str(number) for number in numbers), strings
