"""The tools a check needs, each given as TOOL=PACKAGE: a command, a file (an absolute
path, which may hold wildcards) or a Python module (py:NAME), with the Debian package
that has it (the build reads those off CMakePresets.json), or by name alone, the package
then asked of the presets' reader. A check that lacks one fails and names the package
to install."""

import glob
import importlib.util
import os
import shutil
import subprocess
import sys

from machinery import PROJECT


def is_missing(tool):
    if tool.startswith("py:"):
        return importlib.util.find_spec(tool[3:]) is None
    if os.path.isabs(tool):
        return not glob.glob(tool)
    return shutil.which(tool) is None


def require_named(*tools):
    """Exits with status 1 where any of the tools is missing, naming the Debian packages
    that have them, as cmake/drivers/preset-tools.cmake reads them off the presets."""
    missing = [tool for tool in tools if is_missing(tool)]
    if not missing:
        return
    driver = os.path.join(PROJECT, "cmake", "drivers", "preset-tools.cmake")
    asked = subprocess.run(["cmake", "-D", "TOOLS=" + ";".join(missing), "-D", f"PYTHON={sys.executable}",
                            "-P", driver], capture_output=True, text=True, check=False)
    packages = asked.stdout.split() if asked.returncode == 0 else ["(unknown: " + asked.stderr.strip() + ")"]
    print(f"FAIL: this needs what is not installed: {', '.join(missing)} (Debian: {', '.join(packages)})")
    sys.exit(1)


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
