"""Measures what a long input costs each build of teagate in build/: the time and peak
resident memory of reading a number of DIGITS digits (10 million unless given), beside
those of reading "25". Each program runs as its tests run it, under qemu, Wine or
Node.js as its build says: the command and environment are read off the build's test
age-19-can-buy. A build whose C++ library is libstdc++ reads any number in the memory a
short one takes; libc++ (the clang-libcxx and wasi builds, whose presets declare
NUMBERS_READ_WHOLE) keeps every digit.

    machinery/bench_long_input.py [DIGITS]

It needs GNU time. Build the presets to compare first.
"""

import glob
import json
import os
import re
import subprocess
import sys
import tempfile

from machinery import PROJECT, tools

TEST = "teagate.age-19-can-buy"


def test_command(build):
    """The command (after the harness's '--') and environment of the build's test."""
    shown = subprocess.run(["ctest", "--test-dir", build, "--show-only=json-v1", "-R", f"^{re.escape(TEST)}$"],
                           capture_output=True, text=True, check=True)
    # The list also holds the fixtures the test needs, such as the Wine session.
    tests = [test for test in json.loads(shown.stdout)["tests"] if test["name"] == TEST]
    if not tests:
        return None, None
    command = tests[0]["command"]
    last_separator = len(command) - 1 - command[::-1].index("--")
    environment = dict(os.environ)
    for test_property in tests[0].get("properties", []):
        if test_property["name"] == "ENVIRONMENT":
            environment.update(entry.split("=", 1) for entry in test_property["value"])
    return command[last_separator + 1:], environment


def numbers_read(build):
    """How the build's C++ library reads a number, as its preset declares it."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as file:
        return "whole" if "\nNUMBERS_READ_WHOLE:BOOL=ON\n" in file.read() else "streamed"


def measure(command, environment, input_path):
    with tempfile.NamedTemporaryFile("r") as figures, open(input_path, "rb") as stdin:
        result = subprocess.run(["/usr/bin/time", "-f", "%e %M", "-o", figures.name, *command], stdin=stdin,
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env=environment, check=False)
        if result.returncode != 0:
            return ["failed", "failed"]
        return figures.read().split()


def main():
    digits = int(sys.argv[1]) if len(sys.argv) > 1 else 10_000_000
    tools.require_named("time")
    os.chdir(PROJECT)
    with tempfile.TemporaryDirectory() as scratch:
        inputs = {"short": os.path.join(scratch, "short"), "long": os.path.join(scratch, "long")}
        with open(inputs["short"], "w", encoding="ascii") as file:
            file.write("25\n")
        with open(inputs["long"], "w", encoding="ascii") as file:
            file.write("9" * digits + "\n")
        row = "{:<16} {:<10} {:>10} {:>12} {:>10} {:>12}"
        print(row.format("build", "numbers", "25: s", "25: peak KB", "long: s", "long: peak KB"))
        for build in sorted(os.path.dirname(path) for path in glob.glob("build/*/CTestTestfile.cmake")):
            command, environment = test_command(build)
            if command is None:
                continue
            figures = measure(command, environment, inputs["short"]) + measure(command, environment, inputs["long"])
            print(row.format(os.path.basename(build), numbers_read(build), *figures))
        print(f"long: a number of {digits:,} digits")


if __name__ == "__main__":
    main()
