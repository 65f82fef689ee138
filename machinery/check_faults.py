"""Shows that the case tables catch plausible faults: each program's fault table,
faults.json in its folder, lists wrong versions of its source, and every one of them
must fail at least one case of the program's case table, cases.json beside it.

    python3 -m machinery.check_faults [--build-dir DIR] [PROGRAM...]

The project is copied into DIR (build/faults by default) and configured there once.
Each fault is then put in place in that copy, only the program is rebuilt, and its
cases run in table order until one fails: that case caught the fault. The true
sources must pass every case. The report names each fault with the case that caught
it, and every fault that survived; the exit status is 1 if one survived, the true
sources failed, or a fault does not build or no longer fits the source.

A fault is an "edit", a list of [old, new] pairs, each old text standing exactly once
in the source, or a whole replacement "source", a list of lines; "why" says what it
shows where that is not plain.
"""

import argparse
import contextlib
import glob
import io
import json
import os
import shutil
import subprocess
import sys

from machinery import PROJECT, harness, tools


class FaultTableError(Exception):
    pass


def faulty_source(true_source, fault):
    if "source" in fault:
        return "\n".join(fault["source"]) + "\n"
    source = true_source
    for old, new in fault["edit"]:
        if source.count(old) != 1:
            raise FaultTableError(f"fault '{fault['name']}': {old!r} stands {source.count(old)} times "
                                  "in the source, not once")
        source = source.replace(old, new)
    return source


def first_failing_case(table, program_file, memory):
    """The name of the first case the program fails, or None if it passes them all."""
    for case in table["cases"]:
        with contextlib.redirect_stdout(io.StringIO()):
            passed = harness.run_case(table, case, [program_file], "lf", **memory)
        if not passed:
            return case["name"]
    return None


def build(build_dir, target):
    result = subprocess.run(["cmake", "--build", build_dir, "--target", target],
                            stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, check=False)
    return result.returncode == 0, result.stdout


def memory_options(build_dir):
    """As the tests do: the long cases' peak memory, measured by GNU time, is held to the
    smallest case's unless the build declares that its C++ library reads numbers whole."""
    with open(os.path.join(build_dir, "CMakeCache.txt"), encoding="utf-8") as file:
        bounded = "NUMBERS_READ_WHOLE:BOOL=ON\n" not in file.read()
    meter = shutil.which("time")
    if bounded and not meter:
        tools.require_named("time")
    return {"meter": meter, "check_memory": bounded}


def fault_tables():
    """Each program's fault table, by the program it names."""
    tables = {}
    for path in sorted(glob.glob(os.path.join(PROJECT, "*", "faults.json"))):
        with open(path, encoding="utf-8") as file:
            tables[json.load(file)["program"]] = path
    return tables


def check_program(program, copy, build_dir):
    """Checks one program's fault table; returns the number of problems."""
    memory = memory_options(build_dir)
    faults_path = fault_tables()[program]
    folder = os.path.dirname(faults_path)
    with open(faults_path, encoding="utf-8") as file:
        faults = json.load(file)
    if not faults.get("faults"):
        print(f"FAIL: {program}: {os.path.relpath(faults_path, PROJECT)} holds no fault: "
              "it shows the cases catch nothing")
        return 1
    table = harness.load_table(harness.table_of(program))
    source_path = os.path.join(copy, os.path.relpath(folder, PROJECT), faults["source"])
    with open(source_path, encoding="utf-8") as file:
        true_source = file.read()
    program_file = os.path.join(build_dir, "bin", program)

    def put_in_place(text):
        with open(source_path, "w", encoding="utf-8") as file:
            file.write(text)

    problems = 0
    try:
        built, output = build(build_dir, program)
        failing = first_failing_case(table, program_file, memory) if built else "(it does not build)"
        if failing:
            print(f"FAIL: {program}: the true source fails case '{failing}'\n{output if not built else ''}")
            return 1
        print(f"ok: {program}: the true source passes all {len(table['cases'])} cases")

        for fault in faults["faults"]:
            title = f"{program} fault '{fault['name']}'"
            try:
                put_in_place(faulty_source(true_source, fault))
            except FaultTableError as error:
                print(f"FAIL: {program}: {error}")
                problems += 1
                continue
            built, output = build(build_dir, program)
            if not built:
                print(f"FAIL: {title} does not build, so it shows nothing:\n{output}")
                problems += 1
                continue
            caught_by = first_failing_case(table, program_file, memory)
            if caught_by:
                print(f"caught: {title}, by case '{caught_by}'")
            else:
                print(f"SURVIVED: {title}: every case passes" + (f" ({fault['why']})" if "why" in fault else ""))
                problems += 1
    finally:
        put_in_place(true_source)
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", default=os.path.join(PROJECT, "build", "faults"),
                        help="where the copy of the project and its build go")
    # Every program has a fault table (the configure step insists).
    parser.add_argument("programs", nargs="*", default=sorted(fault_tables()))
    options = parser.parse_args()

    # Afresh every time, so that nothing built from an earlier fault can pass for new.
    shutil.rmtree(options.build_dir, ignore_errors=True)
    copy = os.path.join(os.path.abspath(options.build_dir), "source")
    build_dir = os.path.join(os.path.abspath(options.build_dir), "build")
    shutil.copytree(PROJECT, copy, ignore=shutil.ignore_patterns(".git", "build", "__pycache__"))
    # A plain Debug build of the programs only: quick to rebuild, and without warnings
    # as errors, since some faults are exactly what a warning would point at.
    subprocess.run(["cmake", "-S", copy, "-B", build_dir, "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Debug",
                    "-DBUILD_TESTING=OFF", "-DCMAKE_COMPILE_WARNING_AS_ERROR=OFF", "-DMANUAL_PAGE_FORMAT=none"],
                   stdout=subprocess.DEVNULL, check=True)

    if not options.programs:
        sys.exit("FAIL: no program has a fault table to check")
    problems = sum(check_program(program, copy, build_dir) for program in options.programs)
    print("faults: every fault was caught" if not problems else f"faults: {problems} problems, listed above")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
