"""The tools a check needs, each given as TOOL=PACKAGE: a command, a file (an absolute
path, which may hold wildcards) or a Python module (py:NAME), with the Debian package
that has it (the build reads those off CMakePresets.json). A check that lacks one fails
and names the package to install."""

import glob
import importlib.util
import json
import os
import shutil
import sys

PRESETS = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "CMakePresets.json")


def is_missing(tool):
    if tool.startswith("py:"):
        return importlib.util.find_spec(tool[3:]) is None
    if os.path.isabs(tool):
        return not glob.glob(tool)
    return shutil.which(tool) is None


def debian_package(tool):
    """The Debian package of a tool, from the one table of them, in CMakePresets.json."""
    with open(PRESETS, encoding="utf-8") as file:
        return json.load(file)["vendor"]["teagate-greetline/debian-packages"][tool]


def require(entries):
    """Exits with status 1, naming the packages, where any of the tools is missing."""
    missing = []
    for entry in entries:
        tool, package = entry.split("=", 1)
        if is_missing(tool):
            missing.append(f"{tool} (Debian: {package})")
    if missing:
        print(f"FAIL: this check needs what is not installed: {', '.join(missing)}")
        sys.exit(1)
