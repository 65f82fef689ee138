"""Makes the whole release: runs each platform's workflow preset afresh (configure, build,
every test, packages, the package checks), then gathers the packages those runs made,
each with its checksum file and bill of materials, the source package, the license and
the changelog into build/dist/, with one SHA256SUMS listing every file there. Where the
environment names a GPG key in RELEASE_SIGNING_KEY, SHA256SUMS.asc is its detached,
ASCII-armoured signature of that list.

    python3 -m machinery.release                      every platform
    python3 -m machinery.release --platforms release windows-x64
                                                      only these
    python3 -m machinery.release --no-sources         a trial without the source
                                                      packages that the licenses ask for
    python3 -m machinery.release --unchecked          only to compare its bytes with a
                                                      checked release: each platform
                                                      configured, built and packaged as
                                                      its workflow does, but no test,
                                                      image check or manifest check
    python3 -m machinery.release --release-url https://.../
                                                      for the address the files will be
                                                      published at: also winget's and
                                                      Scoop's manifests, Arch Linux's
                                                      PKGBUILD and packages, the MSIs'
                                                      update link and the image's source
                                                      there
    python3 -m machinery.release --list-packages [OPTIONS]
                                                      prints the Debian packages such a
                                                      release uses, to install up front
    python3 -m machinery.release --repository-url https://... [--repository-other-keys KEY...]
                                                      also the package repositories, for
                                                      that address, in build/repository/
                                                      (a signing key needed), trusting the
                                                      other keys beside it while the key
                                                      changes

Where the environment names this builder's private key (RSA, PEM) in
RELEASE_BUILDER_KEY, the release carries its link, which records the source package's
files and every file it made (machinery/provenance.py); where it also names the owner's
in RELEASE_LAYOUT_KEY, the layout, signed with it, which needs two of the --builders'
public keys to have signed links that agree, valid for --layout-valid-days:

    python3 -m machinery.release --builders BUILDER.pub OTHER.pub [--layout-valid-days DAYS]
                                                      with the layout
    python3 -m machinery.release --add-links [LINK...]
                                                      adds other builders' links to the
                                                      release in build/dist, and the
                                                      layout anew where RELEASE_LAYOUT_KEY
                                                      is set, then lists and signs anew

A signing key that expires within 90 days is refused before anything is built:
signatures made with it, and the repositories that users' systems trust it for, would
soon stop being valid.

The platforms are the configure presets that package (PACKAGE_GENERATORS), each with a
workflow preset of its name that builds in build/<platform>/; what the release needs
installed is read off the presets by cmake/drivers/preset-tools.cmake, and named before
anything is built. What each build knows (its project, version, Python, layout and
platforms) is read from CMake's file API, and what it packaged from the lists CPack
wrote (package-lists/). The release's own tools run with the Python that the first
platform's build chose.
"""

import argparse
import glob
import json
import os
import shutil
import subprocess
import sys
import time

from machinery import PROJECT, sha256
from machinery.provenance import SUMS

BUILD = os.path.join(PROJECT, "build")
DIST = os.path.join(BUILD, "dist")
# The file API's client name, under which each build answers the release's query.
CLIENT = "client-teagate-greetline"
# The documents the release carries beside the packages, which the manifests link to as
# the license and the release notes.
LICENSE, RELEASE_NOTES = "LICENSE", "CHANGELOG.md"
# A signing key must stay valid at least this long.
KEY_HORIZON_DAYS = 90


class ReleaseError(Exception):
    pass


def say(message):
    print(f"-- {message}", flush=True)


def run(command, quiet=False, **keywords):
    """Runs the command, which must succeed; quiet keeps its output unless it fails."""
    if not quiet:
        result = subprocess.run(command, check=False, **keywords)
        if result.returncode != 0:
            raise ReleaseError(f"{' '.join(command)} failed with status {result.returncode}")
        return result
    result = subprocess.run(command, check=False, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                            **keywords)
    if result.returncode != 0:
        raise ReleaseError(f"{' '.join(command)} failed with status {result.returncode}:\n{result.stdout}")
    return result


def preset_tools(**definitions):
    """What cmake/drivers/preset-tools.cmake prints, given those definitions, a line each."""
    command = ["cmake"] + [f"-D{name}={value}" for name, value in definitions.items()]
    command += ["-P", os.path.join(PROJECT, "cmake", "drivers", "preset-tools.cmake")]
    return run(command, quiet=True).stdout.split()


def check_signing_key(key):
    """The key gpg signs with (the newest valid signing key, the primary or a subkey) and
    the primary key itself stay valid for KEY_HORIZON_DAYS."""
    listing = subprocess.run(["gpg", "--batch", "--with-colons", "--fixed-list-mode", "--list-keys", key],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True, check=False)
    if listing.returncode != 0:
        raise ReleaseError(f"gpg has no key '{key}' (RELEASE_SIGNING_KEY)")
    primary, signing = None, None
    for line in listing.stdout.splitlines():
        # gpg's colon listing (doc/DETAILS): type, validity, length, algorithm, key ID,
        # created, expires, ..., capabilities (the 12th field).
        fields = line.split(":")
        if fields[0] not in ("pub", "sub"):
            continue
        record = {"id": fields[4], "created": int(fields[5]), "expires": int(fields[6]) if fields[6] else None}
        if fields[0] == "pub":
            primary = record
        usable = "s" in fields[11] and not set(fields[1]) & set("erd")
        if usable and (signing is None or record["created"] > signing["created"]):
            signing = record
    if signing is None:
        raise ReleaseError(f"RELEASE_SIGNING_KEY '{key}' has no valid key that signs")
    horizon = time.time() + KEY_HORIZON_DAYS * 86400
    for which, record in (("primary", primary), ("signing", signing)):
        if record["expires"] is not None and record["expires"] < horizon:
            date = time.strftime("%Y-%m-%d", time.gmtime(record["expires"]))
            raise ReleaseError(
                f"The {which} key {record['id']} of RELEASE_SIGNING_KEY expires on {date}, within "
                f"{KEY_HORIZON_DAYS} days. Extend it first, for example by two years:\n"
                f"  gpg --quick-set-expire {primary['id']} 2y\n"
                f"  gpg --quick-set-expire {primary['id']} 2y '*'    (its subkeys)\n"
                "then publish the public key again: the repository's keyring package carries it.")


def ask_for_cache(build):
    """Asks the build's next configure for its cache, through CMake's file API."""
    query = os.path.join(build, ".cmake", "api", "v1", "query", CLIENT)
    os.makedirs(query, exist_ok=True)
    open(os.path.join(query, "cache-v2"), "w", encoding="utf-8").close()


def read_cache(build):
    """The build's cache, {name: value}, as the file API's latest reply gives it."""
    reply = os.path.join(build, ".cmake", "api", "v1", "reply")
    indexes = sorted(glob.glob(os.path.join(reply, "index-*.json")))
    if not indexes:
        raise ReleaseError(f"{build} has no reply of CMake's file API: was it configured?")
    with open(indexes[-1], encoding="utf-8") as file:
        answer = json.load(file)["reply"].get(CLIENT, {}).get("cache-v2")
    if not answer or "jsonFile" not in answer:
        raise ReleaseError(f"{build}'s configure did not answer the release's query for its cache")
    with open(os.path.join(reply, answer["jsonFile"]), encoding="utf-8") as file:
        return {entry["name"]: entry["value"] for entry in json.load(file)["entries"]}


def package_list(build, name):
    """The files a CPack package list of the build names, or none where it made none."""
    path = os.path.join(build, "package-lists", f"{name}.txt")
    if not os.path.exists(path):
        return []
    with open(path, encoding="utf-8") as file:
        return file.read().split()


def made_packages(build, pattern="*"):
    """The files of every package list of the build whose name matches the pattern."""
    lists = sorted(glob.glob(os.path.join(build, "package-lists", f"{pattern}.txt")))
    return [os.path.join(build, name) for path in lists
            for name in package_list(build, os.path.basename(path)[:-len(".txt")])]


def make_platform(platform, checked):
    build = os.path.join(BUILD, platform)
    # A package list of an earlier run goes first, so that a package left from it (of
    # another version, say) is never taken for this run's.
    shutil.rmtree(os.path.join(build, "package-lists"), ignore_errors=True)
    ask_for_cache(build)
    if checked:
        say(f"Release of {platform}: cmake --workflow --preset {platform} --fresh")
        run(["cmake", "--workflow", "--preset", platform, "--fresh"], cwd=PROJECT)
    else:
        # The packages as the workflow's tests package.make.<kind> make them, with no test run.
        say(f"Release of {platform}, unchecked: configure, build and cpack")
        run(["cmake", "--preset", platform, "--fresh"], quiet=True, cwd=PROJECT)
        run(["cmake", "--build", "--preset", platform], quiet=True, cwd=PROJECT)
        run(["cpack", "--config", "CPackConfig.cmake", "-B", build], quiet=True, cwd=build)
    return read_cache(build)


class Release:
    def __init__(self, options):
        self.options = options
        self.caches = {}
        self.environment = dict(os.environ)
        self.key = os.environ.get("RELEASE_SIGNING_KEY")
        self.builder_key = os.environ.get("RELEASE_BUILDER_KEY")
        self.layout_key = os.environ.get("RELEASE_LAYOUT_KEY")

    def machinery(self, module, *arguments, **keywords):
        """Runs a module of the project's package with the first platform's Python."""
        python = self.caches[self.options.platforms[0]]["Python3_EXECUTABLE"]
        environment = dict(self.environment, PYTHONPATH=PROJECT)
        return run([python, "-m", f"machinery.{module}", *arguments], env=environment, **keywords)

    def packages(self, every=False):
        """The Debian packages of the tools this release uses that the machine lacks; with
        every, of all of them, installed or not."""
        options = self.options
        known = preset_tools(PRINT="platforms")
        for platform in options.platforms:
            if platform not in known:
                raise ReleaseError(f"No platform '{platform}' in the release; there are: {', '.join(known)}")
        lists = ["image-tools"]
        if options.release_url:
            lists += ["manifest-tools", "arch-tools"]
        if options.repository_url:
            lists.append("repository-tools")
        if self.builder_key or self.layout_key:
            lists.append("provenance-tools")
        assume = {"ASSUME_NOTHING_INSTALLED": "ON"} if every else {}
        packages = preset_tools(PRESETS=";".join(options.platforms), LISTS=";".join(lists), **assume)
        if self.key:
            packages += [package for package in preset_tools(TOOLS="gpg", **assume) if package not in packages]
        return packages

    def needs(self):
        """Every missing tool, named before anything is built."""
        missing = self.packages()
        if missing:
            raise ReleaseError("The platforms asked for need tools this machine lacks. On Debian or Ubuntu:\n"
                               f"  sudo apt-get install {' '.join(missing)}\n"
                               "or choose fewer platforms with --platforms")

    def make(self):
        options = self.options
        if options.repository_url and not self.key:
            raise ReleaseError("--repository-url asks for package repositories, which are signed: name the key in "
                               "RELEASE_SIGNING_KEY")
        self.needs()
        if self.key:
            check_signing_key(self.key)
        self.check_provenance_keys()
        if options.release_url:
            # The MSIs' update link (cmake/package-msi.cmake).
            os.environ["RELEASE_URL"] = options.release_url
        for platform in options.platforms:
            self.caches[platform] = make_platform(platform, options.checked)
        self.first = self.caches[options.platforms[0]]
        self.project, self.version = self.first["CMAKE_PROJECT_NAME"], self.first["CMAKE_PROJECT_VERSION"]
        packages = [package for platform in options.platforms
                    for package in made_packages(os.path.join(BUILD, platform))]
        self.source_package()
        if not self.sources:
            raise ReleaseError("The release has no source package, which the image's source annotation names")
        # The release platform's lists name its source package already.
        packages += [source for source in self.sources if source not in packages]
        self.gather(packages)
        commit = run(["git", "log", "-1", "--format=%ct %H"], quiet=True, cwd=PROJECT).stdout.split()
        self.time = os.environ.get("SOURCE_DATE_EPOCH") or commit[0]
        self.commit = commit[1]
        self.image()
        if options.release_url:
            self.manifests()
            self.arch_package()
        self.licensed_sources()
        self.provenance()
        self.sums()
        if options.repository_url:
            self.repositories()

    def source_package(self):
        """Every release carries the project's source package, which the image's source
        annotation names: only the release platform's workflow makes it, so a release of
        other platforms alone has the first platform's build make it."""
        self.sources = []
        for platform in self.options.platforms:
            self.sources = made_packages(os.path.join(BUILD, platform), "source-*")
            if self.sources:
                return
        build = os.path.join(BUILD, self.options.platforms[0])
        say(f"The source package: cpack --config CPackSourceConfig.cmake in {build}")
        run(["cpack", "--config", "CPackSourceConfig.cmake"], quiet=True, cwd=build)
        self.sources = made_packages(build, "source-*")

    def gather(self, packages):
        shutil.rmtree(DIST, ignore_errors=True)
        os.makedirs(DIST)
        # The license and the changelog, which the manifests link to, beside the packages
        # that carry them.
        for name in (LICENSE, RELEASE_NOTES):
            shutil.copy(os.path.join(PROJECT, name), DIST)
        # Each package with its checksum file and, for a binary package, its bill of materials.
        for package in packages:
            shutil.copy(package, DIST)
            shutil.copy(package + ".sha256", DIST)
            if os.path.exists(package + ".cdx.json"):
                shutil.copy(package + ".cdx.json", DIST)

    def image(self):
        """The container image: one image per Linux platform, made of its .tar.gz, in one
        OCI archive (machinery/make_image.py), then checked as its users meet it, each
        image's programs run as the platform's tests ran them (packaging/oci/check). Its
        source annotation is where the release publishes its source package."""
        arguments, emulators, cache = [], [], None
        for platform in self.options.platforms:
            build = os.path.join(BUILD, platform)
            archives = [name for name in package_list(build, "binary-TGZ") if "-linux-" in name]
            if not archives:
                continue
            platform_cache = self.caches[platform]
            # The OCI platform the preset declares; a native build's is the container engine's own.
            oci_platform = platform_cache.get("OCI_PLATFORM") or run(
                ["podman", "info", "--format", "{{.Version.OsArch}}"], quiet=True).stdout.strip()
            arguments += ["--image", os.path.join(DIST, archives[0]),
                          os.path.join(build, "components", "components.json"), oci_platform]
            if platform_cache.get("CROSS_EMULATOR"):
                emulators.append(f"{archives[0]}={platform_cache['CROSS_EMULATOR']}")
            cache = cache or platform_cache
        if not arguments:
            return
        source_url = self.options.source_url or (self.options.release_url or "") + os.path.basename(self.sources[0])
        image = os.path.join(DIST, f"{self.project}-{self.version}-oci.tar")
        # The image's arguments, and the emulators its check runs each archive's programs
        # through, stay in build/image/, one a line, so that an image can be made and
        # checked again from the same release (machinery/check_machinery.py does).
        arguments = ["--tag", self.version, "--title", self.project, "--created", self.time,
                     "--revision", self.commit, "--source", source_url,
                     "--project-license", cache["PROJECT_LICENSE"],
                     "--command", cache["PROJECT_PROGRAMS_LIST"].split(";")[0],
                     "--bindir", cache["PROJECT_INSTALL_BINDIR"],
                     "--docdir", cache["PROJECT_INSTALL_DOCDIR"]] + arguments
        folder = os.path.join(BUILD, "image")
        os.makedirs(folder, exist_ok=True)
        for name, lines in (("arguments.txt", arguments), ("emulators.txt", emulators)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write("".join(line + "\n" for line in lines) or "\n")
        self.machinery("make_image", "--out", image, "@" + os.path.join(folder, "arguments.txt"))
        if self.options.checked:
            python_folder = os.path.dirname(self.first["Python3_EXECUTABLE"])
            environment = dict(os.environ, PATH=f"{python_folder}:{os.environ['PATH']}")
            run([os.path.join(PROJECT, "packaging", "oci", "check"), image, DIST, *emulators], env=environment)

    def manifests(self):
        """winget's and Scoop's manifests of the Windows packages, for the address the
        release is published at (machinery/make_manifests.py), then checked against the
        release (machinery/check_manifests.py). Each platform names its packages' Windows
        platform in its preset: MSI_ARCHITECTURE as wixl and winget name it,
        ZIP_ARCHITECTURE as Scoop does. The arguments stay in build/manifests/, as the
        image's do."""
        packages = []
        for platform in self.options.platforms:
            for kind in ("MSI", "ZIP"):
                for name in package_list(os.path.join(BUILD, platform), f"binary-{kind}"):
                    packages += [f"--{kind.lower()}", name, self.caches[platform][f"{kind}_ARCHITECTURE"]]
        if not packages:
            say("No Windows package in the release: no winget or Scoop manifest")
            return
        first = self.first
        url = self.options.release_url
        folder = os.path.join(BUILD, "manifests")
        os.makedirs(folder, exist_ok=True)
        made = ["--url", url, "--version", self.version, "--license", first["PROJECT_LICENSE"],
                "--description", first["CMAKE_PROJECT_DESCRIPTION"], "--publisher-id", first["PACKAGE_PUBLISHER_ID"],
                "--license-file", LICENSE, "--release-notes", RELEASE_NOTES]
        checked = ["--url", url, "--publisher-id", first["PACKAGE_PUBLISHER_ID"], "--license", first["PROJECT_LICENSE"]]
        for name, lines in (("arguments.txt", made + packages), ("check-arguments.txt", checked)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write("".join(line + "\n" for line in lines))
        self.machinery("make_manifests", "--release", DIST, "@" + os.path.join(folder, "arguments.txt"))
        if self.options.checked:
            self.machinery("check_manifests", DIST, "@" + os.path.join(folder, "check-arguments.txt"))

    def arch_package(self):
        """Arch Linux's PKGBUILD of the Linux archives, for the address the release is
        published at, its .SRCINFO and its packages (machinery/make_arch.py), then checked
        against the release (machinery/check_arch.py). Each Linux platform names its
        processor as pacman does in PACMAN_ARCHITECTURE, or has no Arch package. The
        arguments stay in build/arch/, as the image's do."""
        archives = []
        for platform in self.options.platforms:
            architecture = self.caches[platform].get("PACMAN_ARCHITECTURE")
            names = [name for name in package_list(os.path.join(BUILD, platform), "binary-TGZ") if "-linux-" in name]
            if architecture and names:
                archives += ["--archive", names[0], architecture]
        if not archives:
            say("No Linux archive for a processor Arch Linux runs on: no PKGBUILD")
            return
        first = self.first
        shared = ["--sources", DIST, "--url", self.options.release_url, "--project", self.project,
                  "--version", self.version, "--license", first["PROJECT_LICENSE"]]
        made = shared + ["--out", DIST, "--description", first["CMAKE_PROJECT_DESCRIPTION"],
                         "--home-page", first["CMAKE_PROJECT_HOMEPAGE_URL"], "--contact", first["PACKAGE_CONTACT"],
                         "--time", self.time] + archives
        checked = shared + ["--docdir", first["PROJECT_INSTALL_DOCDIR"]] + archives
        folder = os.path.join(BUILD, "arch")
        os.makedirs(folder, exist_ok=True)
        for name, lines in (("arguments.txt", made), ("check-arguments.txt", checked)):
            with open(os.path.join(folder, name), "w", encoding="utf-8") as file:
                file.write("".join(line + "\n" for line in lines))
        self.machinery("make_arch", "@" + os.path.join(folder, "arguments.txt"))
        if self.options.checked:
            self.machinery("check_arch", DIST, "@" + os.path.join(folder, "check-arguments.txt"))

    def licensed_sources(self):
        """The source that the licenses of what the programs are built from ask to go with
        them (a license record's source-required, such as glibc's LGPL): Debian's source
        package of each version linked, as apt-get source fetches and verifies it. apt
        reads the machine's own sources, turned into deb-src ones, and keeps its lists in
        the build tree, so that the machine's apt set-up stays as it is."""
        wanted = []
        for platform in self.options.platforms:
            path = os.path.join(BUILD, platform, "components", "components.json")
            if not os.path.exists(path):
                continue
            with open(path, encoding="utf-8") as file:
                for component in json.load(file)["components"]:
                    source = f"{component['source']}={component['version']}"
                    if component["source-required"] and source not in wanted:
                        wanted.append(source)
        if not wanted:
            return
        if not self.options.sources:
            print(f"WARNING: --no-sources: the release lacks the source of {' '.join(wanted)}, which their "
                  "licenses ask to go with the programs. Publish no such release.", flush=True)
            return
        apt = os.path.join(BUILD, "apt")
        shutil.rmtree(apt, ignore_errors=True)
        for folder in ("sources.list.d", "lists/partial", "cache/archives/partial"):
            os.makedirs(os.path.join(apt, folder))
        machine_sources = ["/etc/apt/sources.list"] + sorted(glob.glob("/etc/apt/sources.list.d/*.list")
                                                             + glob.glob("/etc/apt/sources.list.d/*.sources"))
        for path in machine_sources:
            if os.path.exists(path):
                with open(path, encoding="utf-8") as file:
                    lines = [source_line(line) for line in file]
                with open(os.path.join(apt, "sources.list.d", os.path.basename(path)), "w", encoding="utf-8") as file:
                    file.writelines(lines)
        options = ["-o", f"Dir::Etc::SourceList={apt}/none.list", "-o", f"Dir::Etc::SourceParts={apt}/sources.list.d",
                   "-o", f"Dir::State::Lists={apt}/lists", "-o", f"Dir::Cache={apt}/cache",
                   "-o", "Debug::NoLocking=true", "-o", "APT::Sandbox::User=root", "-q"]
        say(f"Source packages that the licenses ask for: {' '.join(wanted)}")
        for command in (["apt-get", *options, "update"], ["apt-get", *options, "source", "--download-only", *wanted]):
            result = subprocess.run(command, cwd=DIST, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                                    check=False)
            if result.returncode != 0:
                raise ReleaseError(f"The release must carry the source of {' '.join(wanted)}, as their licenses ask, "
                                   f"and apt could not fetch it from the Debian archive (is the network there?):\n"
                                   f"{result.stdout}")

    def check_provenance_keys(self):
        for variable, path in (("RELEASE_BUILDER_KEY", self.builder_key), ("RELEASE_LAYOUT_KEY", self.layout_key)):
            if path and not os.path.isfile(path):
                raise ReleaseError(f"{variable} names {path}, which is no file: a private key in PEM")
        if self.layout_key and len(self.options.builders) < 2:
            raise ReleaseError("RELEASE_LAYOUT_KEY asks for a layout, which needs links of two builders: name their "
                               "public keys with --builders")

    def provenance(self, links=()):
        """This builder's link (RELEASE_BUILDER_KEY) of what it made, the other builders'
        links given, and the owner's layout (RELEASE_LAYOUT_KEY)."""
        source = os.path.join(DIST, os.path.basename(self.sources[0]))
        # The layout first: the links added are held to the builders it names.
        if self.layout_key:
            self.machinery("provenance", "layout", "--key", self.layout_key, "--builders", *self.options.builders,
                           "--source", os.path.basename(source), "--valid-days", str(self.options.layout_valid_days),
                           DIST)
        if self.builder_key:
            self.machinery("provenance", "link", "--key", self.builder_key, "--source", source, DIST)
        if links:
            self.machinery("provenance", "add-links", DIST, *links)
        if not self.builder_key and not self.layout_key and not links:
            say("No provenance: RELEASE_BUILDER_KEY and RELEASE_LAYOUT_KEY name no key")
        elif not self.layout_key and not links:
            say("No layout (RELEASE_LAYOUT_KEY): this release's link is for the owner's release to carry")

    def add_links(self, links):
        """Other builders' links added to the release already made, then its list and
        signature made anew."""
        self.check_provenance_keys()
        first = self.options.platforms[0]
        self.caches[first] = read_cache(os.path.join(BUILD, first))
        self.sources = made_packages(os.path.join(BUILD, first), "source-*")
        self.builder_key = None
        self.provenance([os.path.abspath(link) for link in links])
        self.sums()

    def sums(self):
        """One list in the format of sha256sum, which checks it: sha256sum --check SHA256SUMS."""
        listing, signature = SUMS
        # Made anew where links are added: the list and its signature list no list.
        names = sorted(name for name in (os.path.relpath(os.path.join(folder, name), DIST)
                                         for folder, _, files in os.walk(DIST) for name in files)
                       if name not in SUMS)
        with open(os.path.join(DIST, listing), "w", encoding="utf-8") as file:
            file.writelines(f"{sha256(os.path.join(DIST, name))}  {name}\n" for name in names)
        if self.key:
            run(["gpg", "--batch", "--yes", "--local-user", self.key, "--armor", "--detach-sign",
                 "--output", os.path.join(DIST, signature), os.path.join(DIST, listing)])
            say(f"{signature}: signed by {self.key}")
        say(f"The release is in {DIST}: {len(names)} files, listed in SHA256SUMS")

    def repositories(self):
        """The package repositories, for the release's time, so that the same commit gives
        the same indexes (packaging/repository/make-repository). --repository-valid-days is
        how long an APT client trusts the indexes from that time: publish a newer release
        before."""
        environment = dict(os.environ, SOURCE_DATE_EPOCH=self.time, PYTHON=self.first["Python3_EXECUTABLE"])
        run([os.path.join(PROJECT, "packaging", "repository", "make-repository"), DIST,
             os.path.join(BUILD, "repository"), self.options.repository_url, self.key, self.project, self.version,
             self.first["PACKAGE_CONTACT"], str(self.options.repository_valid_days),
             *self.options.repository_other_keys], env=environment)


def source_line(line):
    """A line of an APT source file, naming source packages where it named binary ones:
    one-line "deb ..." entries, and deb822 "Types:" fields."""
    if line.startswith("deb "):
        return "deb-src " + line[len("deb "):]
    if line.startswith("Types:") and "deb" in line.split()[1:]:
        return "Types: deb-src\n"
    return line


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--platforms", nargs="+", help="the platforms to release (default: every one)")
    parser.add_argument("--no-sources", dest="sources", action="store_false",
                        help="leave out the source packages that the licenses ask for (a trial)")
    parser.add_argument("--unchecked", dest="checked", action="store_false",
                        help="configure, build and package only, to compare bytes with a checked release")
    parser.add_argument("--release-url", help="the address the release's files will be published at")
    parser.add_argument("--source-url", help="the source's address, for the image (default: the source package's)")
    parser.add_argument("--repository-url", help="also the package repositories, to serve at this address")
    parser.add_argument("--repository-other-keys", nargs="+", default=[], metavar="KEY",
                        help="keys the repository's users trust beside the signing key, while it changes")
    parser.add_argument("--repository-valid-days", type=int, default=365,
                        help="how long APT trusts the repository's indexes (default: 365)")
    parser.add_argument("--builders", nargs="+", default=[], metavar="KEY.pub",
                        help="the public keys of the builders whose links the layout asks for")
    parser.add_argument("--layout-valid-days", type=int, default=365,
                        help="how long the layout verifies (default: 365)")
    parser.add_argument("--add-links", nargs="*", metavar="LINK",
                        help="add other builders' links (or none) to the release made, and the layout anew where "
                             "RELEASE_LAYOUT_KEY is set, then list and sign it anew")
    parser.add_argument("--list-packages", action="store_true",
                        help="print the Debian packages this release uses, installed here or not, and stop")
    options = parser.parse_args()
    if options.release_url and not options.release_url.endswith("/"):
        options.release_url += "/"
    if options.platforms is None:
        options.platforms = preset_tools(PRINT="platforms")
    if not options.platforms:
        print("FAIL: No platform to release: CMakePresets.json has no configure preset with PACKAGE_GENERATORS")
        return 1
    try:
        if options.list_packages:
            print("\n".join(sorted(Release(options).packages(every=True))))
            return 0
        if options.add_links is not None:
            Release(options).add_links(options.add_links)
            return 0
        Release(options).make()
    except ReleaseError as error:
        print(f"FAIL: {error}", flush=True)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
