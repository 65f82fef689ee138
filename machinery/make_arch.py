"""Writes the release's Arch Linux package: the PKGBUILD of teagate-greetline-bin, which
installs the programs of the release's Linux .tar.gz of each processor that Arch or one
of its ports runs on, from the address the release is published at, with each archive's
SHA-256; its .SRCINFO, which the AUR asks for beside it; and the packages makepkg makes
from it, one per processor.

    python3 -m machinery.make_arch --out FOLDER --sources DIST --url URL --project NAME
                  --version VERSION --description TEXT --home-page URL --license SPDX
                  --contact CONTACT --time EPOCH (--archive ARCHIVE ARCHITECTURE)...
                  [--architectures ARCHITECTURE...]

Each ARCHIVE is the name of a .tar.gz in DIST, and ARCHITECTURE its processor as pacman
names it (the platform's PACMAN_ARCHITECTURE); --architectures makes the packages of
those alone. makepkg finds each archive in DIST (its SRCDEST), so nothing is fetched.

makepkg records where it built in the package's .BUILDINFO, and refuses to run as root:
so it runs as an ordinary user of a user namespace of its own, in a private /mnt (a
mount namespace, a tmpfs), with its own home and nothing of the caller's environment.
Whoever builds, wherever, as root or not, the same commit then gives the same packages,
every time in them EPOCH. It needs only unprivileged user namespaces, no root.
"""

import argparse
import os
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

from machinery import PROJECT, sha256

TEMPLATE = os.path.join(PROJECT, "packaging", "arch", "PKGBUILD.in")
# Inside the namespace: where makepkg finds the PKGBUILD, builds, and has its home.
PRIVATE = "/mnt"
START, BUILD, HOME, PACKAGES = (f"{PRIVATE}/{name}" for name in ("package", "build", "home", "packages"))
# The ordinary user makepkg runs as, in the namespace.
USER = "1000"
PACKAGE_SUFFIX = ".pkg.tar.zst"
# The PKGBUILD's pkgrel: each release's PKGBUILD is that version's first.
RELEASE = "1"


def package_name(project):
    return f"{project}-bin"


def package_file(project, version, architecture):
    """The name makepkg gives the package of the PKGBUILD."""
    return f"{package_name(project)}-{version}-{RELEASE}-{architecture}{PACKAGE_SUFFIX}"


def pkgbuild(options):
    """The PKGBUILD's text: the template with the release's facts, and one source and
    checksum per processor."""
    facts = {"PROJECT": options.project, "VERSION": options.version, "RELEASE": RELEASE,
             "DESCRIPTION": options.description,
             "HOME_PAGE": options.home_page, "LICENSE": options.license, "CONTACT": options.contact}
    for value in [*facts.values(), options.url, *(part for pair in options.archive for part in pair)]:
        if "'" in value:
            raise SystemExit(f"FAIL: {value} holds a quote, which the PKGBUILD's quoting cannot")
    sources = []
    for archive, architecture in options.archive:
        sources += [f"source_{architecture}=('{options.url}{archive}')",
                    f"sha256sums_{architecture}=('{sha256(os.path.join(options.sources, archive))}')"]
    facts["ARCHITECTURES"] = " ".join(f"'{architecture}'" for _, architecture in options.archive)
    facts["SOURCES"] = "\n".join(sources)
    with open(TEMPLATE, encoding="utf-8") as file:
        text = file.read()
    for name, value in facts.items():
        text = text.replace(f"@{name}@", value)
    return text


def makepkg(pkgbuild_path, architecture, arguments, sources, packages=None, time="0", contact=""):
    """Runs makepkg ARGUMENTS on the PKGBUILD for ARCHITECTURE, as the namespace's ordinary
    user, finding the archives in SOURCES and putting packages in PACKAGES (by default in
    the namespace's /mnt, where none was made before); returns its status, output and errors."""
    packages = os.path.abspath(packages) if packages else PACKAGES
    command = ["unshare", "--user", "--map-root-user", "--mount", sys.executable, "-m", "machinery.make_arch",
               "--inside", os.path.abspath(pkgbuild_path), architecture, os.path.abspath(sources), packages, time,
               contact, "--", *arguments]
    result = subprocess.run(command, cwd=PROJECT, env=dict(os.environ, PYTHONPATH=PROJECT), stdin=subprocess.DEVNULL,
                            capture_output=True, text=True, check=False)
    return result.returncode, result.stdout, result.stderr


def makepkg_each(pkgbuild_path, architectures, arguments, sources, *more):
    """makepkg for each processor, side by side (each has a namespace and a /mnt of its
    own): (architecture, status, output, errors) of each."""
    with ThreadPoolExecutor(max_workers=os.cpu_count()) as pool:
        results = pool.map(lambda architecture: makepkg(pkgbuild_path, architecture, arguments, sources, *more),
                           architectures)
        return [(architecture, *result) for architecture, result in zip(architectures, results)]


def inside(pkgbuild_path, architecture, sources, packages, time, contact, arguments):
    """In the namespace, as its root: a tmpfs on /mnt holding the PKGBUILD and a home
    whose makepkg.conf names the processor; then makepkg as the ordinary user, with an
    environment of these alone."""
    subprocess.run(["mount", "-t", "tmpfs", "tmpfs", PRIVATE], check=True)
    for folder in (START, BUILD, HOME, PACKAGES):
        os.makedirs(folder)
        os.chmod(folder, 0o777)
    shutil.copyfile(pkgbuild_path, os.path.join(START, "PKGBUILD"))
    # The user's makepkg.conf, read after the system's: the processor, the kind of
    # package (Debian's makepkg.conf makes .pkg.tar.gz) and the packager.
    with open(os.path.join(HOME, ".makepkg.conf"), "w", encoding="utf-8") as file:
        file.write(f"CARCH={architecture}\nPKGEXT='{PACKAGE_SUFFIX}'\nPACKAGER={shlex.quote(contact)}\n")
    environment = [f"PATH={os.environ['PATH']}", f"HOME={HOME}", "LC_ALL=C.UTF-8", f"SRCDEST={sources}",
                   f"PKGDEST={packages}", f"BUILDDIR={BUILD}", f"SOURCE_DATE_EPOCH={time}"]
    command = ["unshare", "--user", f"--map-user={USER}", f"--map-group={USER}", "env", "-i", *environment,
               "makepkg", *arguments]
    return subprocess.run(command, cwd=START, check=False).returncode


def main():
    if len(sys.argv) > 1 and sys.argv[1] == "--inside":
        split = sys.argv.index("--")
        return inside(*sys.argv[2:split], sys.argv[split + 1:])
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
                                     fromfile_prefix_chars="@")
    for name in ("out", "sources", "url", "project", "version", "description", "home-page", "license", "contact",
                 "time"):
        parser.add_argument(f"--{name}", required=True)
    parser.add_argument("--archive", nargs=2, action="append", required=True, metavar=("ARCHIVE", "ARCHITECTURE"))
    parser.add_argument("--architectures", nargs="+", help="make the packages of these alone")
    options = parser.parse_args()
    os.makedirs(options.out, exist_ok=True)
    path = os.path.join(options.out, "PKGBUILD")
    with open(path, "w", encoding="utf-8") as file:
        file.write(pkgbuild(options))
    architectures = options.architectures or [architecture for _, architecture in options.archive]
    status, srcinfo, errors = makepkg(path, architectures[0], ["--printsrcinfo"], options.sources)
    if status != 0:
        print(f"FAIL: makepkg --printsrcinfo failed with status {status}:\n{errors}")
        return 1
    with open(os.path.join(options.out, ".SRCINFO"), "w", encoding="utf-8") as file:
        file.write(srcinfo)
    failed = False
    made = makepkg_each(path, architectures, ["--nodeps", "--noconfirm", "--force"], options.sources, options.out,
                        options.time, options.contact)
    for architecture, status, output, errors in made:
        if status != 0:
            print(f"FAIL: makepkg of {architecture} failed with status {status}:\n{output}{errors}")
            failed = True
        else:
            print(f"-- {package_file(options.project, options.version, architecture)}", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
