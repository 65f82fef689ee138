#!/usr/bin/env bash
# run-tables.sh FOLDER: every case of each program's case table, on the program of that
# name in FOLDER; the harness counts them, and fails where it finds no table or program.
set -euo pipefail
cd /root/teagate-greetline
python3 -m machinery.harness --programs "$1"
