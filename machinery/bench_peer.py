"""Writes on standard output the shell script TEMPLATE (bench/teagate.sh.in) with the
prompt and the verdicts of teagate's case table put in: the peer that bench/startup
measures beside the program.

    python3 -m machinery.bench_peer TEMPLATE
"""

import sys

from machinery import harness


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    table = harness.load_table(harness.table_of("teagate"))
    with open(sys.argv[1], encoding="utf-8") as file:
        script = file.read()
    prompt = table["prompt"]
    script = script.replace("@PROMPT@", prompt)
    for placeholder, output in (("@TOO_YOUNG@", "too-young"), ("@CAN_BUY@", "can-buy")):
        script = script.replace(placeholder, table["outputs"][output].removeprefix(prompt).rstrip("\n"))
    sys.stdout.write(script)
    return 0


if __name__ == "__main__":
    sys.exit(main())
