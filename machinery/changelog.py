"""Writes the changelog of a .deb or an .rpm from the project's CHANGELOG.md, so that
the packages never tell another story than the project does.

    python3 -m machinery.changelog CHANGELOG.md debian --package NAME --maintainer "Name <address>"
    python3 -m machinery.changelog CHANGELOG.md rpm --maintainer "Name <address>" --release 1
    python3 -m machinery.changelog CHANGELOG.md newest-version [--expect VERSION]

CHANGELOG.md has a heading "## VERSION - YYYY-MM-DD" (the version may stand in
brackets) for each release, newest first, and under it the changes as a list of
"- " items, each continued on lines indented by two blanks. Anything else is prose
for readers and is left out. A release with no change, or with the line that the
version bump leaves to fill in, fails every format, naming its line: it must not reach
a package or the release notes.
"""

import argparse
import datetime
import email.utils
import re
import sys
import textwrap

from machinery.bump import TO_FILL_IN

HEADING = re.compile(r"^## \[?(?P<version>[0-9][^\] ]*)\]? - (?P<date>\d{4}-\d{2}-\d{2})\s*$")
WIDTH = 80


class ChangelogError(ValueError):
    def __init__(self, line, message):
        super().__init__(f"{line}: {message}")


def releases(text):
    """The releases in the order they are written: (version, date, [change, ...])."""
    found = []
    headings = []
    for number, line in enumerate(text.splitlines(), 1):
        heading = HEADING.match(line)
        if heading:
            found.append((heading["version"], datetime.date.fromisoformat(heading["date"]), []))
            headings.append(number)
        elif line.startswith("## "):
            raise ChangelogError(number, f"a heading that is not '## VERSION - YYYY-MM-DD': {line}")
        elif found and line.startswith("- "):
            found[-1][2].append(line[2:].strip())
        elif found and found[-1][2] and line.startswith("  ") and line.strip():
            found[-1][2][-1] += " " + line.strip()
        if found and found[-1][2] and found[-1][2][-1] == TO_FILL_IN:
            raise ChangelogError(number, f"release {found[-1][0]} still says what the version bump left to fill "
                                         f"in: '{TO_FILL_IN}'")
    if not found:
        raise ChangelogError(1, "no release heading '## VERSION - YYYY-MM-DD'")
    for (version, _, changes), number in zip(found, headings):
        if not changes:
            raise ChangelogError(number, f"release {version} lists no change")
    # Markdown's code quotes mean nothing in a package's plain-text changelog.
    return [(version, date, [change.replace("`", "") for change in changes])
            for version, date, changes in found]


def midnight(date):
    return datetime.datetime.combine(date, datetime.time(), datetime.timezone.utc)


def debian(found, options):
    """Written by Debian's own changelog library (python3-debian), newest first."""
    from debian.changelog import Changelog  # Debian's python3-debian, only for this format

    changelog = Changelog()
    for version, date, changes in reversed(found):
        changelog.new_block(package=options.package, version=version, distributions="unstable",
                            urgency="medium", author=options.maintainer,
                            date=email.utils.format_datetime(midnight(date)))
        changelog.add_change("")
        for change in changes:
            changelog.add_change(textwrap.fill(change, WIDTH, initial_indent="  * ", subsequent_indent="    "))
        changelog.add_change("")
    return str(changelog)


def rpm(found, options):
    entries = []
    for version, date, changes in found:
        items = "\n".join(textwrap.fill(change, WIDTH, initial_indent="- ", subsequent_indent="  ")
                          for change in changes)
        entries.append(f"* {date.strftime('%a %b %d %Y')} {options.maintainer} - {version}-{options.release}\n"
                       f"{items}\n")
    return "\n".join(entries)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("changelog")
    parser.add_argument("format", choices=("debian", "rpm", "newest-version"))
    parser.add_argument("--package", help="the package name (debian)")
    parser.add_argument("--maintainer", help="who signs each entry (debian, rpm)")
    parser.add_argument("--release", default="1", help="the package release (rpm)")
    parser.add_argument("--expect", help="fail unless the newest release is this version (newest-version)")
    options = parser.parse_args()
    with open(options.changelog, encoding="utf-8") as file:
        try:
            found = releases(file.read())
        except ChangelogError as error:
            sys.exit(f"{options.changelog}:{error}")
    if options.format == "newest-version":
        print(found[0][0])
        if options.expect is not None and found[0][0] != options.expect:
            sys.exit(f"{options.changelog}: the newest release is {found[0][0]}, not {options.expect}: "
                     f"add an entry for {options.expect} at the top")
    else:
        sys.stdout.write({"debian": debian, "rpm": rpm}[options.format](found, options))
    return 0


if __name__ == "__main__":
    sys.exit(main())
