"""Checks that what a new machine installs is complete: every tool that CMakePresets.json
lists (each configure preset's, with those of the presets it inherits and of the
packages it makes, and every list of the file's own) has its Debian package, and both
computations of what to install, CI's install step and the release's up-front check,
name every one of those packages when nothing is installed.

    python3 -m machinery.check_needed_packages

The expectation is read off the file here, in Python, apart from the CMake reader whose
answer it checks (cmake/presets.cmake), so that a fault of that reader, such as a list
that a loop never reads, cannot hide in both.
"""

import json
import os
import subprocess
import sys

from machinery import PROJECT

VENDOR = "teagate-greetline"
# The vendor fields that are tables, not lists of tools.
TABLES = (f"{VENDOR}/debian-packages", f"{VENDOR}/package-tools")
# Any key will do: the release is asked what it needs, not to sign.
SIGNING_KEY = "nobody@example.org"


class Presets:
    def __init__(self, path):
        with open(path, encoding="utf-8") as file:
            self.document = json.load(file)
        self.vendor = self.document["vendor"]
        self.configure = {preset["name"]: preset for preset in self.document["configurePresets"]}

    def chain(self, name):
        """The preset and every one it inherits, nearer first, as CMake resolves fields."""
        preset = self.configure[name]
        parents = preset.get("inherits", [])
        if isinstance(parents, str):
            parents = [parents]
        return [preset] + [ancestor for parent in parents for ancestor in self.chain(parent)]

    def tools(self, name):
        chain = self.chain(name)
        tools = [tool for preset in chain for tool in preset.get("vendor", {}).get(f"{VENDOR}/tools", [])]
        generators = next((preset["cacheVariables"]["PACKAGE_GENERATORS"] for preset in chain
                           if "PACKAGE_GENERATORS" in preset.get("cacheVariables", {})), "")
        kinds = self.vendor[f"{VENDOR}/package-tools"]
        if generators:
            tools += kinds["every kind"]
            for generator in generators.split(";"):
                tools += kinds[generator]
        return tools

    def visible(self):
        return [name for name, preset in self.configure.items() if not preset.get("hidden")]

    def platforms(self):
        return [name for name in self.visible()
                if any("PACKAGE_GENERATORS" in preset.get("cacheVariables", {}) for preset in self.chain(name))]

    def lists(self):
        """The file's own lists of tools, by name: ci-tools, image-tools and the rest."""
        return {key.split("/", 1)[1]: tools for key, tools in self.vendor.items()
                if key.startswith(f"{VENDOR}/") and key not in TABLES}

    def packages(self, tools, problems):
        table = self.vendor[f"{VENDOR}/debian-packages"]
        unnamed = sorted(set(tools) - set(table))
        if unnamed:
            problems.append(f"CMakePresets.json names no Debian package for: {', '.join(unnamed)}")
        return {table[tool] for tool in tools if tool in table}


def answer(command, environment=None):
    result = subprocess.run(command, cwd=PROJECT, capture_output=True, text=True, check=False,
                            env=dict(os.environ, **(environment or {})))
    if result.returncode != 0:
        sys.exit(f"FAIL: {' '.join(command)} failed with status {result.returncode}:\n{result.stdout}{result.stderr}")
    return set(result.stdout.split())


def compare(what, expected, named, problems):
    left_out, unasked = sorted(expected - named), sorted(named - expected)
    if left_out:
        problems.append(f"{what} leaves out: {' '.join(left_out)}")
    if unasked:
        problems.append(f"{what} names packages no list asks for: {' '.join(unasked)}")


def main():
    presets = Presets(os.path.join(PROJECT, "CMakePresets.json"))
    problems = []
    lists = presets.lists()
    every_preset = [tool for name in presets.visible() for tool in presets.tools(name)]
    every_list = [tool for tools in lists.values() for tool in tools]
    ci_expected = presets.packages(every_preset + every_list, problems)
    driver = os.path.join("cmake", "drivers", "preset-tools.cmake")
    ci_named = answer(["cmake", "-D", "WITH_CI_TOOLS=ON", "-D", "ASSUME_NOTHING_INSTALLED=ON", "-P", driver])
    compare("CI's install step", ci_expected, ci_named, problems)

    # A release of every platform with every part: manifests, repositories, a signature
    # and provenance.
    release_tools = [tool for name in presets.platforms() for tool in presets.tools(name)]
    release_tools += (lists["image-tools"] + lists["manifest-tools"] + lists["arch-tools"] + lists["repository-tools"]
                      + lists["provenance-tools"] + ["gpg"])
    release_expected = presets.packages(release_tools, problems)
    release_named = answer([sys.executable, "-m", "machinery.release", "--list-packages",
                            "--release-url", "https://downloads.example.org/", "--repository-url",
                            "https://packages.example.org/"],
                           {"RELEASE_SIGNING_KEY": SIGNING_KEY, "RELEASE_BUILDER_KEY": "builder.pem"})
    compare("The release's up-front check", release_expected, release_named, problems)

    if not ci_expected or not release_expected:
        problems.append("CMakePresets.json lists no tools at all")
    if problems:
        print("FAIL: " + "\n  ".join(problems))
        return 1
    print(f"{len(set(every_preset + every_list))} tools of {len(presets.visible())} presets and {len(lists)} lists: "
          f"CI's install step names all {len(ci_expected)} of their Debian packages, and the up-front check of a "
          f"release of {len(presets.platforms())} platforms all {len(release_expected)} of its own")
    return 0


if __name__ == "__main__":
    sys.exit(main())
