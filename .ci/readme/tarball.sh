#!/usr/bin/env bash
# tarball.sh PROJECT LINES HOME: the README's lines that unpack the Linux .tar.gz (LINES,
# as machinery/readme.py tarball prints them), run where the release workflow made it
# (PROJECT's build/release), for a user whose home is HOME; then every case of each
# program's table on the programs they put in ~/.local/bin. packages.sh ends with it, and
# the README check's fault of those lines runs it alone, on the release CI made.
set -euo pipefail
project=$1 lines=$2
export HOME=$3
mkdir -p "$HOME"
(cd "$project/build/release" && bash -euxo pipefail "$lines")
cd "$project"
python3 -m machinery.harness --programs ~/.local/bin
