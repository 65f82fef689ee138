"""Shows that a program is a folder and a line, as HACKING's checklist says: in a copy of
the project's tree, a program is added as a newcomer adds one, from greetline's folder
with its name and greeting changed in each of its files, an add_subdirectory line in the
root CMakeLists.txt and its transcript in the README beside greetline's. Nothing else
changes. Then, on the copy, the README's lint, the release platform's build and tests
(the new program's cases, its packages and their checks) and the web page's browser test
must pass, and the new program must be wherever greetline is: a test of each of
greetline's, in every binary package a file for each of greetline's, a passed check of
the page for each of greetline's. Any place that names the programs one by one fails one
of these.

    python3 -m machinery.check_new_program [--keep FOLDER]

The copy holds the files git tracks as they are on disk, so that a change not yet
committed shows in it. --keep makes it in FOLDER, which must not exist, and leaves it.
"""

import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile

from machinery import PROJECT
from machinery.check_machinery import TableError, apply_edits
from machinery.package_contents import package_files

TEMPLATE = "greetline"
# The new program's name and greeting, and the words of the template they replace in
# each of its files; the name's capitals are those of the manual page's .Dt.
NEW = "byeline"
REPLACED = {TEMPLATE: NEW, TEMPLATE.upper(): NEW.upper(), "Hello world!": "Goodbye world!"}


def as_word(text):
    """TEXT as a word of its own: the template's name, not part of the project's."""
    return re.compile(rf"(?<![-\w]){re.escape(text)}(?!\w)")


TEMPLATE_NAME = as_word(TEMPLATE)


class CheckError(Exception):
    pass


def copy_tree(destination):
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=PROJECT, check=True, stdout=subprocess.PIPE).stdout
    for name in listed.decode().split("\0"):
        if name and os.path.lexists(os.path.join(PROJECT, name)):
            os.makedirs(os.path.dirname(os.path.join(destination, name)), exist_ok=True)
            shutil.copy2(os.path.join(PROJECT, name), os.path.join(destination, name), follow_symlinks=False)
    subprocess.run(["git", "init", "-q"], cwd=destination, check=True)
    commit(destination, "The tree as it stands")


def commit(tree, message):
    subprocess.run(["git", "add", "-A"], cwd=tree, check=True)
    subprocess.run(["git", "-c", "user.name=check", "-c", "user.email=check@example.org", "commit", "-q",
                    "--allow-empty", "-m", message], cwd=tree, check=True)


def renamed(text):
    for old, new in REPLACED.items():
        text = as_word(old).sub(new, text)
    return text


def add_program(tree):
    """The new program's folder, its line in CMakeLists.txt and its transcript in the README."""
    source = os.path.join(tree, TEMPLATE)
    folder = os.path.join(tree, NEW)
    os.mkdir(folder)
    for name in sorted(os.listdir(source)):
        with open(os.path.join(source, name), encoding="utf-8") as file:
            text = file.read()
        with open(os.path.join(folder, renamed(name)), "w", encoding="utf-8") as file:
            file.write(renamed(text))
    line = f"add_subdirectory({TEMPLATE})\n"
    with open(os.path.join(tree, "README.md"), encoding="utf-8") as file:
        readme = file.read()
    transcript = re.search(rf"```console\n\$ {TEMPLATE}\n(?:[^`\n]*\n)*?```\n", readme)
    if not transcript:
        raise CheckError(f"README.md has no transcript of {TEMPLATE} to add the new program's beside")
    try:
        apply_edits(tree, [("CMakeLists.txt", line, line + renamed(line)),
                           ("README.md", transcript[0], transcript[0] + "\n" + renamed(transcript[0]))])
    except TableError as error:
        raise CheckError(str(error)) from error
    commit(tree, f"Add {NEW}")


def run(tree, *command):
    """Runs a step on the copy; its output is shown when it fails, and returned."""
    print("::", " ".join(command), flush=True)
    result = subprocess.run(command, cwd=tree, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            check=False)
    if result.returncode != 0:
        print(result.stdout)
        raise CheckError(f"with {NEW} added, '{' '.join(command)}' failed (status {result.returncode})")
    return result.stdout


def same_places(what, names):
    """Each of the names that holds the template's name has its counterpart for the new
    program; the number of them."""
    template = {name for name in names if TEMPLATE_NAME.search(name)}
    if not template:
        raise CheckError(f"{what}: nothing of {TEMPLATE} to compare {NEW} with")
    missing = sorted(renamed(name) for name in template if renamed(name) not in names)
    if missing:
        raise CheckError(f"{what}: {TEMPLATE} has them, {NEW} lacks: {', '.join(missing)}")
    return len(template)


def check(tree):
    add_program(tree)
    python = sys.executable
    run(tree, python, "-m", "machinery.readme", "coverage")
    # The release platform's build, and every test of it but the other programs' own cases,
    # which pass as they do in every build: the new program's, its packages and their checks.
    run(tree, "cmake", "--preset", "release", "--fresh")
    run(tree, "cmake", "--build", "--preset", "release")
    others = [name for name in run(tree, python, "-m", "machinery.harness", "--list-programs").split() if name != NEW]
    run(tree, "ctest", "--preset", "release", "--exclude-regex", rf"^(installed\.)?({'|'.join(others)})\.")
    listed = run(tree, "ctest", "--preset", "release", "-N")
    tests = same_places("the release platform's tests", set(re.findall(r"Test +#\d+: (\S+)", listed)))
    lists = os.path.join(tree, "build", "release", "package-lists")
    packages = []
    for name in sorted(os.listdir(lists)):
        if name.startswith("binary-"):
            with open(os.path.join(lists, name), encoding="utf-8") as file:
                packages += file.read().split()
    files = 0
    for package in packages:
        files += same_places(package, set(package_files(os.path.join(tree, "build", "release", package))))

    run(tree, "cmake", "--preset", "wasi", "--fresh")
    run(tree, "cmake", "--build", "--preset", "wasi")
    shown = run(tree, "ctest", "--preset", "wasi", "-R", r"^web\.page-in-browser$", "--verbose")
    page = same_places("the web page's checks", set(re.findall(r"ok: (\S+)", shown)))
    print(f"ok: {NEW}, added as a folder and a line, is wherever {TEMPLATE} is: "
          f"{tests} tests, {files} files in {len(packages)} packages "
          f"of the release platform, {page} checks of the web page")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--keep", help="make the copy here, and leave it")
    options = parser.parse_args()
    if options.keep:
        os.makedirs(options.keep)
        tree = options.keep
    else:
        scratch = tempfile.TemporaryDirectory(prefix="new-program-")
        tree = scratch.name
    try:
        copy_tree(tree)
        check(tree)
    except CheckError as error:
        print(f"FAIL: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
