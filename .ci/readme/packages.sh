#!/usr/bin/env bash
# Run after install.sh: the README's build-and-start line (teagate answering 25), its two
# ways of running every test, then its third apt-get line's packages and Debian's own
# nodejs, the release workflow from scratch, every package check included, and the
# README's command that unpacks the .tar.gz, with every case on what it unpacked.
set -euxo pipefail
readme=/root/readme
export DEBIAN_FRONTEND=noninteractive
cd /root/teagate-greetline
printf '25\n' | bash -euxo pipefail "$readme/build-and-start"
bash -euxo pipefail "$readme/every-test"
bash -euxo pipefail "$readme/usual-three-steps"
read -ra packages <"$readme/package-packages"
apt-get install -y --no-install-recommends "${packages[@]}" nodejs
node --version
cmake --workflow --preset release --fresh
bash /root/readme-scripts/tarball.sh /root/teagate-greetline "$readme/tarball" /root/from-tarball
