"""Windows commands under Wine, each check in a fresh prefix of its own.

    python3 -m machinery.wine open LOADER... -- PROGRAM.exe   (with WINEPREFIX set)
    python3 -m machinery.wine close                           (with WINEPREFIX set)

open and close bracket the Wine session that a Windows build's tests run their programs
in: open makes the prefix afresh, starts a persistent server and runs the program once,
which starts Wine's own background services; close stops them and the server. The
checks' own prefixes (class Wine) keep a persistent server too, until they close.

A fresh prefix takes Wine over a gigabyte of files and a quarter of a minute, and the
checks make many, so the first one made for a Wine loader and version is kept in the
user's cache, and a new prefix is that one with its programs and libraries hard-linked,
which Wine only reads in a prefix made by the same Wine, and everything else copied but
the name of the kept prefix's server folder.
Where the cache lies on another file system, a prefix is made by Wine itself.
"""

import glob
import hashlib
import os
import re
import shutil
import subprocess
import sys
import tempfile

from machinery import cache_folder


def quiet_run(command, environment, timeout=300):
    """Runs a Wine command with its output in a file, never a pipe: Wine's background
    services, which the first command starts, keep the standard streams they were given,
    so a reader of a pipe would wait for them."""
    with tempfile.TemporaryFile() as output:
        result = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=output, stderr=subprocess.STDOUT,
                                env=environment, check=False, timeout=timeout)
        output.seek(0)
        return result.returncode, output.read().decode("utf-8", "replace").replace("\r", "")


def environment_for(prefix):
    return dict(os.environ, WINEPREFIX=prefix, WINEDEBUG="-all")


def start_server(prefix):
    """A server that stays until stop_server. Left to itself, Wine's server begins to shut
    down three seconds after its last program ends: it tells its own services to stop,
    closes its socket, refuses to create processes and, two seconds later, kills every
    process it still has. A check's commands come with pauses between them (an MSI made
    again, say) of about that length, so a command could start inside that window."""
    subprocess.run(["wineserver", "--persistent"], env=environment_for(prefix), stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)


def stop_server(prefix):
    for option in ("--kill", "--wait"):
        subprocess.run(["wineserver", option], env=environment_for(prefix), stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)


def boot(loader, prefix):
    """Has Wine make the prefix; its server has stopped, and so saved it, on return."""
    status, output = quiet_run(loader + ["wineboot", "--init"], environment_for(prefix))
    stop_server(prefix)
    if status != 0 or not os.path.isdir(os.path.join(prefix, "drive_c", "windows")):
        raise SystemExit(f"machinery.wine: {' '.join(loader)} wineboot --init could not make {prefix} "
                         f"(status {status}):\n{output}")


def kept_prefix(loader):
    """The prefix kept for this loader and its Wine version, made now where none is."""
    version = subprocess.run(loader + ["--version"], stdin=subprocess.DEVNULL, capture_output=True, text=True,
                             check=True).stdout.strip()
    kind = re.sub(r"[^A-Za-z0-9.-]", "-", os.path.basename(loader[0]))
    folder = cache_folder("wine-prefixes")
    path = os.path.join(folder, f"{kind}-{hashlib.sha256((' '.join(loader) + version).encode()).hexdigest()[:12]}")
    if os.path.isdir(path):
        return path
    os.makedirs(folder, exist_ok=True)
    for older in set(glob.glob(os.path.join(folder, f"{kind}-*"))) - {path}:
        shutil.rmtree(older, ignore_errors=True)
    making = tempfile.mkdtemp(dir=folder, prefix="making-")
    try:
        boot(loader, os.path.join(making, "prefix"))
        try:
            # Made whole, or not at all: another check may make the same one meanwhile.
            os.rename(os.path.join(making, "prefix"), path)
        except OSError:
            if not os.path.isdir(path):
                raise
    finally:
        shutil.rmtree(making, ignore_errors=True)
    return path


def link_or_copy(source, target):
    if source.lower().endswith((".dll", ".exe")):
        os.link(source, target)
    else:
        shutil.copy2(source, target)


def fresh_prefix(loader, prefix):
    """Makes PREFIX, which must not exist, a fresh Wine prefix for the loader."""
    kept = kept_prefix(loader)
    if os.stat(kept).st_dev == os.stat(os.path.dirname(os.path.abspath(prefix))).st_dev:
        # Debian's Wine keeps, in the prefix's file "wineserver", the name of a folder of
        # its own in /tmp, where the server's socket lies in a folder named after the
        # prefix's device and inode. Copied, it would put every prefix's server in the kept
        # one's folder, where a new prefix that takes a removed one's inode meets the other
        # server's socket, or loses its own when that server, ending, removes the folder.
        # Without the file, Wine makes the prefix a folder of its own.
        shutil.copytree(kept, prefix, symlinks=True, copy_function=link_or_copy,
                        ignore=lambda folder, names: ["wineserver"] if folder == kept else [])
    else:
        boot(loader, prefix)


class Wine:
    """Commands in a fresh Wine prefix inside FOLDER, with a server that lives until close()."""

    def __init__(self, loader, folder):
        self.loader, self.folder, self.prefix = loader, folder, os.path.join(folder, "prefix")
        fresh_prefix(loader, self.prefix)
        start_server(self.prefix)
        # In this process's own environment, which the harness gives the programs it runs.
        os.environ.update(WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.environment = dict(os.environ)

    def call(self, arguments):
        """The exit status and output of a Windows command."""
        return quiet_run(self.loader + arguments, self.environment, timeout=120)

    def registry_value(self, key, name):
        status, output = self.call(["reg", "query", key, "/v", name])
        found = re.search(rf"^\s+{re.escape(name)}\s+REG_\w+\s+(.*)$", output, re.MULTILINE)
        return found.group(1) if status == 0 and found else None

    def installed_versions(self, product):
        """The DisplayVersion of each entry the list of installed programs shows for PRODUCT.
        Wine keeps a 32-bit package's entry in the registry's 32-bit view, HKCU's too, so
        both views are read; an entry is its key's name, the product code."""
        versions = {}
        for root in ("HKCU", "HKLM"):
            for view in ("/reg:64", "/reg:32"):
                status, output = self.call(["reg", "query", f"{root}\\Software\\Microsoft\\Windows\\CurrentVersion"
                                            "\\Uninstall", "/s", view])
                for entry in output.split("\n\n"):
                    if re.search(rf"^\s+DisplayName\s+REG_SZ\s+{re.escape(product)}$", entry, re.MULTILINE):
                        key = entry.strip().splitlines()[0].rsplit("\\", 1)[-1]
                        versions[key] = re.search(r"^\s+DisplayVersion\s+REG_SZ\s+(.*)$", entry, re.MULTILINE)[1]
        return list(versions.values())

    def installed_version(self, product):
        """The DisplayVersion the list of installed programs shows for PRODUCT, if any."""
        versions = self.installed_versions(product)
        return versions[0] if versions else None

    def folders_named(self, name):
        """Every folder of that name in the users' profiles of the prefix."""
        users = os.path.join(self.prefix, "drive_c", "users")
        return [os.path.join(place, found) for place, folders, _ in os.walk(users) for found in folders
                if found == name]

    def close(self):
        stop_server(self.prefix)


def open_session(loader, program):
    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        sys.exit("machinery.wine: open needs WINEPREFIX, the session's prefix")
    # Afresh, so that nothing an earlier session left changes what the tests see.
    stop_server(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    fresh_prefix(loader, prefix)
    start_server(prefix)
    status, output = quiet_run(loader + [program], environment_for(prefix))
    if status != 0:
        sys.exit(f"machinery.wine: {' '.join(loader)} could not run {program} (status {status}):\n{output}")
    print(f"Wine session open in {prefix}")


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["open"] and "--" in arguments and 1 < arguments.index("--") == len(arguments) - 2:
        open_session(arguments[1:-2], arguments[-1])
    elif arguments == ["close"] and os.environ.get("WINEPREFIX"):
        stop_server(os.environ["WINEPREFIX"])
        print("Wine session closed")
    else:
        sys.exit(__doc__.split("\n\n")[1])


if __name__ == "__main__":
    main()
