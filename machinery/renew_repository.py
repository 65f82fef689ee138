"""Renews a published APT repository between releases: every Release file of TREE
(dists/<suite>/Release) gets a new Date, now, and a new Valid-Until, DAYS later (365 by
default), and is signed again with KEY (InRelease, Release.gpg). Nothing else changes:
the indexes and their checksums, the packages and the RPM repository stay as the release
made them, so users' systems fetch only the renewed Release.

    python3 -m machinery.renew_repository TREE KEY [DAYS]

Run it on the published tree (or a copy, published again after) before the Valid-Until
of the last release or renewal has passed: apt refuses indexes after that date, so until
then a user's apt-get update fails for this repository ("is expired"). Release files are
read and written with Debian's python3-debian; gpg signs, with the key of the release.
"""

import datetime
import glob
import os
import subprocess
import sys

from debian import deb822  # Debian's python3-debian

DATE_FORMAT = "%a, %d %b %Y %H:%M:%S UTC"


def main():
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    tree, key = sys.argv[1], sys.argv[2]
    days = int(sys.argv[3]) if len(sys.argv) == 4 else 365
    releases = sorted(glob.glob(os.path.join(tree, "dists", "*", "Release")))
    if not releases:
        sys.exit(f"machinery.renew_repository: no APT repository in {tree} (no dists/*/Release)")
    now = datetime.datetime.now(datetime.timezone.utc).replace(microsecond=0)
    for path in releases:
        with open(path, encoding="utf-8") as file:
            release = deb822.Release(file)
        release["Date"] = now.strftime(DATE_FORMAT)
        release["Valid-Until"] = (now + datetime.timedelta(days=days)).strftime(DATE_FORMAT)
        with open(path, "wb") as file:
            release.dump(file)
        folder = os.path.dirname(path)
        for signature in (["--clearsign", "--output", os.path.join(folder, "InRelease")],
                          ["--armor", "--detach-sign", "--output", os.path.join(folder, "Release.gpg")]):
            subprocess.run(["gpg", "--batch", "--yes", "--local-user", key, *signature, path], check=True)
        print(f"{path}: valid until {release['Valid-Until']}, signed again")
    return 0


if __name__ == "__main__":
    sys.exit(main())
