#!/usr/bin/env bash
# Sourced by the repository's checks once they have set $repository and $port: the check
# runs again holding PORT's lock, since another run's server there would answer for its
# own tree (flock -o keeps the lock from the check's children: a gpg-agent outlives it);
# then it serves a copy of the repository, $served in its $scratch, on 127.0.0.1 at that
# port until it ends, and finds its .repo there. It defines $root, $project,
# machinery MODULE ARGUMENT..., which runs a module of the project's Python package, and
# run_installed_tables PREFIX, below.
if [ -z "${REPOSITORY_PORT_HELD:-}" ]; then
    exec env REPOSITORY_PORT_HELD=1 flock -o "${TMPDIR:-/tmp}/teagate-greetline-port-${port:?}.lock" "$0" "$@"
fi
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
project=$(basename "${repository:?}"/*-archive-keyring.deb -archive-keyring.deb)
machinery() { PYTHONPATH=$root "${PYTHON:-python3}" -m "machinery.$1" "${@:2}"; }

scratch=$(mktemp -d)
served="$scratch/served"
cp -a "$repository" "$served"
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$served" >/dev/null 2>&1 &
server=$!
trap 'kill $server; rm -rf "$scratch"' EXIT
machinery check_repository serving "http://127.0.0.1:$port/$project.repo"

# run_installed_tables PREFIX: every case of each program's table on the programs that a
# package manager installed, in the folder of the first program of the tables among the
# installed files it lists on standard input; PREFIX is the root the listed paths lie in,
# where the manager lists them without it.
run_installed_tables() {
    local programs
    mapfile -t programs < <(machinery harness --list-programs)
    machinery harness --programs "$1$(dirname "$(grep "/${programs[0]}\$")")"
}
