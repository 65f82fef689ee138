"""Makes the project a new version: writes it in every place the version stands.

    python3 -m machinery.bump VERSION [--note TEXT] [--date YYYY-MM-DD]
    python3 -m machinery.bump --next-patch [--note TEXT] [--date YYYY-MM-DD]

It writes VERSION (or the present version with its patch number one higher) into
project() in CMakeLists.txt, which every package, the page and the release read; the
file names of the downloads in README.md and packaging/README.md; the version of the
page's npm files (web/package.json and its lock file); and a new entry at the head of
CHANGELOG.md, dated today (or --date), saying TEXT, or a line to fill in before the
release. It prints each file it changed, and refuses a version that is not newer.
"""

import argparse
import datetime
import json
import os
import re
import sys

from machinery import PROJECT

PROJECT_VERSION = re.compile(r"(\nproject\(\n    (?P<name>[\w-]+)\n    VERSION )(?P<version>\d+\.\d+\.\d+)\n")
TO_FILL_IN = "What changed, for the users of the programs: fill this in before the release."


def read(path):
    with open(os.path.join(PROJECT, path), encoding="utf-8") as file:
        return file.read()


def write(path, text):
    with open(os.path.join(PROJECT, path), "w", encoding="utf-8") as file:
        file.write(text)
    print(f"bump: {path}")


def numbers(version):
    return tuple(int(part) for part in version.split("."))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("version", nargs="?", help="the new version, MAJOR.MINOR.PATCH")
    parser.add_argument("--next-patch", action="store_true", help="the present version's next patch version")
    parser.add_argument("--note", default=TO_FILL_IN, help="the changelog entry's line")
    parser.add_argument("--date", default=datetime.date.today().isoformat(), help="the changelog entry's date")
    options = parser.parse_args()
    if (options.version is None) == (not options.next_patch):
        parser.error("give either VERSION or --next-patch")

    cmake = read("CMakeLists.txt")
    found = PROJECT_VERSION.search(cmake)
    if not found:
        sys.exit("bump: CMakeLists.txt has no project() with its VERSION on a line of its own")
    name, old = found["name"], found["version"]
    if options.next_patch:
        major, minor, patch = numbers(old)
        new = f"{major}.{minor}.{patch + 1}"
    else:
        new = options.version
        if not re.fullmatch(r"\d+\.\d+\.\d+", new):
            sys.exit(f"bump: {new!r} is not a version MAJOR.MINOR.PATCH")
    if numbers(new) <= numbers(old):
        sys.exit(f"bump: {new} is not newer than the present {old}")

    write("CMakeLists.txt", cmake[:found.start("version")] + new + cmake[found.end("version"):])

    # The downloads' names: the project's name, then the version after "-", "_" or ":".
    download = re.compile(rf"(?<![\w.-]){re.escape(name)}([-_:]){re.escape(old)}(?![\d])")
    for path in ("README.md", os.path.join("packaging", "README.md")):
        text = read(path)
        renamed = download.sub(lambda match: f"{name}{match[1]}{new}", text)
        if renamed != text:
            write(path, renamed)

    # npm writes these with two-space indents and a final line end, as json.dump does.
    for path in (os.path.join("web", "package.json"), os.path.join("web", "package-lock.json")):
        document = json.loads(read(path))
        document["version"] = new
        if "" in document.get("packages", {}):
            document["packages"][""]["version"] = new
        write(path, json.dumps(document, indent=2) + "\n")

    changelog = read("CHANGELOG.md")
    first = changelog.find("\n## ")
    if first < 0:
        sys.exit("bump: CHANGELOG.md has no release entry (## VERSION - DATE) to put the new one before")
    entry = f"## {new} - {options.date}\n\n- {options.note}\n\n"
    write("CHANGELOG.md", changelog[:first + 1] + entry + changelog[first + 1:])
    print(f"bump: {old} -> {new}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
