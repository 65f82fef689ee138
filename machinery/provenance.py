"""The release's provenance, as in-toto records it: each builder's signed statement of
what they built from and what they made, and the owner's layout, which says that two
builders must have made the same files from the same source for a download to pass.

    python3 -m machinery.provenance link --key BUILDER.pem --source SOURCE.tar.gz DIST
        this builder's link of the step "build", signed with their private key (RSA, PEM),
        written into DIST as build.<key ID>.link: its materials are the files of the
        source package, as they lie in it; its products every file of DIST, its sums and
        provenance aside;
    python3 -m machinery.provenance layout --key OWNER.pem --builders KEY.pub... --source NAME
                                           --valid-days DAYS DIST
        the layout, root.layout, signed with the owner's private key, which names the
        builders' public keys and needs links of THRESHOLD of them that agree, and
        root.layout.pub, the owner's public key that verifies it; it expires DAYS from
        now. Its one inspection unpacks the source package NAME where the user verifies:
        every file unpacked must be a material of the build, every other file there a
        product of it (or the layout, its key, the links or the release's sums);
    python3 -m machinery.provenance add-links DIST LINK...
        each link into DIST, once it is the step "build", signed by a builder the layout
        names, and records the same materials and products as the links there already.

Keys are RSA in PEM, as openssl writes them, which both Debian 12's in-toto and Debian
13's in-toto-golang read (neither reads GPG keys). This runs with the Python that has
Debian's in-toto package; the names of the records alone need none.
"""

import argparse
import datetime
import fnmatch
import json
import os
import shutil
import subprocess
import sys
import tarfile
import tempfile

STEP = "build"
# How many builders' links must agree: more than one is the point of it.
THRESHOLD = 2
LAYOUT = "root.layout"
LAYOUT_KEY = LAYOUT + ".pub"
LINKS = STEP + ".*.link"
# The release's list of sums and its signature, made after the links, of them too.
SUMS = ("SHA256SUMS", "SHA256SUMS.asc")


class ProvenanceError(Exception):
    pass


def is_record(name):
    """Whether the file of a release is one of its provenance records or its sums, which
    are made of its products, not among them."""
    return name in (LAYOUT, LAYOUT_KEY, *SUMS) or fnmatch.fnmatch(name, LINKS)


def products(dist):
    names = sorted(os.path.relpath(os.path.join(folder, name), dist)
                   for folder, _, files in os.walk(dist) for name in files)
    return [name for name in names if not is_record(name)]


def source_folder(source):
    """The one folder at the top of the source package, which every file of it lies in."""
    with tarfile.open(source) as archive:
        tops = {member.name.split("/")[0] for member in archive.getmembers()}
    if len(tops) != 1:
        raise ProvenanceError(f"{source} holds {len(tops)} things at its top, not one folder")
    return tops.pop()


def make_link(key_path, source, dist):
    from in_toto.models.link import FILENAME_FORMAT, Link
    from in_toto.models.metadata import Metablock
    from in_toto.runlib import record_artifacts_as_dict
    from securesystemslib.interface import import_rsa_privatekey_from_file

    key = import_rsa_privatekey_from_file(key_path)
    with tempfile.TemporaryDirectory() as scratch:
        # Unpacked as a user unpacks it, so that the paths are those the inspection finds.
        subprocess.run(["tar", "--extract", "--gzip", "--file", os.path.abspath(source)], cwd=scratch, check=True)
        materials = record_artifacts_as_dict([source_folder(source)], base_path=scratch)
    made = record_artifacts_as_dict(products(dist), base_path=dist)
    if not materials or not made:
        raise ProvenanceError(f"{len(materials)} materials and {len(made)} products: a link records some of each")
    link = Metablock(signed=Link(name=STEP, materials=materials, products=made, command=[]))
    signature = link.sign(key)
    name = FILENAME_FORMAT.format(step_name=STEP, keyid=signature["keyid"])
    link.dump(os.path.join(dist, name))
    return f"{name}: {len(materials)} files of {os.path.basename(source)} built into {len(made)} files of {dist}"


def public_key(path):
    """The public key as a layout names it: in-toto-golang drops an empty private part
    before it checks the layout's signature, so a layout signed with one verifies only
    with Python's in-toto."""
    from securesystemslib.interface import import_rsa_publickey_from_file

    key = import_rsa_publickey_from_file(path)
    key["keyval"].pop("private", None)
    return key


def make_layout(key_path, builders, source, valid_days, dist):
    from in_toto.models.layout import Inspection, Layout, Step
    from in_toto.models.metadata import Metablock
    from securesystemslib.interface import import_rsa_privatekey_from_file

    if len(builders) < THRESHOLD:
        raise ProvenanceError(f"The layout needs links of {THRESHOLD} builders, and names {len(builders)} builders' "
                              "keys (--builders)")
    owner = import_rsa_privatekey_from_file(key_path)
    folder = source_folder(os.path.join(dist, source))
    layout = Layout()
    keys = [layout.add_functionary_key(public_key(path)) for path in builders]
    expires = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(days=valid_days)
    layout.expires = expires.strftime("%Y-%m-%dT%H:%M:%SZ")
    # What the builders built from is judged by the inspection, which holds the source
    # package the user has to their materials; what they made, by what the user has.
    layout.steps = [Step(name=STEP, threshold=THRESHOLD, pubkeys=[key["keyid"] for key in keys],
                         expected_materials=[["ALLOW", "*"]], expected_products=[["ALLOW", "*"]])]
    layout.inspect = [Inspection(
        name="unpack-source", run=["tar", "--extract", "--gzip", "--file", source],
        expected_materials=[["ALLOW", "*"]],
        expected_products=[
            ["MATCH", f"{folder}/*", "WITH", "MATERIALS", "FROM", STEP],
            ["DISALLOW", f"{folder}/*"],
            ["MATCH", "*", "WITH", "PRODUCTS", "FROM", STEP],
            *[["ALLOW", name] for name in (LAYOUT, LAYOUT_KEY, LINKS, *SUMS)],
            ["DISALLOW", "*"]])]
    signed = Metablock(signed=layout)
    signed.sign(owner)
    signed.dump(os.path.join(dist, LAYOUT))
    with open(os.path.join(dist, LAYOUT_KEY), "w", encoding="utf-8") as file:
        file.write(owner["keyval"]["public"].strip() + "\n")
    return (f"{LAYOUT}: links of {THRESHOLD} of {len(keys)} builders must agree, the source {source} unpacked must "
            f"be their materials; it expires on {expires:%Y-%m-%d}")


def add_links(dist, links):
    from in_toto.exceptions import SignatureVerificationError
    from in_toto.models.metadata import Metablock

    if not os.path.exists(os.path.join(dist, LAYOUT)):
        raise ProvenanceError(f"{dist} holds no {LAYOUT} to hold the links to: make it with RELEASE_LAYOUT_KEY")
    layout = Metablock.load(os.path.join(dist, LAYOUT))
    keys = layout.signed.keys
    present = [os.path.join(dist, name) for name in os.listdir(dist) if fnmatch.fnmatch(name, LINKS)]
    if not present:
        raise ProvenanceError(f"{dist} holds no link of its own to hold others to")
    with open(present[0], encoding="utf-8") as file:
        ours = json.load(file)["signed"]
    added = []
    for path in links:
        link = Metablock.load(path)
        name = os.path.basename(path)
        keyid = link.signatures[0]["keyid"] if link.signatures else None
        if link.signed.name != STEP or keyid not in keys:
            raise ProvenanceError(f"{path} is no link of the step {STEP} signed by a builder that {LAYOUT} names")
        try:
            link.verify_signature(keys[keyid])
        except SignatureVerificationError as error:
            raise ProvenanceError(f"{path} is not signed by the builder it names: {error}") from error
        if (link.signed.materials, link.signed.products) != (ours["materials"], ours["products"]):
            raise ProvenanceError(f"{path} records other materials or products than {present[0]}: the builds differ")
        shutil.copy(path, os.path.join(dist, name))
        added.append(name)
    return f"{len(added)} links added to {dist}: {', '.join(added)}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    commands = parser.add_subparsers(dest="command", required=True)
    link = commands.add_parser("link")
    link.add_argument("--key", required=True)
    link.add_argument("--source", required=True)
    link.add_argument("dist")
    layout = commands.add_parser("layout")
    layout.add_argument("--key", required=True)
    layout.add_argument("--builders", nargs="+", required=True)
    layout.add_argument("--source", required=True)
    layout.add_argument("--valid-days", type=int, required=True)
    layout.add_argument("dist")
    links = commands.add_parser("add-links")
    links.add_argument("dist")
    links.add_argument("links", nargs="+")
    options = parser.parse_args()
    try:
        if options.command == "link":
            print(make_link(options.key, options.source, options.dist))
        elif options.command == "layout":
            print(make_layout(options.key, options.builders, options.source, options.valid_days, options.dist))
        else:
            print(add_links(options.dist, options.links))
    except ProvenanceError as error:
        print(f"FAIL: {error}")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
