#!/usr/bin/env bash
# Run in the fresh Debian system that holds the README's first apt-get line's packages
# alone: the README's Install commands, with no Python and no Node.js on the system,
# then its second line's packages and every case, and man, on what they installed.
set -euxo pipefail
readme=/root/readme
cd /root/teagate-greetline
for tool in python3 node; do
    if command -v "$tool"; then echo "$tool is installed, and must not be" >&2; exit 1; fi
done
bash -euxo pipefail "$readme/install"
read -ra packages <"$readme/test-packages"
DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends "${packages[@]}"
bash /root/readme-scripts/run-tables.sh ~/.local/bin
# Every program installed has its manual page where man finds it.
mapfile -t programs < <(ls ~/.local/bin)
PATH=~/.local/bin:$PATH man -w "${programs[@]}"
