"""Shows that the checks around the programs catch the faults they exist for: the build's
and the packages' checks, the release's, the repositories', the image's, the README's
and the reproducibility check. Each area keeps a table of its faults beside its checks,
a file named machinery-faults.json; each entry is a small, named breakage and the check
that must catch it, in its own words.

    python3 -m machinery.check_machinery --stage quick|release [--only NAME]... [TABLE...]

Without TABLE, every machinery-faults.json of the project is read. Only the entries of
the stage run: "quick" ones need nothing but the project and its tools; "release" ones
the release that machinery/release.py made in build/ (with build/repository).

An entry:
  "name"     what breaks, named for the report;
  "stage"    quick or release;
  "edit"     [[path, old, new], ...]: edits to a scratch clone of the project, each old
             text standing exactly once in its file;
  "prepare"  shell commands run in the clone, after the edits, which must succeed: a
             build, or a file of the release copied and tampered with;
  "check"    the check, a shell command run in the clone after them: it must fail;
  "says"     a regular expression its output must match: the check's own words for
             the fault, so that a fault caught by another check, or failing for another
             reason, does not pass for caught;
  "why"      where the fault is not plain;
  "serial"   true where the table's entries that say so must not run beside each other
             (they serve on one port);
  "baseline" shell commands that set up the unchanged tree for the check, where that is
             not the preparation: by default the preparation where the entry has edits
             (it then only builds), else the table's default preparation, else nothing.
Before its faults, each check passes on the unchanged tree, once per check and baseline
(or is among the commands of --proven, which passed on this tree already).
A table may also hold "defaults": keys that every entry of it takes unless it gives its
own, so that faults broken and checked the same way say only what differs.
In "prepare" and "check", @PROJECT@ stands for this project's folder (whose build/ holds
the release), @CLONE@ for the clone, @SCRATCH@ for a scratch folder of the entry's own
and @PYTHON@ for the Python running this script.

The report names each fault with the line in which its check caught it; or the fault
that the check let pass (MISSED), that failed without the check's words or did not
finish within its deadline, --deadline (WRONG: its whole process group is then stopped, and
given time to clean up); or the entry itself (BROKEN) where its edits or preparation
failed, or left the clone and the scratch folder as they were. The exit status is 1 if
any was not caught, and the run stops at once on an entry of no known stage, an --only
that names no entry, or a stage with no entry at all.
"""

import argparse
import hashlib
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
from concurrent.futures import ThreadPoolExecutor

from machinery import PROJECT

TABLE_NAME = "machinery-faults.json"
STAGES = ("quick", "release")
# Where an entry keeps its table's default preparation, which its own may replace.
TABLE_PREPARE = "table's prepare"
DEADLINE_SECONDS = 1800  # the default of --deadline
# How long a check that ran out of time has, once told to stop, to clean up after itself
# (its servers, its mounts) before it is killed.
CLEAN_UP_SECONDS = 30


class TableError(Exception):
    pass


def tables():
    """Every table the project holds, as git lists its files (tracked or not yet added)."""
    listed = subprocess.run(["git", "ls-files", "--cached", "--others", "--exclude-standard"], cwd=PROJECT,
                            capture_output=True, text=True, check=True).stdout.splitlines()
    return sorted(os.path.join(PROJECT, path) for path in listed if os.path.basename(path) == TABLE_NAME)


def clone_project(folder):
    """A clone of the project with its working tree as it stands (changes not yet
    committed included), so that the packaging finds the same history."""
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", PROJECT, folder], check=True)
    listed = subprocess.run(["git", "ls-files", "-z", "--cached", "--others", "--exclude-standard"], cwd=PROJECT,
                            capture_output=True, check=True).stdout.decode().split("\0")
    for path in filter(None, listed):
        source = os.path.join(PROJECT, path)
        if os.path.isfile(source):
            os.makedirs(os.path.dirname(os.path.join(folder, path)), exist_ok=True)
            shutil.copy2(source, os.path.join(folder, path))


def apply_edits(clone, edits):
    for path, old, new in edits:
        file_path = os.path.join(clone, path)
        with open(file_path, encoding="utf-8") as file:
            text = file.read()
        if text.count(old) != 1:
            raise TableError(f"{old!r} stands {text.count(old)} times in {path}, not once")
        with open(file_path, "w", encoding="utf-8") as file:
            file.write(text.replace(old, new))


def shell(command, folder, places, deadline):
    """Runs the command in its own process group; returns its status and output, or None
    and the output so far where it did not finish: then the whole group is told to stop
    (SIGTERM, so that the check's traps clean up) and, past CLEAN_UP_SECONDS, killed."""
    for placeholder, value in places.items():
        command = command.replace(placeholder, value)
    process = subprocess.Popen(["bash", "-euo", "pipefail", "-c", command], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, start_new_session=True)
    try:
        output, _ = process.communicate(timeout=deadline)
        return process.returncode, output.decode(errors="replace")
    except subprocess.TimeoutExpired:
        os.killpg(process.pid, signal.SIGTERM)
        try:
            output, _ = process.communicate(timeout=CLEAN_UP_SECONDS)
        except subprocess.TimeoutExpired:
            os.killpg(process.pid, signal.SIGKILL)
            output, _ = process.communicate()
        return None, output.decode(errors="replace") + f"\n(still running after {deadline} s)"


def fingerprint(clone, scratch):
    """What an entry's edits and preparation may change: the clone's commit and every
    file and folder of the entry's scratch folder, the clone's included (but for its
    .git), each file with its content."""
    head = subprocess.run(["git", "rev-parse", "HEAD"], cwd=clone, capture_output=True, check=True).stdout
    digest = hashlib.sha256(head)
    for folder, folders, files in os.walk(scratch):
        folders[:] = sorted(name for name in folders if os.path.join(folder, name) != os.path.join(clone, ".git"))
        digest.update(b"folder " + os.path.relpath(folder, scratch).encode() + b"\0")
        for name in sorted(files):
            path = os.path.join(folder, name)
            digest.update(os.path.relpath(path, scratch).encode() + b"\0")
            if os.path.isfile(path) and not os.path.islink(path):
                with open(path, "rb") as file:
                    digest.update(hashlib.sha256(file.read()).digest())
    return digest.hexdigest()


REPORTING = threading.Lock()


def say(text):
    """One report, whole, though entries run side by side."""
    with REPORTING:
        print(text, flush=True)


def tail(output, lines=40):
    return "\n".join("    " + line for line in output.rstrip().splitlines()[-lines:])


def unchanged_preparation(entry):
    """What sets up the unchanged tree for the entry's check: its "baseline"; or else its
    preparation where its edits are the fault (the preparation then only builds); or
    else its table's default preparation, which its own preparation replaces with the
    fault; or nothing."""
    if "baseline" in entry:
        return tuple(entry["baseline"])
    if "edit" in entry:
        return tuple(entry.get("prepare", []))
    return tuple(entry.get(TABLE_PREPARE, []))


def prove_unchanged(pool, entries, scratch_root, proven, deadline):
    """Starts, in the pool, a proof of each check the entries name on the unchanged tree,
    once per check and preparation, unless it is among the commands PROVEN to have passed
    on this tree already; returns each preparation's future: the (preparation, check)
    pairs that failed there."""
    groups = {}
    for _, entry in entries:
        groups.setdefault(unchanged_preparation(entry), set()).add(entry["check"])
    return {preparation: pool.submit(prove_group, preparation, checks, scratch_root, proven, deadline)
            for preparation, checks in sorted(groups.items())}


def prove_group(preparation, checks, scratch_root, proven, deadline):
    """Sets up one unchanged tree and runs the checks on it; returns those that failed."""
    to_run = []
    for check in sorted(checks):
        as_run = check.replace("@PROJECT@", PROJECT).replace("@PYTHON@", sys.executable)
        if not preparation and "@SCRATCH@" not in check and "@CLONE@" not in check and as_run in proven:
            say(f"passes unchanged: {check} (passed earlier on this tree)")
        else:
            to_run.append(check)
    if not to_run:
        return set()
    scratch = tempfile.mkdtemp(prefix="unchanged-", dir=scratch_root)
    clone = os.path.join(scratch, "teagate-greetline")
    places = {"@PROJECT@": PROJECT, "@CLONE@": clone, "@SCRATCH@": scratch, "@PYTHON@": sys.executable}
    failed = set()
    try:
        clone_project(clone)
        for command in preparation:
            status, output = shell(command, clone, places, deadline)
            if status != 0:
                say(f"BROKEN: preparing the unchanged tree failed ({command}):\n{tail(output)}")
                return {(preparation, check) for check in to_run}
        for check in to_run:
            started = time.monotonic()
            status, output = shell(check, clone, places, deadline)
            if status != 0:
                say(f"BROKEN: the check fails on the unchanged tree, so its failing shows no fault "
                    f"({check}):\n{tail(output)}")
                failed.add((preparation, check))
            else:
                say(f"passes unchanged: {check} in {time.monotonic() - started:.0f} s")
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    return failed


def run_entry(table, entry, scratch_root, deadline):
    """Puts one fault in place and runs its check; returns True if the check caught it."""
    title = f"{os.path.relpath(table, PROJECT)} '{entry['name']}'"
    scratch = tempfile.mkdtemp(prefix=re.sub(r"[^a-z0-9-]", "-", entry["name"]) + "-", dir=scratch_root)
    clone = os.path.join(scratch, "teagate-greetline")
    places = {"@PROJECT@": PROJECT, "@CLONE@": clone, "@SCRATCH@": scratch, "@PYTHON@": sys.executable}
    started = time.monotonic()
    try:
        clone_project(clone)
        as_it_was = fingerprint(clone, scratch)
        apply_edits(clone, entry.get("edit", []))
        for command in entry.get("prepare", []):
            status, output = shell(command, clone, places, deadline)
            if status != 0:
                say(f"BROKEN: {title}: preparing it failed ({command}):\n{tail(output)}")
                return False
        if ("edit" in entry or "prepare" in entry) and fingerprint(clone, scratch) == as_it_was:
            say(f"BROKEN: {title}: its edits and preparation left the project and its scratch folder as they "
                "were: there is no fault to catch")
            return False
        status, output = shell(entry["check"], clone, places, deadline)
    except (TableError, OSError, subprocess.CalledProcessError) as error:
        say(f"BROKEN: {title}: {error}")
        return False
    finally:
        shutil.rmtree(scratch, ignore_errors=True)
    seconds = time.monotonic() - started
    if status is None:
        say(f"WRONG: {title}: the check did not finish ({entry['check']}):\n{tail(output)}")
        return False
    if status == 0:
        say(f"MISSED: {title}: the check passed ({entry['check']}):\n{tail(output)}")
        return False
    words = re.search(entry["says"], output, re.MULTILINE)
    if not words:
        say(f"WRONG: {title}: the check failed (status {status}) without saying /{entry['says']}/, so something "
            f"else stopped it ({entry['check']}):\n{tail(output)}")
        return False
    line_start = output.rfind("\n", 0, words.start()) + 1
    line_end = output.find("\n", words.end())
    say(f"caught: {title} in {seconds:.0f} s: {output[line_start:line_end if line_end >= 0 else None].strip()}")
    return True


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--stage", required=True, choices=STAGES)
    parser.add_argument("--only", action="append", default=[], help="run only the entry of this name")
    parser.add_argument("--deadline", type=int, default=DEADLINE_SECONDS,
                        help="the seconds a preparation or a check may take")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1,
                        help="how many entries run side by side (default: one per processor)")
    parser.add_argument("--proven", help="a file of commands, a line each, that passed on this tree already, run "
                        "from its folder: checks the unchanged tree need not run again")
    parser.add_argument("tables", nargs="*", default=None, help="the tables (default: every one of the project)")
    options = parser.parse_args()

    paths = [os.path.abspath(path) for path in options.tables] or tables()
    if not paths:
        sys.exit(f"machinery.check_machinery: found no {TABLE_NAME} in {PROJECT}")
    entries, named = [], []
    for path in paths:
        with open(path, encoding="utf-8") as file:
            table = json.load(file)
        defaults = table.get("defaults", {})
        faults = [{**defaults, **entry, TABLE_PREPARE: defaults.get("prepare", [])} for entry in table["faults"]]
        if not faults:
            sys.exit(f"machinery.check_machinery: {path} has no fault")
        for entry in faults:
            if entry.get("stage") not in STAGES:
                sys.exit(f"machinery.check_machinery: {path}: the fault '{entry.get('name')}' has the stage "
                         f"{entry.get('stage')!r}, not one of {', '.join(STAGES)}: no stage would run it")
        entries += [(path, entry) for entry in faults
                    if entry["stage"] == options.stage and (not options.only or entry["name"] in options.only)]
        named += [entry["name"] for entry in faults]
    unknown = sorted(set(options.only) - set(named))
    if unknown:
        sys.exit(f"machinery.check_machinery: no fault named {', '.join(unknown)} in {', '.join(paths)}")
    if not entries:
        sys.exit(f"machinery.check_machinery: no {options.stage} fault in {', '.join(paths)}")

    proven = set()
    if options.proven:
        with open(options.proven, encoding="utf-8") as file:
            proven = set(file.read().splitlines())

    started = time.monotonic()
    scratch_root = tempfile.mkdtemp(prefix="machinery-faults-")
    try:
        # The proofs go first; an entry starts once its own preparation's proof has ended,
        # while the others' may still run. A table's serial entries are one job, run one
        # after the other by one worker, and go first: waiting on each other, they would
        # each hold a worker that the other entries could use.
        serial = {}
        for path, entry in entries:
            if entry.get("serial"):
                serial.setdefault(path, []).append((path, entry))
        jobs = list(serial.values()) + [[item] for item in entries if not item[1].get("serial")]
        with ThreadPoolExecutor(max_workers=options.jobs) as pool:
            proofs = prove_unchanged(pool, entries, scratch_root, proven, options.deadline)

            def caught_by_check(item):
                path, entry = item
                if (unchanged_preparation(entry), entry["check"]) in proofs[unchanged_preparation(entry)].result():
                    say(f"BROKEN: {os.path.relpath(path, PROJECT)} '{entry['name']}': its check fails on the "
                        "unchanged tree too")
                    return False
                return run_entry(path, entry, scratch_root, options.deadline)

            caught = sum(pool.map(lambda job: sum(caught_by_check(item) for item in job), jobs))
    finally:
        shutil.rmtree(scratch_root, ignore_errors=True)
    minutes = (time.monotonic() - started) / 60
    print(f"machinery faults ({options.stage}): {caught} caught, {len(entries) - caught} not caught, "
          f"in {minutes:.1f} minutes")
    return 0 if caught == len(entries) else 1


if __name__ == "__main__":
    sys.exit(main())
