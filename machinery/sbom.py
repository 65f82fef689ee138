"""Writes the bill of materials of one package file, in CycloneDX 1.6 JSON:

    python3 -m machinery.sbom --components JSON --package FILE --project NAME --version V --license SPDX
            [--commit SHA] --out FILE

It names the project, with its version, license and commit; each component built into
the programs (from machinery.components' JSON), with its version, license expression and
package URL, and the programs it is statically linked into; and every file of the
package with its SHA-256. It records no time and no random serial number, so that the
same package gives the same bill of materials.
"""

import argparse
import hashlib
import json
import os
import posixpath
import sys
import urllib.parse

from machinery import spdx
from machinery.package_contents import package_files


def package_url(component):
    version = urllib.parse.quote(component["version"], safe="")
    return f"pkg:deb/debian/{component['source']}@{version}?arch=source"


def licenses(expression):
    spdx.checked(expression, "the bill of materials")
    if any(f" {word} " in expression for word in ("AND", "OR", "WITH")):
        return [{"expression": expression}]
    return [{"license": {"id": expression}}]


def program_of(path, programs):
    name = posixpath.basename(path)
    for program in programs:
        if name in (program, f"{program}.exe", f"{program}.wasm"):
            return program
    return None


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--components", required=True)
    parser.add_argument("--package", required=True)
    parser.add_argument("--project", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--license", required=True, help="the project's own license, an SPDX expression")
    parser.add_argument("--commit", default="")
    parser.add_argument("--out", required=True)
    options = parser.parse_args()

    with open(options.components, encoding="utf-8") as file:
        components = json.load(file)["components"]
    programs = sorted({program for component in components for program in component["programs"]})

    project = {"type": "application", "bom-ref": "project", "name": options.project, "version": options.version,
               "licenses": licenses(options.license)}
    if options.commit:
        project["properties"] = [{"name": "git:commit", "value": options.commit}]
    libraries = [{"type": "library", "bom-ref": package_url(component), "name": component["source"],
                  "version": component["version"], "licenses": licenses(component["license"]),
                  "purl": package_url(component)} for component in components]
    files, dependencies = [], []
    for path, read in sorted(package_files(options.package).items()):
        files.append({"type": "file", "bom-ref": f"file:{path}", "name": path,
                      "hashes": [{"alg": "SHA-256", "content": hashlib.sha256(read()).hexdigest()}]})
        program = program_of(path, programs)
        if program:
            dependencies.append({"ref": f"file:{path}", "dependsOn": [
                package_url(component) for component in components if program in component["programs"]]})
    dependencies.insert(0, {"ref": "project", "dependsOn": [entry["bom-ref"] for entry in files]})
    bom = {
        "bomFormat": "CycloneDX", "specVersion": "1.6", "version": 1,
        "metadata": {"component": project,
                     "properties": [{"name": "package", "value": os.path.basename(options.package)}]},
        "components": libraries + files,
        "dependencies": dependencies,
    }
    with open(options.out, "w", encoding="utf-8") as file:
        json.dump(bom, file, indent=2)
        file.write("\n")
    return 0


if __name__ == "__main__":
    try:
        sys.exit(main())
    except spdx.UnknownLicense as error:
        sys.exit(f"machinery.sbom: {error}")
