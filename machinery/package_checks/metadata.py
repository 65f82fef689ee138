"""What a package says of itself:

  links --home-page URL [--update-url URL]
        the package links to the project's home page URL where its kind has a field for
        it: the .deb's Homepage, the .rpm's URL, the MSI's About and Help links in the
        list of installed programs, whose update link is the --update-url given (none
        where none is); and the MSI offers no Modify there (ARPNOMODIFY), having nothing
        to modify;
  changelog
        the .deb's changelog (changelog.gz in its documents' folder), read with Debian's
        python3-debian, names the package and its Version in its newest entry; lintian
        does not compare them, and rpmlint does for the .rpm.
"""

import gzip
import posixpath

from debian.changelog import Changelog  # Debian's python3-debian

from machinery.package_checks import CheckFailed
from machinery.package_contents import kind_of, msi_properties, package_files, run


def check_links(path, options):
    if not options.home_page:
        raise CheckFailed("no --home-page to hold the package's links to")
    kind = kind_of(path)
    if kind == ".deb":
        found = {"Homepage": run(["dpkg-deb", "--field", path, "Homepage"]).stdout.decode().strip()}
        expected = {"Homepage": options.home_page}
    elif kind == ".rpm":
        found = {"URL": run(["rpm", "--query", "--package", "--queryformat", "%{URL}", path]).stdout.decode()}
        expected = {"URL": options.home_page}
    elif kind == ".msi":
        properties = msi_properties(path)
        expected = {"ARPURLINFOABOUT": options.home_page, "ARPHELPLINK": options.home_page, "ARPNOMODIFY": "1",
                    "ARPURLUPDATEINFO": options.update_url or None}
        found = {name: properties.get(name) for name in expected}
    else:
        raise CheckFailed(f"{path}: a {kind} has no field for a home page")
    problems = [f"its {name} is {found[name]!r}, not {value!r}" for name, value in expected.items()
                if found[name] != value]
    if problems:
        raise CheckFailed(f"{path}:\n  " + "\n  ".join(problems))
    return f"{path} links to {options.home_page} ({', '.join(expected)})"


def check_changelog(path, options):
    files = package_files(path)
    fields = {name: run(["dpkg-deb", "--field", path, name]).stdout.decode().strip() for name in ("Package", "Version")}
    logs = [name for name in files if posixpath.basename(name) == "changelog.gz"]
    if len(logs) != 1:
        raise CheckFailed(f"{path} holds {len(logs)} changelog.gz files, not one")
    newest = Changelog(gzip.decompress(files[logs[0]]()).decode(), max_blocks=1)
    if (newest.package, str(newest.version)) != (fields["Package"], fields["Version"]):
        raise CheckFailed(f"the newest entry of {logs[0]} in {path} is for {newest.package} {newest.version}, "
                          f"not the package's {fields['Package']} {fields['Version']}")
    return f"the changelog of {path} begins with {newest.package} {newest.version}"
