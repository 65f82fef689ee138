"""The .rpm as an RPM system installs it:

  rpm-install --table PATH=TABLE... -- LAUNCHER...
        installed into an empty RPM root, every case of each program's table passes on the
        installed program (run through LAUNCHER, if any), rpm --verify passes, and removing
        the package leaves no file behind.
"""

import os
import tempfile

from machinery import harness
from machinery.package_checks import CheckFailed
from machinery.package_contents import SYSTEM_PREFIX, run


def check_rpm_install(path, options):
    name = run(["rpm", "--query", "--package", "--queryformat", "%{NAME}", path]).stdout.decode()
    with tempfile.TemporaryDirectory() as root:
        rpm = ["rpm", "--root", root, "--dbpath", "/var/lib/rpm"]
        # The packages of other processors install with --ignorearch only.
        for step in (["--initdb"], ["--install", "--ignorearch", path], ["--verify", name]):
            result = run(rpm + step)
            if result.returncode != 0:
                raise CheckFailed(f"rpm {' '.join(step)} failed:\n{result.stdout.decode()}{result.stderr.decode()}")
        failed = ran = 0
        for entry in options.table:
            program, table_path = entry.split("=", 1)
            table = harness.load_table(table_path)
            command = options.rest + [os.path.join(root, SYSTEM_PREFIX, program)]
            failed += sum(not harness.run_case(table, case, command, "lf") for case in table["cases"])
            ran += len(table["cases"])
        if not ran:
            raise CheckFailed(f"no case table was given to run on the programs installed from {path}")
        if failed:
            raise CheckFailed(f"{failed} of {ran} cases failed on the programs installed from {path}")
        erased = run(rpm + ["--erase", name])
        if erased.returncode != 0:
            raise CheckFailed(f"rpm --erase {name} failed:\n{erased.stderr.decode()}")
        database = os.path.join(root, "var", "lib", "rpm")
        left = [os.path.relpath(os.path.join(folder, file), root)
                for folder, _, files in os.walk(root) if not folder.startswith(database) for file in files]
        if left:
            raise CheckFailed(f"removing {path} left files behind:\n  " + "\n  ".join(sorted(left)))
    return f"rpm: {path} installs, verifies, passes all {ran} cases and removes cleanly"
