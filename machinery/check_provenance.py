"""Verifies a release's provenance as its users do: with the README's commands, each in
a fresh system of the Debian release it names, with no network.

    python3 -m machinery.check_provenance gather DIST FOLDER [FILE...]
        into FOLDER, which must not exist, what a user fetches to verify the FILEs of the
        release in DIST (named as in DIST; without any, every file of it): the layout,
        its key, the builders' links, the source package and those files;
    python3 -m machinery.check_provenance verify FOLDER
        each command of the README's block under PROVENANCE_HEADING, run as written in an
        empty folder of a fresh Debian system (machinery/debian_system.py) of the release
        its comment names ("# Debian 12"), with the Debian package of the command (read
        off the presets), holding a copy of FOLDER, and unshare --net: every one must
        pass. A refusal is reported in each verifier's own words;
    python3 -m machinery.check_provenance systems
        only makes those Debian systems, kept for the day, so that verify later finds
        them made.
"""

import fnmatch
import json
import os
import shlex
import shutil
import subprocess
import sys
import tempfile

from machinery import PROJECT, debian_system, readme
from machinery.provenance import LAYOUT, LAYOUT_KEY, LINKS, SUMS, is_record, products

PROVENANCE_HEADING = "### Two builders, the same files"
# The suites of the Debian releases that the README's lines name by number.
SUITES = {"Debian 12": "bookworm", "Debian 13": "trixie"}


class CheckFailed(Exception):
    pass


def layout_source(folder):
    """The source package, which the layout's inspection unpacks."""
    with open(os.path.join(folder, LAYOUT), encoding="utf-8") as file:
        return json.load(file)["signed"]["inspect"][0]["run"][-1]


def gather(dist, folder, files):
    source = layout_source(dist)
    if os.path.exists(folder):
        raise CheckFailed(f"{folder} exists: what a user fetches goes into a new folder")
    records = [name for name in os.listdir(dist) if is_record(name) and name not in SUMS]
    files = files or products(dist)
    for name in sorted(set(records + [source] + files)):
        os.makedirs(os.path.dirname(os.path.join(folder, name)), exist_ok=True)
        shutil.copy(os.path.join(dist, name), os.path.join(folder, name))
    return f"{folder}: {len(records)} provenance records, {source} and {len(files)} files of the release"


def verifiers():
    """(Debian release, its suite, the command's Debian package, the command) of each
    line of the README's block."""
    blocks = readme.blocks(readme.section(PROVENANCE_HEADING))
    if not blocks:
        raise CheckFailed(f"README.md has no sh block under {PROVENANCE_HEADING!r}")
    found = []
    for line in blocks[0]:
        command, _, comment = line.partition("#")
        release = comment.strip()
        if release not in SUITES:
            raise CheckFailed(f"README.md's line {line!r} names no Debian release of {', '.join(SUITES)}")
        words = shlex.split(command)
        packages = subprocess.run(
            ["cmake", f"-DTOOLS={words[0]}", "-DASSUME_NOTHING_INSTALLED=ON", "-P",
             os.path.join(PROJECT, "cmake", "drivers", "preset-tools.cmake")],
            capture_output=True, text=True, check=True).stdout.split()
        found.append((release, SUITES[release], packages, words))
    return found


def make_systems():
    made = []
    for release, suite, packages, command in verifiers():
        debian_system.kept_system(suite, packages)
        made.append(f"{release} ({suite}) with {' '.join(packages)}")
    return f"Kept for the day, for {PROVENANCE_HEADING!r}: {', '.join(made)}"


def refusal(output):
    """The verifier's own words for what it refused: its line that names an error."""
    lines = [line.strip() for line in output.splitlines() if line.strip()]
    named = [line for line in lines if "Error: " in line or "failed: " in line]
    return (named or lines or ["(no output)"])[0]


def verify(folder):
    fetched = products(folder)
    source = layout_source(folder)
    downloads = [name for name in fetched if name != source]
    if not downloads:
        raise CheckFailed(f"{folder} holds no file of the release to verify, only "
                          f"{', '.join(sorted(os.listdir(folder)))}")
    passed, refused = [], []
    for release, suite, packages, command in verifiers():
        with tempfile.TemporaryDirectory() as scratch:
            root = os.path.join(scratch, "root")
            subprocess.run([sys.executable, "-m", "machinery.debian_system", root, suite, *packages], check=True,
                           stdout=subprocess.DEVNULL, cwd=PROJECT, env=dict(os.environ, PYTHONPATH=PROJECT))
            shutil.copytree(folder, os.path.join(root, "verify"))
            result = subprocess.run(["unshare", "--net", "--root", root, "--wd", "/verify", *command],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
        who = f"{release}'s {command[0]}"
        if result.returncode == 0:
            passed.append(who)
        else:
            refused.append(f"{who} refused it: {refusal(result.stdout)}")
    if refused:
        raise CheckFailed("\n".join(refused + [f"{who} passed it" for who in passed]))
    links = sorted(name for name in os.listdir(folder) if fnmatch.fnmatch(name, LINKS))
    with open(os.path.join(folder, links[0]), encoding="utf-8") as file:
        materials = len(json.load(file)["signed"]["materials"])
    return (f"{' and '.join(passed)}, offline, each verified {len(downloads)} files of the release and the "
            f"{materials} files of {source} against {len(links)} builders' links ({', '.join(links)}), by the layout "
            f"{LAYOUT} and its key {LAYOUT_KEY}")


def main():
    arguments = sys.argv[1:]
    try:
        if len(arguments) >= 3 and arguments[0] == "gather":
            print(gather(arguments[1], arguments[2], arguments[3:]))
        elif len(arguments) == 2 and arguments[0] == "verify":
            print(verify(arguments[1]))
        elif arguments == ["systems"]:
            print(make_systems())
        else:
            sys.exit(__doc__.split("\n\n")[1])
    except CheckFailed as error:
        print(f"FAIL: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
