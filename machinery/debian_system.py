"""A fresh Debian system in a folder, as mmdebstrap makes it (--variant=apt, as root), with
the packages named: the checks that install into a plain Debian system (the README's, the
repositories') each start from one, several times a run. What mmdebstrap made is kept in
the user's cache (XDG_CACHE_HOME, else ~/.cache) for the day, one for each suite and list
of packages, and unpacked from there: making one takes half a minute, unpacking it two
seconds, and one of the same day's archive is as fresh.

    python3 -m machinery.debian_system ROOT SUITE [PACKAGE...]

ROOT must be missing or empty. The system keeps mmdebstrap's apt sources and the day's
package lists, so that apt installs more from the same archive there.
"""

import glob
import hashlib
import os
import subprocess
import sys
import tempfile
import time

from machinery import cache_folder


def kept_system(suite, packages):
    """The tarball of the system, made now where none of today's is kept."""
    folder = cache_folder("debian-systems")
    today = time.strftime("%Y-%m-%d", time.gmtime())
    # The package lists stay, as in mmdebstrap's own hooks, so that apt installs more there.
    command = ["mmdebstrap", "--quiet", "--variant=apt", "--mode=root", "--format=tar", "--skip=cleanup/apt/lists"]
    if packages:
        command.append("--include=" + ",".join(sorted(packages)))
    listed = hashlib.sha256(" ".join(command).encode()).hexdigest()[:12]
    path = os.path.join(folder, f"{suite}-{listed}-{today}.tar")
    if os.path.exists(path):
        return path
    os.makedirs(folder, exist_ok=True)
    for older in glob.glob(os.path.join(folder, f"{suite}-{listed}-*.tar")):
        os.remove(older)
    handle, making = tempfile.mkstemp(dir=folder, prefix="making-", suffix=".tar")
    os.close(handle)
    try:
        subprocess.run(command + [suite, making], check=True)
        # Made whole, or not at all: another run may make the same one meanwhile.
        os.replace(making, path)
    finally:
        if os.path.exists(making):
            os.remove(making)
    return path


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__.split("\n\n")[1])
    root, suite, packages = sys.argv[1], sys.argv[2], sys.argv[3:]
    tarball = kept_system(suite, packages)
    os.makedirs(root, exist_ok=True)
    if os.listdir(root):
        sys.exit(f"machinery.debian_system: {root} is not empty")
    subprocess.run(["tar", "--extract", "--numeric-owner", "--preserve-permissions", "--file", tarball,
                    "--directory", root], check=True)
    print(f"Debian {suite}, fresh, in {root}: {' '.join(packages) or 'apt alone'} ({os.path.basename(tarball)})")


if __name__ == "__main__":
    main()
