"""What a package says its programs are built from:

  components --link-records RECORD... --licenses DIR --build-dir DIR --project-license SPDX
             --runtime-libraries NAME...
        every program's link record shows each runtime library the build declares (by
        the names the license records provide), so that a record that lost one fails;
        and the NOTICES in the package name exactly the components that the link records
        name, traced afresh (machinery/components.py), and so do the .deb's Built-Using
        and the .rpm's License and Provides: bundled(...);
  bom --link-records ...
        the bill of materials beside the package, <package>.cdx.json, is valid CycloneDX
        (machinery/validate_sbom.py, against the schema pinned there), names those
        components, and lists every file of the package with its SHA-256.
"""

import hashlib
import json
import os
import posixpath
import re
import sys

from machinery import components, spdx
from machinery.package_checks import CheckFailed, differences
from machinery.package_contents import kind_of, package_files, run


def linked_components(options):
    """What the programs' link records say they are built from, traced afresh: a
    (source, version) pair for each component, with its license record. Each program
    must show every runtime library the build declares, which the preset states
    independently of the tracing."""
    records = components.load_records(options.licenses)
    linked = {}
    for record, used in components.traced(options.link_records, options.build_dir, records).items():
        provided = set()
        for _, _, source, version in used:
            linked[(source, version)] = records[source]
            provided.update(records[source]["provides"])
        lacking = sorted(set(options.runtime_libraries) - provided)
        if lacking:
            raise CheckFailed(f"{os.path.basename(record)} shows no {', '.join(lacking)}, which every program of "
                              "this build is linked with (RUNTIME_LIBRARIES): the link record misses what the "
                              "program is built from")
    return linked


def check_components(path, options):
    """The notices in the package name exactly the components the link records name,
    and so do the .deb's Built-Using, and the .rpm's License and Provides."""
    linked = linked_components(options)
    expected = {f"{source} {version}" for source, version in linked}
    files = package_files(path)
    (notices,) = [name for name in files if posixpath.basename(name) == "NOTICES"] or [None]
    if notices is None:
        raise CheckFailed(f"{path} holds no NOTICES")
    # The list of components stands before the first copyright file the notices quote.
    listing = files[notices]().decode().split("\n====", 1)[0]
    named = set(re.findall(r"^  (\S+ \S+) \(", listing, re.MULTILINE))
    problems = differences("NOTICES", named, expected)
    kind = kind_of(path)
    if kind == ".deb":
        field = run(["dpkg-deb", "--field", path, "Built-Using"]).stdout.decode()
        built_using = {f"{source} {version}" for source, version in components.built_using_field(field).items()}
        problems += differences("Built-Using", built_using, expected)
    if kind == ".rpm":
        query = run(["rpm", "--query", "--package", "--queryformat", "%{LICENSE}", path]).stdout.decode()
        wanted = spdx.combined([options.project_license] + [record["license"] for record in linked.values()],
                               "the expected License")
        if not spdx.equivalent(query, wanted):
            problems.append(f"License is '{query}', not '{wanted}' or its equivalent")
        provides = run(["rpm", "--query", "--package", "--provides", path]).stdout.decode().splitlines()
        bundled = {line for line in provides if line.startswith("bundled(")}
        problems += differences("Provides", bundled, {f"bundled({library}) = {components.upstream_version(version)}"
                                                      for (source, version), record in linked.items()
                                                      for library in record["provides"]})
    if problems:
        raise CheckFailed(f"{path} does not carry what its programs are built from:\n  " + "\n  ".join(problems))
    return f"{path} carries what its programs are built from: {', '.join(sorted(expected))}"


def check_bom(path, options):
    """The bill of materials beside the package is valid CycloneDX, names the components
    the link records name, and every file of the package with its SHA-256."""
    bom_path = f"{path}.cdx.json"
    result = run([sys.executable, "-m", "machinery.validate_sbom", bom_path])
    if result.returncode != 0:
        raise CheckFailed(result.stdout.decode() + result.stderr.decode())
    with open(bom_path, encoding="utf-8") as file:
        bom = json.load(file)
    project_licenses = bom["metadata"]["component"]["licenses"]
    problems = [] if project_licenses in ([{"license": {"id": options.project_license}}],
                                          [{"expression": options.project_license}]) else [
        f"the bill of materials gives the project the license {json.dumps(project_licenses)}, "
        f"not {options.project_license}"]
    named = {f"{entry['name']} {entry['version']}" for entry in bom["components"] if entry["type"] == "library"}
    problems += differences("the bill of materials", named,
                            {f"{source} {version}" for source, version in linked_components(options)})
    listed = {entry["name"]: entry["hashes"][0]["content"] for entry in bom["components"] if entry["type"] == "file"}
    actual = {name: hashlib.sha256(read()).hexdigest() for name, read in package_files(path).items()}
    problems += [f"the bill of materials lists {name} with another SHA-256, or the package lacks it"
                 for name in sorted(listed) if listed[name] != actual.get(name)]
    problems += [f"the bill of materials does not list {name}" for name in sorted(set(actual) - set(listed))]
    if problems:
        raise CheckFailed(f"{bom_path}:\n  " + "\n  ".join(problems))
    return (f"{bom_path} is valid CycloneDX {bom['specVersion']} and lists the {len(named)} components "
            f"and {len(listed)} files")
