"""Writes the release's container image: an OCI image layout in one tar (the oci-archive
of skopeo and podman), with an image index of one image per Linux processor, each from
scratch, in the OCI image format.

    python3 -m machinery.make_image --out FILE --tag TAG --title NAME --created EPOCH --revision SHA --source URL
                  --project-license SPDX --command PROGRAM --bindir DIR --docdir DIR
                  (--image ARCHIVE COMPONENTS PLATFORM)...

Each ARCHIVE is a release's Linux .tar.gz, its bill of materials beside it
(ARCHIVE.cdx.json), COMPONENTS what its programs are built from (machinery/components.py's
JSON), and PLATFORM the OCI platform it is for (os/architecture[/variant], as its preset
declares it). The archive holds the install tree, with the programs in DIR of --bindir and
the documents in that of --docdir (the build's CMAKE_INSTALL_BINDIR and _DOCDIR). Its
image has one layer: the programs in /usr/DIR, and LICENSE, NOTICES and the bill of
materials in /usr/DIR of the documents, as a distribution installs them; PATH names the
programs' folder, the command is PROGRAM, the user is nobody's number, and there is no
shell. Every time in it is EPOCH (the release's), and
every tar and gzip is written the same way each time, so the same inputs give the same
bytes and digests.

Debian has image builders, but neither fits: umoci builds one image per reference and
writes no platform into the index, which a multi-platform image needs; buildah builds
through its container storage, whose layers it compresses anew, so the bytes, and the
digests users pin, would follow its version and not the commit alone. The OCI layout is
a few JSON documents and tars, written here with the standard library, and skopeo, which
reads and checks it (packaging/oci/check), is the judge of the result.
"""

import argparse
import datetime
import gzip
import hashlib
import io
import json
import os
import posixpath
import tarfile

from machinery import spdx

# The user the programs run as: nobody's, by number, since the image has no passwd file.
USER = "65534:65534"
# The image is a system of its own, whose files are installed as a distribution's are.
PREFIX = "usr"


def deterministic_tar(entries, epoch):
    """A tar of (name, mode, bytes or None for a folder), sorted, owned by root, at EPOCH."""
    buffer = io.BytesIO()
    with tarfile.open(fileobj=buffer, mode="w", format=tarfile.PAX_FORMAT) as archive:
        for name, mode, data in sorted(entries):
            info = tarfile.TarInfo(name)
            info.mtime, info.mode, info.uid, info.gid, info.uname, info.gname = epoch, mode, 0, 0, "", ""
            if data is None:
                info.type = tarfile.DIRTYPE
                archive.addfile(info)
            else:
                info.size = len(data)
                archive.addfile(info, io.BytesIO(data))
    return buffer.getvalue()


class Layout:
    """The blobs of an OCI image layout, each stored once by its SHA-256."""

    def __init__(self):
        self.blobs = {}

    def add(self, media_type, data, **extra):
        digest = "sha256:" + hashlib.sha256(data).hexdigest()
        self.blobs[digest] = data
        return {"mediaType": media_type, "digest": digest, "size": len(data), **extra}

    def add_json(self, media_type, value, **extra):
        return self.add(media_type, json.dumps(value, indent=2, sort_keys=True).encode() + b"\n", **extra)


def licenses(project_license, components):
    return spdx.combined([project_license] + [c["license"] for c in components], "the image's license annotation")


def image(layout, archive_path, components_path, oci_platform, options, created):
    name = os.path.basename(archive_path)
    system, architecture, variant = (oci_platform.split("/") + [None])[:3]
    bindir, docdir = posixpath.join(PREFIX, options.bindir), posixpath.join(PREFIX, options.docdir)
    with open(components_path, encoding="utf-8") as file:
        components = json.load(file)["components"]
    entries, programs = {}, []
    with tarfile.open(archive_path) as archive:
        for member in archive.getmembers():
            inside = member.name.split("/", 1)[1] if "/" in member.name else ""
            folder, base = posixpath.dirname(inside), posixpath.basename(inside)
            if member.isfile() and folder == options.bindir:
                programs.append(base)
                entries[f"{bindir}/{base}"] = (0o755, archive.extractfile(member).read())
            elif member.isfile() and folder == options.docdir and base in ("LICENSE", "NOTICES"):
                entries[f"{docdir}/{base}"] = (0o644, archive.extractfile(member).read())
    if not programs or len(entries) != len(programs) + 2:
        raise SystemExit(f"machinery.make_image: {name} lacks programs in {options.bindir}/, "
                         f"or LICENSE or NOTICES in {options.docdir}/")
    with open(f"{archive_path}.cdx.json", "rb") as file:
        entries[f"{docdir}/{name}.cdx.json"] = (0o644, file.read())
    folders = set()
    for path in entries:
        parent = posixpath.dirname(path)
        while parent:
            folders.add(parent)
            parent = posixpath.dirname(parent)
    tar_entries = [(path, mode, data) for path, (mode, data) in entries.items()]
    tar_entries += [(folder, 0o755, None) for folder in folders if folder]
    layer_tar = deterministic_tar(tar_entries, options.created)
    compressed = gzip.compress(layer_tar, compresslevel=9, mtime=0)
    layer = layout.add("application/vnd.oci.image.layer.v1.tar+gzip", compressed)

    platform = {"architecture": architecture, "os": system, **({"variant": variant} if variant else {})}
    config = layout.add_json("application/vnd.oci.image.config.v1+json", {
        **platform,
        "created": created,
        "config": {"Env": [f"PATH=/{bindir}"], "Cmd": [options.command],
                   "User": USER, "WorkingDir": "/"},
        "rootfs": {"type": "layers", "diff_ids": ["sha256:" + hashlib.sha256(layer_tar).hexdigest()]},
        "history": [{"created": created, "created_by": f"machinery/make_image.py from {name}"}],
    })
    annotations = annotations_of(options, created, licenses(options.project_license, components))
    manifest = layout.add_json("application/vnd.oci.image.manifest.v1+json", {
        "schemaVersion": 2, "mediaType": "application/vnd.oci.image.manifest.v1+json",
        "config": config, "layers": [layer], "annotations": annotations,
    }, platform=platform)
    return manifest, components


def annotations_of(options, created, license_expression):
    return {
        "org.opencontainers.image.created": created,
        "org.opencontainers.image.version": options.tag,
        "org.opencontainers.image.revision": options.revision,
        "org.opencontainers.image.source": options.source,
        "org.opencontainers.image.licenses": license_expression,
        "org.opencontainers.image.title": options.title,
    }


def main():
    # @FILE reads arguments from FILE, one a line, as the release keeps them.
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0], fromfile_prefix_chars="@")
    parser.add_argument("--out", required=True)
    parser.add_argument("--tag", required=True, help="the release's version")
    parser.add_argument("--title", required=True, help="the project's name")
    parser.add_argument("--created", required=True, type=int, help="the release's time, in seconds since 1970")
    parser.add_argument("--revision", required=True, help="the commit")
    parser.add_argument("--source", required=True, help="where the source is")
    parser.add_argument("--project-license", required=True)
    parser.add_argument("--command", required=True, help="the program the image runs by default")
    parser.add_argument("--bindir", required=True, help="the programs' folder in the archives")
    parser.add_argument("--docdir", required=True, help="the documents' folder in the archives")
    parser.add_argument("--image", nargs=3, action="append", required=True,
                        metavar=("ARCHIVE", "COMPONENTS", "PLATFORM"))
    options = parser.parse_args()
    created = datetime.datetime.fromtimestamp(options.created, datetime.timezone.utc).strftime("%Y-%m-%dT%H:%M:%SZ")

    layout = Layout()
    manifests, every_component = [], []
    for archive_path, components_path, oci_platform in sorted(options.image):
        manifest, components = image(layout, archive_path, components_path, oci_platform, options, created)
        manifests.append(manifest)
        every_component += [c for c in components if c not in every_component]
    annotations = annotations_of(options, created, licenses(options.project_license, every_component))
    index = layout.add_json("application/vnd.oci.image.index.v1+json", {
        "schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json",
        "manifests": manifests, "annotations": annotations,
    }, annotations={"org.opencontainers.image.ref.name": f"{options.title}:{options.tag}"})
    top = {"schemaVersion": 2, "mediaType": "application/vnd.oci.image.index.v1+json", "manifests": [index]}
    files = [("oci-layout", 0o644, b'{"imageLayoutVersion": "1.0.0"}\n'),
             ("index.json", 0o644, json.dumps(top, indent=2, sort_keys=True).encode() + b"\n"),
             ("blobs", 0o755, None), ("blobs/sha256", 0o755, None)]
    files += [(f"blobs/sha256/{digest.split(':')[1]}", 0o644, data) for digest, data in layout.blobs.items()]
    with open(options.out, "wb") as file:
        file.write(deterministic_tar(files, options.created))
    print(f"{options.out}: {len(manifests)} images, " + ", ".join(
        "/".join(filter(None, (m["platform"]["os"], m["platform"]["architecture"], m["platform"].get("variant"))))
        for m in manifests))
    return 0


if __name__ == "__main__":
    try:
        raise SystemExit(main())
    except spdx.UnknownLicense as error:
        raise SystemExit(f"machinery.make_image: {error}") from None
