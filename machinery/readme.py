"""Reads the commands a user copies out of README.md, for .ci/readme-on-fresh-debian to
run them as written:

    python3 -m machinery.readme apt-lines
        the packages of each "sudo apt-get install" line under What you need, a line
        each (there are three: to build and install, to test, to package);
    python3 -m machinery.readme block HEADING [INDEX]
        the lines of the INDEX-th (from 1) ```sh block under the heading HEADING (up to
        the next heading of its level or higher), each a command;
    python3 -m machinery.readme tarball
        the Downloads' lines that unpack the Linux .tar.gz: mkdir, and tar with
        --strip-components.
    python3 -m machinery.readme coverage
        every line of the README's code blocks that a user copies (a command of a sh or
        bat block, a "$ " line of a console one) matches an entry of .ci/readme/lines.json,
        which says where CI runs it or why it does not, and every entry matches a line.
        In a pattern, {program} stands for the name of any program with a case table.

Each command is printed in parentheses, a subshell, so that a script run with set -e
stops at a failure anywhere in a line's && list, not only at its last command.
"""

import json
import os
import re
import sys

from machinery import PROJECT, harness


def sections(text):
    """{heading line: its lines}, each section up to the next heading of its level or higher."""
    lines = text.splitlines()
    found = {}
    for start, line in enumerate(lines):
        if not line.startswith("#"):
            continue
        level = len(line) - len(line.lstrip("#"))
        body = []
        for following in lines[start + 1:]:
            if following.startswith("#") and len(following) - len(following.lstrip("#")) <= level:
                break
            body.append(following)
        found[line] = body
    return found


def blocks(lines):
    """The ```sh blocks among the lines, each a list of its lines."""
    found, block = [], None
    for line in lines:
        if block is None and line == "```sh":
            block = []
        elif block is not None and line == "```":
            found.append(block)
            block = None
        elif block is not None:
            block.append(line)
    return found


def copied_lines(text):
    """(line number, line) of each line a user copies out of the code blocks."""
    found, kind = [], None
    for number, line in enumerate(text.splitlines(), 1):
        if kind is None and line.startswith("```") and len(line) > 3:
            kind = line[3:]
        elif kind is not None and line == "```":
            kind = None
        elif kind in ("sh", "bat") and line.strip() and not line.startswith("#"):
            found.append((number, line.strip()))
        elif kind == "console" and line.startswith("$ "):
            found.append((number, line))
    return found


def coverage():
    with open(os.path.join(PROJECT, "README.md"), encoding="utf-8") as file:
        lines = copied_lines(file.read())
    with open(os.path.join(PROJECT, ".ci", "readme", "lines.json"), encoding="utf-8") as file:
        entries = json.load(file)["lines"]
    programs = "(?:" + "|".join(re.escape(harness.load_table(path)["program"])
                                for path in harness.project_tables()) + ")"
    patterns = [entry["pattern"].replace("{program}", programs) for entry in entries]
    problems, used, run = [], set(), 0
    for number, line in lines:
        matching = [index for index, pattern in enumerate(patterns) if re.fullmatch(pattern, line)]
        if not matching:
            problems.append(f"README.md:{number}: {line!r} is a line a user copies that CI neither runs nor says "
                            "why not (.ci/readme/lines.json)")
            continue
        used.update(matching)
        run += "run" in entries[matching[0]]
    problems += [f".ci/readme/lines.json: {entry['pattern']!r} matches no line of README.md"
                 for index, entry in enumerate(entries) if index not in used]
    if not lines:
        problems.append("README.md has no line a user copies")
    for problem in problems:
        print(f"FAIL: {problem}")
    if problems:
        return 1
    print(f"readme: {len(lines)} lines a user copies, {run} run in CI, {len(lines) - run} not, each with its reason")
    return 0


def section(heading):
    with open(os.path.join(PROJECT, "README.md"), encoding="utf-8") as file:
        found = sections(file.read())
    if heading not in found:
        sys.exit(f"machinery.readme: README.md has no heading {heading!r}")
    return found[heading]


def download_names():
    """What the Downloads table names in its columns of files (every column but the
    machine's and its `uname -m`): the names in backticks there, each the end of the name
    of a download."""
    rows = [line for line in section("## Downloads") if line.startswith("|")]
    if len(rows) < 3:
        sys.exit("machinery.readme: the Downloads section has no table")
    headings = [cell.strip() for cell in rows[0].strip("|").split("|")]
    files = [index for index, heading in enumerate(headings) if not heading.startswith(("your machine", "`uname"))]
    return [name for row in rows[2:] for index in files
            for name in re.findall(r"`([^`]+)`", row.strip("|").split("|")[index])]


def subshells(commands):
    commands = [command for command in commands if command.strip()]
    if not commands:
        sys.exit("machinery.readme: found no command to run")
    return "\n".join(f"( {command} )" for command in commands)


def main():
    arguments = sys.argv[1:]
    if arguments == ["apt-lines"]:
        prefix = "sudo apt-get install "
        lines = [line[len(prefix):] for block in blocks(section("## What you need")) for line in block
                 if line.startswith(prefix)]
        if len(lines) != 3:
            sys.exit(f"machinery.readme: What you need has {len(lines)} apt-get install lines, not three")
        print("\n".join(lines))
    elif arguments[:1] == ["block"] and len(arguments) in (2, 3):
        found = blocks(section(arguments[1]))
        index = int(arguments[2]) if len(arguments) == 3 else 1
        if not 1 <= index <= len(found):
            sys.exit(f"machinery.readme: {arguments[1]!r} has {len(found)} sh blocks, not a block {index}")
        print(subshells(found[index - 1]))
    elif arguments == ["coverage"]:
        return coverage()
    elif arguments == ["tarball"]:
        lines = [line for block in blocks(section("## Downloads")) for line in block
                 if line.startswith("mkdir ") or (line.startswith("tar ") and "--strip-components" in line)]
        print(subshells(lines))
    else:
        sys.exit(__doc__)
    return 0


if __name__ == "__main__":
    sys.exit(main())
