"""What packaging/oci/check reads of the release's container image:

    python3 -m machinery.check_image layout LAYOUT DIST
        LAYOUT is the image copied by skopeo into an OCI layout. Each image of its index
        must hold, byte for byte, the programs of one of the release's Linux archives in
        DIST (whose bill of materials it carries), LICENSE and NOTICES, and no shell, no
        link and no other executable; its
        user is a number other than root's; its source annotation names a file of the
        release. Each image's programs are written beside LAYOUT, in programs/<archive>/,
        for the cases, and its platform is added to the file platforms there.
    python3 -m machinery.check_image asking
        prints the program whose case table has a prompt: the image's own command.
"""

import glob
import gzip
import io
import json
import os
import sys
import tarfile

from machinery import harness


def layout_problems(layout, dist):
    def blob(digest):
        with open(os.path.join(layout, "blobs", *digest.split(":")), "rb") as file:
            return file.read()

    with open(os.path.join(layout, "index.json"), "rb") as file:
        (top,) = json.load(file)["manifests"]
    index = json.loads(blob(top["digest"]))
    archives = sorted(glob.glob(os.path.join(dist, "*-linux-*.tar.gz")))
    problems, seen = [], set()
    for entry in index["manifests"]:
        platform = "/".join(filter(None, (entry["platform"]["os"], entry["platform"]["architecture"],
                                          entry["platform"].get("variant"))))
        manifest = json.loads(blob(entry["digest"]))
        config = json.loads(blob(manifest["config"]["digest"]))
        if ((config["architecture"], config.get("variant"))
                != (entry["platform"]["architecture"], entry["platform"].get("variant"))):
            problems.append(f"{platform}: the index and the image's config name other platforms")
        user = config["config"]["User"]
        if not user.split(":")[0].isdigit() or user.startswith("0"):
            problems.append(f"{platform}: the user is {user!r}, not a number other than root's")
        (layer,) = manifest["layers"]
        with tarfile.open(fileobj=io.BytesIO(gzip.decompress(blob(layer["digest"])))) as tar:
            members = tar.getmembers()
            files = {member.name: tar.extractfile(member).read() for member in members if member.isfile()}
        # The image's programs are those its PATH finds; an archive's, its executable files.
        path = [entry.split("=", 1)[1] for entry in config["config"].get("Env", []) if entry.startswith("PATH=")]
        path_folders = [folder.strip("/") for folder in ":".join(path).split(":") if folder]
        boms = [name for name in files if name.endswith(".tar.gz.cdx.json")]
        if len(boms) != 1:
            problems.append(f"{platform}: {len(boms)} bills of materials, not one")
            continue
        archive = os.path.join(dist, os.path.basename(boms[0])[:-len(".cdx.json")])
        seen.add(archive)
        with tarfile.open(archive) as tar:
            programs = {os.path.basename(m.name): tar.extractfile(m).read() for m in tar.getmembers()
                        if m.isfile() and m.mode & 0o111}
        in_image = {os.path.basename(name): data for name, data in files.items()
                    if os.path.dirname(name) in path_folders}
        if in_image != programs:
            problems.append(f"{platform}: its programs are not those of {os.path.basename(archive)}")
        for name in ("LICENSE", "NOTICES"):
            if not any(path.endswith(f"/{name}") for path in files):
                problems.append(f"{platform}: no {name}")
        if any(os.path.basename(member.name) in ("sh", "bash", "busybox") for member in members):
            problems.append(f"{platform}: it holds a shell")
        # Nothing runs in it but its programs: no link, by any name, and no other executable.
        for member in members:
            if member.issym() or member.islnk():
                problems.append(f"{platform}: it holds a link, {member.name} -> {member.linkname}")
        others = sorted(member.name for member in members
                        if member.isfile() and member.mode & 0o111 and os.path.dirname(member.name) not in path_folders)
        if others:
            problems.append(f"{platform}: it holds executables other than its programs: {', '.join(others)}")
        # The programs, for the cases, in a folder named after their archive.
        folder = os.path.join(os.path.dirname(layout), "programs", os.path.basename(archive))
        os.makedirs(folder)
        for name, data in in_image.items():
            with open(os.path.join(folder, name), "wb") as file:
                file.write(data)
            os.chmod(os.path.join(folder, name), 0o755)
        print(f"{platform}: {', '.join(sorted(in_image))}, from {os.path.basename(archive)}")
        with open(os.path.join(os.path.dirname(layout), "platforms"), "a", encoding="utf-8") as file:
            file.write(platform + "\n")
    # Where the source is published: a file of the release, at the address it is published at.
    source = index.get("annotations", {}).get("org.opencontainers.image.source", "")
    if not os.path.isfile(os.path.join(dist, source.rsplit("/", 1)[-1])):
        problems.append(f"the image's source, {source!r}, names no file of the release")
    if not index["manifests"] or not archives:
        problems.append(f"{len(index['manifests'])} images, and {len(archives)} Linux archives in {dist}: "
                        "nothing to check")
    if seen != set(archives):
        problems.append("no image for " + ", ".join(os.path.basename(a) for a in sorted(set(archives) - seen)))
    return problems, len(index["manifests"])


def main():
    if sys.argv[1:2] == ["layout"] and len(sys.argv) == 4:
        problems, images = layout_problems(*sys.argv[2:])
        for problem in problems:
            print(f"FAIL: {problem}")
        if problems:
            return 1
        print(f"ok: {images} images, each with the programs of one Linux archive")
        return 0
    if sys.argv[1:] == ["asking"]:
        asking = [harness.load_table(path)["program"] for path in harness.project_tables()
                  if "prompt" in harness.load_table(path)]
        if len(asking) != 1:
            sys.exit(f"FAIL: the programs that ask are {asking}, not one")
        print(asking[0])
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main())
