"""Checks what a build left in its executable files, as maintained readers of each
format see them: pyelftools for ELF, pefile for PE, wabt's wasm-objdump for WebAssembly.

    python3 -m machinery.check_binary (--machine MACHINE | --machine-of FILE) [--linkage dynamic|static|static-pie]
                    [--version-resource VERSION] [--tool TOOL=PACKAGE]... FILE...

Every file must be an executable for MACHINE, as its format's reader names it (an ELF
e_machine, EM_..., a PE machine, IMAGE_FILE_MACHINE_..., or wasm for a WebAssembly
module): the preset declares it for a build for another system, and a native build's
programs are held to the machine of FILE, a program of this system.
Each carries the protections the hardening options leave:
  ELF (Linux)    a PT_GNU_RELRO segment; a PT_GNU_STACK segment that is not executable;
                 where the file has a dynamic section, every symbol bound at start-up
                 (BIND_NOW). By --linkage, which the preset declares (the default is
                 dynamic):
                   dynamic     position-independent (ET_DYN, flagged PIE);
                   static-pie  the same, and no dynamic loader (PT_INTERP) and no
                               shared library (DT_NEEDED);
                   static      no dynamic loader and no shared library, at a fixed
                               address (ET_EXEC).
  PE (Windows)   a console program that imports no MinGW runtime DLL (lib*.dll), only
                 Windows' own; loads at a random address (DYNAMIC_BASE), with high
                 entropy on 64-bit Windows (HIGH_ENTROPY_VA); data not executable
                 (NX_COMPAT); with --version-resource, a version resource giving that
                 version (fixed and as text) and its own file name.
  WebAssembly    a WASI command: it exports _start and its memory, and imports nothing
                 but WASI's functions, so that any WASI runtime can run it.
The --tool entries name the reader of each format with its Debian package; a file whose
reader is missing fails, naming the package.
"""

import argparse
import os
import re
import subprocess
import sys

from machinery import package_contents, tools

WASI_MODULE = "wasi_snapshot_preview1"


def reader(options, tool):
    """Requires the reader of a format, by its name among the --tool entries."""
    tools.require([entry for entry in options.tool if entry.split("=", 1)[0] == tool])


def machine_of(path):
    """The machine of a file, as --machine names it."""
    with open(path, "rb") as file:
        magic = file.read(4)
    if magic == b"\0asm":
        return "wasm"
    if magic == b"\x7fELF":
        from elftools.elf.elffile import ELFFile

        with open(path, "rb") as file:
            return ELFFile(file).header["e_machine"]
    import pefile

    return pefile.MACHINE_TYPE.get(pefile.PE(path, fast_load=True).FILE_HEADER.Machine)


def elf_problems(path, machine, linkage):
    from elftools.elf.constants import P_FLAGS
    from elftools.elf.dynamic import DynamicSegment
    from elftools.elf.elffile import ELFFile
    from elftools.elf.enums import ENUM_DT_FLAGS, ENUM_DT_FLAGS_1

    with open(path, "rb") as file:
        elf = ELFFile(file)
        e_type, e_machine = elf.header["e_type"], elf.header["e_machine"]
        segments = {segment["p_type"]: segment for segment in elf.iter_segments()}
        dynamic = None
        if "PT_DYNAMIC" in segments:
            segment = segments["PT_DYNAMIC"]
            dynamic = {}
            if isinstance(segment, DynamicSegment):
                for tag in segment.iter_tags():
                    dynamic.setdefault(tag.entry.d_tag, tag.entry.d_val)
        stack_flags = segments["PT_GNU_STACK"]["p_flags"] if "PT_GNU_STACK" in segments else None

    flags, flags_1 = (dynamic or {}).get("DT_FLAGS", 0), (dynamic or {}).get("DT_FLAGS_1", 0)
    problems = []
    if e_machine != machine:
        problems.append(f"ELF machine {e_machine}, not {machine}")
    if linkage == "static":
        if e_type != "ET_EXEC":
            problems.append(f"ELF type {e_type}, not ET_EXEC, the type of a static program")
    else:
        if e_type != "ET_DYN":
            problems.append(f"ELF type {e_type}, not ET_DYN: it always loads at the same address")
        if not flags_1 & ENUM_DT_FLAGS_1["DF_1_PIE"]:
            problems.append("it is not flagged as a PIE (DF_1_PIE): a shared library, not a program")
    if linkage in ("static", "static-pie"):
        if "PT_INTERP" in segments:
            problems.append("it names a dynamic loader (PT_INTERP)")
        if "DT_NEEDED" in (dynamic or {}):
            problems.append("it needs a shared library (DT_NEEDED)")
    if "PT_GNU_RELRO" not in segments:
        problems.append("no PT_GNU_RELRO segment: relocated data stays writable")
    if dynamic is not None and not (flags & ENUM_DT_FLAGS["DF_BIND_NOW"] or flags_1 & ENUM_DT_FLAGS_1["DF_1_NOW"]):
        problems.append("symbols are bound lazily, not at start-up (no BIND_NOW)")
    if stack_flags is None:
        problems.append("no PT_GNU_STACK segment: the stack may be executable")
    elif stack_flags & P_FLAGS.PF_X:
        problems.append("the stack is executable (PT_GNU_STACK has PF_X)")
    return problems


def pe_problems(path, machine, version):
    import pefile

    pe = pefile.PE(path)
    problems = []
    if version:
        found = package_contents.windows_version(path)
        strings = found[1] if found else {}
        expected = {"FileVersion": version, "ProductVersion": version, "OriginalFilename": os.path.basename(path)}
        if not found or found[0] != f"{version}.0" or any(strings.get(key) != value for key, value in expected.items()):
            problems.append(f"its version resource is {found}, not version {version} of {os.path.basename(path)}")
    if pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine) != machine:
        problems.append(f"machine {pefile.MACHINE_TYPE.get(pe.FILE_HEADER.Machine)}, not {machine}")
    optional = pe.OPTIONAL_HEADER
    if optional.Subsystem != pefile.SUBSYSTEM_TYPE["IMAGE_SUBSYSTEM_WINDOWS_CUI"]:
        problems.append(f"subsystem {pefile.SUBSYSTEM_TYPE.get(optional.Subsystem)}, not the console")
    wanted = ["IMAGE_DLLCHARACTERISTICS_DYNAMIC_BASE", "IMAGE_DLLCHARACTERISTICS_NX_COMPAT"]
    if optional.Magic == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS:
        wanted.append("IMAGE_DLLCHARACTERISTICS_HIGH_ENTROPY_VA")
    for name in wanted:
        if not optional.DllCharacteristics & pefile.DLL_CHARACTERISTICS[name]:
            problems.append(f"{name.split('_', 2)[-1]} is not set in its DLL characteristics")
    for entry in getattr(pe, "DIRECTORY_ENTRY_IMPORT", []):
        dll = entry.dll.decode("ascii", "replace")
        if dll.lower().startswith("lib"):
            problems.append(f"it needs the MinGW runtime DLL {dll}")
    return problems


def wasm_problems(path):
    """From wasm-objdump's listing of the module's sections: its imports
    (' - func[0] sig=1 <name> <- module.field') and exports (' - func[5] <_start> -> "_start"')."""
    listing = subprocess.run(["wasm-objdump", "--details", path], capture_output=True, text=True, check=False)
    if listing.returncode != 0:
        return [f"wasm-objdump cannot read it: {listing.stderr.strip()}"]
    imports = re.findall(r"^ - \w+\[\d+\].* <- (\S+)$", listing.stdout, re.MULTILINE)
    exports = dict((name, kind) for kind, name in re.findall(r'^ - (\w+)\[\d+\].* -> "([^"]*)"$',
                                                             listing.stdout, re.MULTILINE))
    problems = [f"it imports {name}, which is not WASI's" for name in imports
                if not name.startswith(WASI_MODULE + ".")]
    if exports.get("_start") != "func":
        problems.append("it exports no function _start: not a WASI command")
    if exports.get("memory") != "memory":
        problems.append("it exports no memory, which WASI's functions read and write")
    return problems


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    machine = parser.add_mutually_exclusive_group(required=True)
    machine.add_argument("--machine", help="the machine the build is for, as the format's reader names it")
    machine.add_argument("--machine-of", metavar="FILE", help="a program of the machine the build is for")
    parser.add_argument("--linkage", choices=("dynamic", "static", "static-pie"), default="dynamic",
                        help="how the ELF files must be linked")
    parser.add_argument("--tool", action="append", default=[], help="a reader as TOOL=PACKAGE")
    parser.add_argument("--version-resource", metavar="VERSION",
                        help="the version each Windows program's version resource must give")
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    if options.machine_of:
        reader(options, "py:elftools")
        options.machine = machine_of(options.machine_of)

    failed = False
    for path in options.files:
        with open(path, "rb") as file:
            magic = file.read(4)
        if magic == b"\0asm":
            reader(options, "wasm-objdump")
            problems = (wasm_problems(path) if options.machine == "wasm"
                        else [f"a WebAssembly module, not a {options.machine} program"])
        elif magic == b"\x7fELF":
            reader(options, "py:elftools")
            problems = elf_problems(path, options.machine, options.linkage)
        elif magic[:2] == b"MZ":
            reader(options, "py:pefile")
            problems = pe_problems(path, options.machine, options.version_resource)
        else:
            problems = ["neither an ELF nor a Windows executable nor a WebAssembly module"]
        for problem in problems:
            print(f"FAIL: {path}: {problem}")
        if not problems:
            if magic == b"\0asm":
                print(f"ok: {path} is a WASI command")
            else:
                print(f"ok: {path} is a hardened {options.machine} program"
                      + (f", linked {options.linkage}" if magic == b"\x7fELF" else ""))
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
