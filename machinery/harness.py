"""Runs cases of a program's case table and checks the program's standard output,
standard error and exit status, each on its own and byte for byte.

    python3 -m machinery.harness --table TABLE [--case NAME] [OPTIONS] -- COMMAND...
    python3 -m machinery.harness --programs DIR [--table TABLE]... [--without KIND]... [OPTIONS] [-- LAUNCHER...]
    python3 -m machinery.harness --by-name [--table TABLE]... [--without KIND]... [OPTIONS] [-- LAUNCHER...]
    python3 -m machinery.harness --table TABLE --list
    python3 -m machinery.harness [--table TABLE]... [--without KIND]... --expanded
    python3 -m machinery.harness --list-programs
    python3 -m machinery.harness --list-files

--program NAME stands for --table with the table of the program NAME.

    OPTIONS: [--eol lf|crlf] [--meter TIME [--tool TIME=PACKAGE]] [--check-memory]

Without --case, every case of the table runs in turn, and a last line counts them. With
--list, it runs nothing and prints a line for each case: its name, its deadline in
seconds, and "installed" where the case also runs on the installed program. With
--list-programs, it prints the program of each of the project's tables, a line each;
with --list-files, what a place that runs them elsewhere must copy, relative to the
project: the harness, what it imports, and every table. With --expanded, it prints the
tables (every program's without --table) as one JSON list, for other programs that
drive the programs from them (the web page's browser test, the benchmarks): each case
also has "input", its standard input as text (null where closed), and "output", the
standard output it expects with "\n" for a line end (null where there is none).

COMMAND is the program to test, preceded by any launcher (valgrind, an emulator).
The case's arguments are appended to it.

With --programs, every case of each table runs on the program the table names, in DIR;
with --by-name, on the program named as
it is, found through the PATH (or by the launcher, such as a container's runner). Without
--table, the tables are every program's, <folder>/cases.json in the project that holds
this harness. --without leaves out the cases of a kind the place cannot show: KIND is
closed-stdin, reader-gone or bounded-memory. A last line counts the cases run, and it
fails when it finds no table, a table with no case, or nothing left to run; without
--table, also when a program the build registers (add_console_program, in its folder's
CMakeLists.txt) has no table.

A case gives the program's standard input in one of these ways:
  "stdin": "text"     the bytes of a regular file holding that text;
  "stdin": null       standard input closed;
  "feed": "after-prompt"
                      a pipe that stays silent until the table's "prompt" has arrived on
                      standard output (itself a pipe) while the program still runs; then
                      "stdin" is written and the pipe closed;
  "feed": "never"     a pipe that is held open and never written to.
"stdin" may also be a list of pieces, each a text or a [text, count] pair that stands
for the text repeated count times: [["9", 1000000], "\\n"] is a million nines and a line
end, made when the case runs rather than stored.
The program must finish within the case's "timeout" (seconds) in every way.

A case marked "stdout-to": "closed-pipe" gives the program, as its standard output, a
pipe whose reader has gone before the program starts: nothing it writes can arrive, and
it must still write nothing on standard error and exit with status 0. Such a case has no
"stdout".

The harness reads the peak resident memory of the program it ran. A case marked
"memory": "bounded" says that the program's memory does not grow with its input. With
--meter (GNU time, which measures it) its peak is shown; with --check-memory too it must
stay within MEMORY_MARGIN_KIB of the table's smallest case (the one with the shortest
input, which runs first to measure it). Where the meter is missing, such a case fails,
naming the package of its --tool.

"stdout" names an entry of the table's "outputs"; each "\\n" in it stands for the
target's line end, given by --eol. Standard error must be empty, the exit status 0.
"""

import argparse
import glob
import itertools
import json
import os
import re
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

from machinery import PROJECT, tools

DEFAULT_TIMEOUT_SECONDS = 30
# How a program's folder registers it with the build (cmake/console-program.cmake).
REGISTERED = re.compile(r"^add_console_program\((\S+)", re.MULTILINE)
MEMORY_MARGIN_KIB = 1024
LINE_ENDS = {"lf": b"\n", "crlf": b"\r\n"}


class Outcome:
    def __init__(self, stdout, stderr, status, problems):
        self.stdout = stdout
        self.stderr = stderr
        self.status = status
        self.problems = problems
        self.peak_kib = None


def stdin_bytes(case):
    """The case's standard input, made from its pieces where it is a list."""
    text = case.get("stdin", "")
    if isinstance(text, list):
        text = "".join(piece if isinstance(piece, str) else piece[0] * piece[1] for piece in text)
    return text.encode("latin-1")


def shown_stdin(case):
    """The case's standard input as the table says it: short, even where it is long."""
    text = case.get("stdin", "")
    if text is None:
        return "closed"
    if isinstance(text, list):
        return json.dumps(text)
    return escaped(text.encode("latin-1"))


def escaped(data):
    """Shows bytes as a quoted string in which every byte that is not plain
    printable ASCII is written as an escape."""
    shown = []
    for byte in data:
        char = chr(byte)
        if char == "\n":
            shown.append("\\n")
        elif char == "\r":
            shown.append("\\r")
        elif char == "\t":
            shown.append("\\t")
        elif char in "'\\":
            shown.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            shown.append(char)
        else:
            shown.append(f"\\x{byte:02x}")
    return "'" + "".join(shown) + "'"


def side_by_side(expected, actual):
    """Lists expected and actual line by line, each line ending with its line end,
    marking the rows that differ with '!'."""
    left = [escaped(line) for line in expected.splitlines(keepends=True)]
    right = [escaped(line) for line in actual.splitlines(keepends=True)]
    heading = f"expected ({len(expected)} bytes)"
    width = max([len(heading)] + [len(text) for text in left])
    rows = [f"    {heading:<{width}} | actual ({len(actual)} bytes)"]
    for want, got in itertools.zip_longest(left, right, fillvalue=""):
        mark = "  " if want == got else "! "
        rows.append(f"  {mark}{want:<{width}} | {got}")
    return "\n".join(rows)


def described_status(status):
    if status is None:
        return "none: still running, killed"
    if status < 0:
        try:
            return f"killed by {signal.Signals(-status).name}"
        except ValueError:
            return f"killed by signal {-status}"
    return str(status)


def finish(process, deadline, problems, whole_session=False):
    """Waits for the program until the deadline, killing it if it is still running then:
    with whole_session, everything in the session it leads."""
    try:
        return process.wait(timeout=max(0.0, deadline - time.monotonic()))
    except subprocess.TimeoutExpired:
        if whole_session:
            os.killpg(process.pid, signal.SIGKILL)
        else:
            process.kill()
        process.wait()
        problems.append("the program was still running at the deadline and was killed")
        return None


def read_back(file):
    file.seek(0)
    return file.read()


def run_with_stdin_file(command, case, deadline, meter=None):
    """Standard input is a regular file holding the case's text, or closed when it is null;
    standard output and error go to files, so that the run ends when the program ends,
    whatever else might still hold those streams open.

    With a meter, GNU time, the program runs under it, in a session of its own, and the
    outcome has its peak resident memory. The harness cannot read that itself: a child of
    this process starts out with this process's memory as its peak."""
    problems = []
    with tempfile.TemporaryFile() as stdin_file, tempfile.TemporaryFile() as stdout_file, \
            tempfile.TemporaryFile() as stderr_file, tempfile.NamedTemporaryFile("r") as peak_file:
        if meter:
            command = [meter, "--quiet", "--format=%M", f"--output={peak_file.name}"] + command
        if case.get("stdin", "") is None:
            process = subprocess.Popen(command, stdout=stdout_file, stderr=stderr_file,
                                       preexec_fn=lambda: os.close(0), start_new_session=bool(meter))
        else:
            stdin_file.write(stdin_bytes(case))
            stdin_file.seek(0)
            process = subprocess.Popen(command, stdin=stdin_file, stdout=stdout_file, stderr=stderr_file,
                                       start_new_session=bool(meter))
        status = finish(process, deadline, problems, whole_session=bool(meter))
        outcome = Outcome(read_back(stdout_file), read_back(stderr_file), status, problems)
        if meter and status is not None:
            outcome.peak_kib = int(peak_file.read())
        return outcome


def run_with_silent_pipe(command, case, deadline):
    """Standard input is a pipe whose writing end the harness holds open and never writes to."""
    problems = []
    read_end, write_end = os.pipe()
    try:
        with tempfile.TemporaryFile() as stdout_file, tempfile.TemporaryFile() as stderr_file:
            process = subprocess.Popen(command, stdin=read_end, stdout=stdout_file, stderr=stderr_file)
            os.close(read_end)
            read_end = None
            status = finish(process, deadline, problems)
            return Outcome(read_back(stdout_file), read_back(stderr_file), status, problems)
    finally:
        for end in (read_end, write_end):
            if end is not None:
                os.close(end)


def run_with_reader_gone(command, case, deadline):
    """Standard output is a pipe whose reading end is closed before the program starts, as
    when the reader of a pipeline has ended; standard input is a file, as usual."""
    problems = []
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        with tempfile.TemporaryFile() as stdin_file, tempfile.TemporaryFile() as stderr_file:
            stdin_file.write(stdin_bytes(case))
            stdin_file.seek(0)
            process = subprocess.Popen(command, stdin=stdin_file, stdout=write_end, stderr=stderr_file)
            os.close(write_end)
            write_end = None
            status = finish(process, deadline, problems)
            return Outcome(b"", read_back(stderr_file), status, problems)
    finally:
        if write_end is not None:
            os.close(write_end)


def read_available(fd):
    """Everything that is in the pipe now, without waiting for its end: once the program
    has exited, all it wrote is there, even if some other process still holds the pipe."""
    os.set_blocking(fd, False)
    data = b""
    while True:
        try:
            chunk = os.read(fd, 65536)
        except BlockingIOError:
            return data
        if not chunk:
            return data
        data += chunk


def run_after_prompt(command, case, deadline, prompt):
    """Standard input and output are pipes. Input is given only once the prompt has
    arrived on standard output and the program is still running, waiting for it."""
    problems = []
    expected_prompt = prompt.encode("latin-1")
    with tempfile.TemporaryFile() as stderr_file:
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=stderr_file)
        stdout_fd = process.stdout.fileno()
        # Half of the time is for the prompt, so that a late prompt still leaves time to finish.
        prompt_deadline = time.monotonic() + (deadline - time.monotonic()) / 2
        received = b""
        while len(received) < len(expected_prompt):
            remaining = prompt_deadline - time.monotonic()
            if remaining <= 0:
                break
            ready, _, _ = select.select([stdout_fd], [], [], remaining)
            if not ready:
                break
            chunk = os.read(stdout_fd, len(expected_prompt) - len(received))
            if not chunk:
                break
            received += chunk
        if received != expected_prompt:
            problems.append(f"before any input, standard output held {escaped(received)}, "
                            f"not the prompt {escaped(expected_prompt)}")
        elif process.poll() is not None:
            problems.append("the program ended before it was given any input")
        try:
            process.stdin.write(stdin_bytes(case))
            process.stdin.close()
        except BrokenPipeError:
            pass
        status = finish(process, deadline, problems)
        received += read_available(stdout_fd)
        process.stdout.close()
        return Outcome(received, read_back(stderr_file), status, problems)


def run_program(table, case, launcher, eol, meter=None):
    """Runs the program as the case says, under the meter where the case's memory is
    bounded; returns the outcome and the output expected."""
    command = launcher + case.get("args", [])
    deadline = time.monotonic() + case.get("timeout", DEFAULT_TIMEOUT_SECONDS)
    feed = case.get("feed", "file")
    if case.get("memory") == "bounded" and (feed != "file" or "stdout-to" in case):
        sys.exit(f"harness: case '{case['name']}' says its memory is bounded, which is measured only with input "
                 "from a file and output to a file")
    if case.get("stdout-to") is not None:
        if case["stdout-to"] != "closed-pipe" or feed != "file" or "stdout" in case:
            sys.exit(f"harness: case '{case['name']}': \"stdout-to\" is \"closed-pipe\" alone, with input from a "
                     "file and no \"stdout\"")
        return run_with_reader_gone(command, case, deadline), b""
    expected_stdout = table["outputs"][case["stdout"]].encode("latin-1").replace(b"\n", LINE_ENDS[eol])
    if feed == "file":
        outcome = run_with_stdin_file(command, case, deadline, meter if case.get("memory") == "bounded" else None)
    elif feed == "never":
        outcome = run_with_silent_pipe(command, case, deadline)
    elif feed == "after-prompt":
        outcome = run_after_prompt(command, case, deadline, table["prompt"])
    else:
        sys.exit(f"harness: case '{case['name']}' has an unknown feed '{feed}'")
    return outcome, expected_stdout


def smallest_case(table):
    """The case with the shortest input given as a file: the reference for memory."""
    cases = [case for case in table["cases"]
             if case.get("feed", "file") == "file" and case.get("stdin", "") is not None and "stdout-to" not in case]
    return min(cases, key=lambda case: len(stdin_bytes(case)))


REFERENCE_PEAKS = {}


def reference_peak_kib(table, launcher, eol, meter):
    """The peak resident memory of the table's smallest case, measured once."""
    key = (table["program"], tuple(launcher))
    if key not in REFERENCE_PEAKS:
        reference = dict(smallest_case(table), memory="bounded")
        outcome, _ = run_program(table, reference, launcher, eol, meter)
        REFERENCE_PEAKS[key] = outcome.peak_kib
    return REFERENCE_PEAKS[key]


def run_case(table, case, launcher, eol, meter=None, check_memory=False):
    """Runs one case on the program; prints its verdict and returns True if it passed.
    With a meter (GNU time), a case whose memory is bounded shows its peak memory; with
    check_memory too, the peak must stay near the smallest case's."""
    command = launcher + case.get("args", [])
    feed = case.get("feed", "file")
    try:
        outcome, expected_stdout = run_program(table, case, launcher, eol, meter)
    except OSError as error:
        # A program that cannot start (missing, not executable) fails its case, as any
        # other wrong outcome does.
        outcome, expected_stdout = Outcome(b"", b"", None, [f"the program could not start: {error}"]), None

    problems = list(outcome.problems)
    if expected_stdout is not None and outcome.stdout != expected_stdout:
        problems.append("standard output differs:\n" + side_by_side(expected_stdout, outcome.stdout))
    if outcome.stderr:
        problems.append("standard error is not empty:\n" + side_by_side(b"", outcome.stderr))
    if outcome.status != 0 and expected_stdout is not None:
        problems.append(f"exit status: expected 0, actual {described_status(outcome.status)}")
    memory = ""
    if outcome.peak_kib is not None:
        memory = f" (peak resident memory {outcome.peak_kib} KiB"
        if check_memory:
            reference = reference_peak_kib(table, launcher, eol, meter)
            memory += f"; the smallest case {reference} KiB)"
            if outcome.peak_kib > reference + MEMORY_MARGIN_KIB:
                problems.append(f"peak resident memory: {outcome.peak_kib} KiB, more than {MEMORY_MARGIN_KIB} KiB "
                                f"above the {reference} KiB of the smallest case, "
                                f"'{smallest_case(table)['name']}': it grows with the input")
        else:
            memory += ", not checked)"

    title = f"{table['program']} case '{case['name']}'"
    if not problems:
        print(f"ok: {title}{memory}")
        return True
    print(f"FAIL: {title}")
    if "why" in case:
        print(f"  the case checks: {case['why']}")
    print(f"  command: {' '.join(command)}")
    if feed == "file" or "stdin" in case:
        print(f"  standard input ({feed}): {shown_stdin(case)}")
    if "stdout-to" in case:
        print("  standard output: a pipe whose reader has gone")
    for problem in problems:
        print(f"- {problem}")
    return False


# The kinds of case that a place running the programs may be unable to show (--without).
CASE_KINDS = {
    "closed-stdin": lambda case: case.get("stdin", "") is None,
    "reader-gone": lambda case: "stdout-to" in case,
    "bounded-memory": lambda case: case.get("memory") == "bounded",
}


def load_table(path):
    with open(path, encoding="utf-8") as table_file:
        table = json.load(table_file)
    if not table.get("cases"):
        sys.exit(f"harness: {path} has no case: a table that checks nothing passes nothing")
    return table


def expanded(table):
    """The table with each case's input and expected output as text (see --expanded)."""
    cases = []
    for case in table["cases"]:
        text = None if case.get("stdin", "") is None else stdin_bytes(case).decode("latin-1")
        cases.append({**case, "input": text, "output": table["outputs"][case["stdout"]] if "stdout" in case else None})
    return {**table, "cases": cases}


def table_of(program):
    """The project's table whose program is PROGRAM."""
    paths = [path for path in project_tables() if load_table(path)["program"] == program]
    if len(paths) != 1:
        sys.exit(f"harness: {len(paths)} tables of the program '{program}' in {PROJECT}, not one")
    return paths[0]


def project_tables():
    """Every program's case table: cases.json in a folder of the project."""
    tables = sorted(glob.glob(os.path.join(PROJECT, "*", "cases.json")))
    if not tables:
        sys.exit(f"harness: found no case table (*/cases.json) in {PROJECT}")
    return tables


def registrations():
    """The build files that register the project's programs: each program's folder's
    CMakeLists.txt."""
    return sorted(path for path in glob.glob(os.path.join(PROJECT, "*", "CMakeLists.txt"))
                  if REGISTERED.search(open(path, encoding="utf-8").read()))


def registered_programs():
    """Each program the build registers (add_console_program), with the file that does:
    what the tables are held to, so that a table gone is a failure, not fewer cases."""
    programs = {}
    for path in registrations():
        with open(path, encoding="utf-8") as file:
            for name in REGISTERED.findall(file.read()):
                programs[name] = path
    return programs


def meter_for(options, cases):
    """GNU time, where it is asked for and a case needs it: missing, it fails naming its package."""
    if options.meter and any(case.get("memory") == "bounded" for case in cases):
        tools.require(options.tool)
        return shutil.which(options.meter)
    return options.meter


def run_tables(options):
    """Every case of each table, but those of the kinds left out, on the program the table
    names; prints a line a table and one for them all, and returns the exit status."""
    total = passed = left_out = 0
    if not options.table:
        tabled = {load_table(path)["program"] for path in project_tables()}
        untabled = {name: path for name, path in registered_programs().items() if name not in tabled}
        for name, path in sorted(untabled.items()):
            print(f"FAIL: {name}: {os.path.relpath(path, PROJECT)} registers it, and it has no case table")
        if untabled:
            return 1
    for path in options.table or project_tables():
        table = load_table(path)
        program = table["program"]
        if options.programs is not None:
            program = os.path.join(options.programs, program)
            if not os.path.isfile(program):
                print(f"FAIL: {table['program']}: no program {program} to run the cases of {path} on")
                total += len(table["cases"])
                continue
        cases = [case for case in table["cases"]
                 if not any(CASE_KINDS[kind](case) for kind in options.without)]
        left_out += len(table["cases"]) - len(cases)
        if not cases:
            sys.exit(f"harness: {path} has no case left to run without {', '.join(options.without)}")
        meter = meter_for(options, cases)
        table_passed = sum(run_case(table, case, options.command + [program], options.eol, meter, options.check_memory)
                           for case in cases)
        print(f"{table['program']}: {table_passed} passed, {len(cases) - table_passed} failed")
        total += len(cases)
        passed += table_passed
    shown = f", {left_out} left out ({', '.join(options.without)})" if left_out else ""
    print(f"cases: {passed} passed, {total - passed} failed{shown}")
    return 0 if passed == total else 1


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--table", action="append", default=[], help="a program's case table (JSON)")
    parser.add_argument("--program", help="the table of this program, of the project's tables")
    parser.add_argument("--case", help="the name of the case to run; without it, every case runs")
    parser.add_argument("--programs", help="run every table on the programs of this folder")
    parser.add_argument("--by-name", action="store_true", help="run every table on the programs by their names")
    parser.add_argument("--without", action="append", default=[], choices=sorted(CASE_KINDS),
                        help="with --programs or --by-name: leave out the cases of this kind")
    parser.add_argument("--eol", choices=sorted(LINE_ENDS), default="lf", help="the target's line end")
    parser.add_argument("--meter", help="GNU time, which measures the peak memory of the cases marked "
                                        "\"memory\": \"bounded\"")
    parser.add_argument("--tool", action="append", default=[], help="the meter as TOOL=PACKAGE")
    parser.add_argument("--check-memory", action="store_true",
                        help="hold those cases to the smallest case's peak memory; needs --meter")
    parser.add_argument("--list", action="store_true", help="list the cases, and run none")
    parser.add_argument("--expanded", action="store_true", help="print the tables as JSON, inputs and outputs as text")
    parser.add_argument("--list-programs", action="store_true", help="list the programs of the project's tables")
    parser.add_argument("--list-files", action="store_true", help="list the files that run the tables elsewhere")
    parser.add_argument("command", nargs="*", help="launcher and program")
    options = parser.parse_args()
    if options.check_memory and not options.meter:
        sys.exit("harness: --check-memory needs --meter")

    if options.program is not None:
        options.table.append(table_of(options.program))
    if options.expanded:
        tables = [load_table(path) for path in options.table or project_tables()]
        for table in tables:
            table["cases"] = [case for case in table["cases"]
                              if not any(CASE_KINDS[kind](case) for kind in options.without)]
        json.dump([expanded(table) for table in tables], sys.stdout)
        print()
        return 0
    if options.list_files:
        package = os.path.dirname(os.path.abspath(__file__))
        for path in ([os.path.join(package, "__init__.py"), __file__, tools.__file__] + project_tables()
                     + registrations()):
            print(os.path.relpath(os.path.abspath(path), PROJECT))
        return 0
    if options.list_programs:
        for path in project_tables():
            print(load_table(path)["program"])
        return 0
    if options.programs is not None or options.by_name:
        if options.case is not None or options.list or (options.programs is not None and options.by_name):
            parser.error("--programs or --by-name runs whole tables: no --case, --list or both")
        return run_tables(options)

    if len(options.table) != 1 or options.without:
        parser.error("one --table, and no --without, without --programs or --by-name")
    table = load_table(options.table[0])
    cases = table["cases"]
    if options.list:
        for case in cases:
            print(" ".join([case["name"], str(case.get("timeout", DEFAULT_TIMEOUT_SECONDS))]
                           + (["installed"] if case.get("installed") else [])))
        return 0
    if not options.command:
        parser.error("no program to run")
    if options.case is not None:
        cases = [case for case in cases if case["name"] == options.case]
        if len(cases) != 1:
            sys.exit(f"harness: {options.table[0]} has {len(cases)} cases named '{options.case}', not one")
    meter = meter_for(options, cases)
    if options.case is not None:
        return 0 if run_case(table, cases[0], options.command, options.eol, meter, options.check_memory) else 1
    passed = sum(run_case(table, case, options.command, options.eol, meter, options.check_memory)
                 for case in cases)
    print(f"{table['program']}: {passed} passed, {len(cases) - passed} failed")
    return 0 if passed == len(cases) else 1


if __name__ == "__main__":
    sys.exit(main())
