"""What a package holds:

  files --expect PATH... [--deb-in-place-of-license NAME...] [--deb-lintian-overrides PATH]
        the package holds exactly the installed files PATH (relative to the install
        prefix), where its kind puts them (machinery/package_contents.py), the .deb with
        the files named in place of LICENSE (Debian's copyright file and changelog) and
        its lintian overrides;
  programs --program PATH... -- CHECK-BINARY-OPTIONS...
        the programs in the package pass machinery.check_binary with those options
        (processor, linkage).
"""

import os
import posixpath
import sys
import tempfile

from machinery.package_checks import CheckFailed
from machinery.package_contents import kind_of, package_files, path_inside, run


def expected_files(path, options):
    """What the package must hold, given the installed files."""
    expected = set()
    for file in options.expect:
        folder, name = posixpath.split(file)
        if kind_of(path) == ".deb" and name == "LICENSE":
            expected |= {posixpath.join(folder, other) for other in options.deb_in_place_of_license}
        else:
            expected.add(file)
    if kind_of(path) == ".deb":
        expected.add(options.deb_lintian_overrides)
    return {path_inside(path, file, options.project) for file in expected}


def check_files(path, options):
    actual = set(package_files(path))
    expected = expected_files(path, options)
    if actual != expected:
        lines = [f"  missing: {file}" for file in sorted(expected - actual)]
        lines += [f"  not expected: {file}" for file in sorted(actual - expected)]
        raise CheckFailed(f"{path} holds other files than expected:\n" + "\n".join(lines))
    return f"{path} holds exactly the {len(expected)} files expected"


def check_programs(path, options):
    files = package_files(path)
    with tempfile.TemporaryDirectory() as folder:
        extracted = []
        for program in options.program:
            inside = path_inside(path, program, options.project)
            if inside not in files:
                raise CheckFailed(f"{path} holds no {inside}")
            target = os.path.join(folder, posixpath.basename(program))
            with open(target, "wb") as file:
                file.write(files[inside]())
            extracted.append(target)
        result = run([sys.executable, "-m", "machinery.check_binary", *options.rest, *extracted])
        output = result.stdout.decode(errors="replace").replace(folder + os.sep, "")
        if result.returncode != 0:
            raise CheckFailed(f"the programs in {path}:\n{output}")
        return f"the programs in {path}:\n{output.rstrip()}"
