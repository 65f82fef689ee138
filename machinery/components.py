"""What went into the programs, read off their links, and what their licenses ask for.

    python3 -m machinery.components link RECORD -- LINK-COMMAND...
        runs the link (CMake's linker launcher), with the linker told to list every input
        file and archive member it uses (--trace twice), and keeps that list in RECORD;
    python3 -m machinery.components resolve --licenses DIR --build-dir DIR RECORD... --json OUT
        traces each file the links used, other than the build's own, to the Debian package
        that ships it, that package's source package and version, and through a
        rebuild's Built-Using (a cross toolchain's, say) back to the original source; each
        source must have a license record in DIR (packaging/licenses/<source>.json). A
        file no package owns, or a source without a record, fails with its name;
    python3 -m machinery.components project-license --dep5 FILE
        prints the project's own license, the SPDX expression that the REUSE file
        .reuse/dep5 gives every file of the project (Files: *);
    python3 -m machinery.components project-copyright --dep5 FILE
        prints the project's own copyright, as that file gives it (Files: *);
    python3 -m machinery.components notices --json IN --project NAME --version V --dep5 FILE --out FILE
        writes the notices file that goes beside LICENSE: each component with its version,
        license and programs, then its copyright file as Debian ships it and the full
        license texts its record names;
    python3 -m machinery.components debian-copyright --json IN --dep5 FILE --license-text FILE --contact C --out FILE
                                   [--programs-folder DIR]
        writes the .deb's machine-readable copyright file: the project's own, from
        .reuse/dep5 with the text of LICENSE, then a paragraph for the programs, with every
        component, and one for each license named.

The JSON made by resolve is what the packaging reads: the .deb's Built-Using, the .rpm's
License and Provides, the bill of materials and the package checks.
"""

import argparse
import glob
import json
import os
import re
import subprocess
import sys

from debian import copyright as dep5  # Debian's python3-debian
from debian.deb822 import PkgRelation

from machinery import spdx


class ResolveError(Exception):
    pass


def link(record, command):
    result = subprocess.run(command + ["-Wl,--trace", "-Wl,--trace"], stdout=subprocess.PIPE, text=True, check=False)
    if result.returncode == 0:
        with open(record, "w", encoding="utf-8") as file:
            file.write(result.stdout)
    else:
        sys.stdout.write(result.stdout)
    return result.returncode


def used_files(record, build_dir):
    """The files a link used: every object file, and every archive a member was taken
    from (GNU ld writes such a member "(archive)member", lld "archive(member)"); an
    archive or linker script from which nothing was taken does not count, nor do the
    build's own files."""
    used = set()
    with open(record, encoding="utf-8") as file:
        for line in file:
            line = line.strip()
            gnu, llvm = re.match(r"^\((.+)\)[^()]+$", line), re.match(r"^(.+\.a)\([^()]+\)$", line)
            if gnu or llvm:
                path = (gnu or llvm).group(1)
            elif line.endswith((".o", ".obj")):
                path = line
            else:
                continue
            path = os.path.normpath(os.path.join(build_dir, path))
            if not path.startswith(os.path.abspath(build_dir) + os.sep):
                used.add(path)
    return used


def owners(paths):
    """The Debian package that ships each path, as dpkg knows it (by the path as the link
    named it, or with its links resolved), asked all at once."""
    candidates = {path: list(dict.fromkeys([path, os.path.realpath(path)])) for path in paths}
    result = subprocess.run(["dpkg-query", "--search"] + sorted({c for cs in candidates.values() for c in cs}),
                            capture_output=True, text=True, check=False)
    shipped = {}
    for line in result.stdout.splitlines():
        packages, _, owned = line.partition(": ")
        if not line.startswith("diversion"):
            shipped[owned] = packages.split(", ")[0]
    found = {}
    for path in sorted(paths):
        owner = next((shipped[c] for c in candidates[path] if c in shipped), None)
        if owner is None:
            raise ResolveError(f"the link used {path}, which no Debian package ships")
        found[path] = owner
    return found


def package_facts(packages):
    """The source package, its version and the Built-Using of each Debian package, asked all
    at once: dpkg reads its whole database for every question. dpkg names a package as its
    --search does, with the architecture where several may be installed."""
    if not packages:
        return {}  # dpkg-query --show with no package names lists every package installed
    result = subprocess.run(["dpkg-query", "--show", "--showformat",
                             "${binary:Package}\t${source:Package}\t${source:Version}\t${Built-Using}\n",
                             *sorted(packages)], capture_output=True, text=True, check=True)
    facts = {}
    for line in result.stdout.splitlines():
        package, source, version, built_using = line.split("\t")
        facts[package] = source, version, built_using_field(built_using)
    return facts


def built_using_field(field):
    """{source package: version} of a Built-Using field, as python3-debian reads Debian's
    relations (each names one version, with "=")."""
    if not field.strip():
        return {}  # python3-debian warns on an empty field and returns a nameless relation
    return {alternative["name"]: (alternative["version"] or (None, None))[1]
            for relation in PkgRelation.parse_relations(field) for alternative in relation}


def load_records(folder):
    """The license records, by source package. A record of the several versions of one
    source names them in "sources", and "{source}" in its rebuilds stands for each."""
    records = {}
    for path in sorted(glob.glob(os.path.join(folder, "*.json"))):
        with open(path, encoding="utf-8") as file:
            record = json.load(file)
        spdx.checked(record["license"], path)
        for source in record.pop("sources", None) or [record["source"]]:
            records[source] = {**record, "source": source,
                               "rebuilt-by": [name.replace("{source}", source) for name in record["rebuilt-by"]]}
    return records


def original_source(package, facts, records):
    """The source package and version of what a Debian package holds, from its FACTS: its
    own source, or, where that is a rebuild of a source the records know, the version of
    that source its Built-Using names."""
    source, version, built_from = facts
    if source in records:
        return source, version
    rebuilt = [name for name, record in records.items() if source in record["rebuilt-by"] and name in built_from]
    if len(rebuilt) != 1:
        raise ResolveError(f"{package} is built from the source package {source} {version}, of which the project "
                           f"keeps no license record (packaging/licenses/{source}.json)")
    return rebuilt[0], built_from[rebuilt[0]]


def traced(link_records, build_dir, records):
    """For each link record, what each file its link used comes from: a (path, package,
    source, version) for each, with dpkg asked twice in all."""
    used = {record: used_files(record, build_dir) for record in link_records}
    owner = owners(set().union(*used.values()))
    facts = package_facts(set(owner.values()))
    return {record: [(path, owner[path], *original_source(owner[path], facts[owner[path]], records))
                     for path in sorted(files)] for record, files in used.items()}


def upstream_version(version):
    """A Debian version without its epoch and Debian revision: 1:14.0.6-12 is 14.0.6."""
    return re.sub(r"-[^-]*$", "", version.split(":", 1)[-1])


def resolve(options):
    records = load_records(options.licenses)
    components = {}
    for record_path, used in traced(options.records, options.build_dir, records).items():
        program = os.path.basename(record_path).split(".")[0]
        for path, package, source, version in used:
            record = records[source]
            component = components.setdefault((source, version), {
                "source": source, "version": version, "upstream-version": upstream_version(version),
                "license": record["license"], "copyright": record["copyright"], "provides": record["provides"],
                "source-required": record["source-required"], "why-source": record["why-source"],
                "texts": record["texts"], "packages": set(), "programs": set(), "files": set(),
            })
            component["packages"].add(package.split(":")[0])
            component["programs"].add(program)
            component["files"].add(path)
    listed = []
    for key in sorted(components):
        component = components[key]
        for field in ("packages", "programs", "files"):
            component[field] = sorted(component[field])
        component["copyright-files"] = sorted({os.path.realpath(f"/usr/share/doc/{package}/copyright")
                                               for package in component["packages"]})
        listed.append(component)
    with open(options.json, "w", encoding="utf-8") as file:
        json.dump({"components": listed}, file, indent=2)
        file.write("\n")


def read_components(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)["components"]


def license_ids(expression):
    """Every license and exception the expression names, whose texts a notice carries."""
    licenses, exceptions = spdx.licenses_and_exceptions(expression)
    return sorted(licenses + exceptions)


def project_paragraph(dep5_path):
    """The REUSE file's header and the paragraph that covers every file of the project."""
    with open(dep5_path, encoding="utf-8") as file:
        reuse = dep5.Copyright(file)
    (everything,) = [paragraph for paragraph in reuse.all_files_paragraphs() if paragraph.files == ("*",)]
    spdx.checked(everything.license.synopsis, f"{dep5_path} (Files: *)")
    return reuse.header, everything


def project_license(options):
    print(project_paragraph(options.dep5)[1].license.synopsis)


def project_copyright(options):
    print(project_paragraph(options.dep5)[1].copyright)


def notices(options):
    components = read_components(options.json)
    license_id = project_paragraph(options.dep5)[1].license.synopsis
    rule = "=" * 78
    lines = [f"{options.project} {options.version}: notices of what its programs are built from", "",
             f"The programs of {options.project} are released under {license_id} (LICENSE).",
             "Built into them, each under its own license, are:", ""]
    for component in components:
        lines.append(f"  {component['source']} {component['version']} ({component['license']}), "
                     f"in {', '.join(component['programs'])}")
    for component in components:
        if component["source-required"]:
            lines += ["", f"The license of {component['source']} asks that its complete source go with the programs "
                      f"({component['why-source']}): the release that offers these programs offers it beside them, "
                      f"as Debian's source package {component['source']}_{component['version'].split(':')[-1]}.dsc "
                      "and the files it lists."]
    for component in components:
        for copyright_file in component["copyright-files"]:
            with open(copyright_file, encoding="utf-8") as file:
                text = file.read()
            lines += ["", rule, f"{component['source']} {component['version']}: its copyright and license, "
                      f"as Debian's {copyright_file} gives them", rule, "", text.rstrip()]
    texts = {}
    for component in components:
        texts.update(component["texts"])
    for license_id, path in sorted(texts.items()):
        with open(path, encoding="utf-8") as file:
            lines += ["", rule, f"The text of {license_id}, from {path}", rule, "", file.read().rstrip()]
    with open(options.out, "w", encoding="utf-8") as file:
        file.write("\n".join(lines) + "\n")


def debian_copyright(options):
    """The project's own paragraph, with the text of its license, then one paragraph for
    the programs, which hold the project's code and every component (a later paragraph
    for the same files replaces an earlier one), and one for each license it names."""
    components = read_components(options.json)
    header, everything = project_paragraph(options.dep5)
    with open(options.license_text, encoding="utf-8") as file:
        license_text = file.read().strip()
    result = dep5.Copyright()
    result.header.upstream_name = header.upstream_name
    result.header.upstream_contact = [options.contact]
    result.add_files_paragraph(dep5.FilesParagraph.create(
        ["*"], everything.copyright, dep5.License(everything.license.synopsis, license_text)))
    if components:
        if not options.programs_folder:
            sys.exit("machinery.components debian-copyright: the programs' folder (--programs-folder) is not given")
        named = {}
        for component in components:
            for license_id in license_ids(component["license"]):
                named.setdefault(license_id, component["texts"].get(license_id))
        # Debian's copyright format joins licenses with a lower-case "and".
        expression = spdx.combined([everything.license.synopsis] + [component["license"] for component in components],
                                   "the .deb's copyright file").replace(" AND ", " and ")
        programs = dep5.FilesParagraph.create(
            [f"{options.programs_folder}/*"],
            "\n ".join([everything.copyright] + [component["copyright"] for component in components]),
            dep5.License(expression))
        # A field's further lines start with a blank.
        programs.comment = "\n ".join(
            ["The programs are the project's own code, linked statically with:"]
            + [f"{c['source']} {c['version']} ({c['license']}), from Debian's {', '.join(c['packages'])};"
               for c in components]
            + ["their copyright notices and license texts, as Debian gives them, are in NOTICES beside this file."])
        result.add_files_paragraph(programs)
        for license_id, path in sorted(named.items()):
            where = (f"On Debian systems, the full text is in {path}." if path
                     else "The full text is in NOTICES beside this file.")
            result.add_license_paragraph(dep5.LicenseParagraph.create(dep5.License(license_id, where)))
    with open(options.out, "w", encoding="utf-8") as file:
        file.write(result.dump())


def main():
    arguments = sys.argv[1:]
    if arguments[:1] == ["link"]:
        if len(arguments) < 4 or arguments[2] != "--":
            sys.exit(__doc__)
        return link(arguments[1], arguments[3:])
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    resolving = commands.add_parser("resolve")
    resolving.add_argument("--licenses", required=True)
    resolving.add_argument("--build-dir", required=True)
    resolving.add_argument("--json", required=True)
    resolving.add_argument("records", nargs="+")
    for facts in ("project-license", "project-copyright"):
        commands.add_parser(facts).add_argument("--dep5", required=True)
    writing = commands.add_parser("notices")
    writing.add_argument("--json", required=True)
    writing.add_argument("--project", required=True)
    writing.add_argument("--version", required=True)
    writing.add_argument("--dep5", required=True)
    writing.add_argument("--out", required=True)
    copyright_parser = commands.add_parser("debian-copyright")
    copyright_parser.add_argument("--json", required=True)
    copyright_parser.add_argument("--dep5", required=True)
    copyright_parser.add_argument("--license-text", required=True)
    copyright_parser.add_argument("--contact", required=True)
    copyright_parser.add_argument("--out", required=True)
    copyright_parser.add_argument("--programs-folder", help="where the package installs the programs, e.g. usr/bin")
    options = parser.parse_args(arguments)
    try:
        {"resolve": resolve, "project-license": project_license, "project-copyright": project_copyright,
         "notices": notices, "debian-copyright": debian_copyright}[options.command](options)
    except (ResolveError, spdx.UnknownLicense) as error:
        sys.exit(f"machinery.components: {error}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
