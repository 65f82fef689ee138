#!/usr/bin/env python3
"""Checks what a build left in its executable files, as maintained readers of each
format see them: pyelftools for ELF, pefile for PE, wabt's wasm-objdump for WebAssembly.

    check-binary.py --processor PROCESSOR [--linkage dynamic|static|static-pie]
                    [--tool TOOL=PACKAGE]... FILE...

Every file must be an executable for PROCESSOR (CMake's CMAKE_SYSTEM_PROCESSOR, as
`uname -m` or Windows name it), carrying the protections the hardening options leave:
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
                 (NX_COMPAT).
  WebAssembly    (processor wasm32) a WASI command: it exports _start and its memory,
                 and imports nothing but WASI's functions, so that any WASI runtime can
                 run it.
The --tool entries name the reader of each format with its Debian package; a file whose
reader is missing fails, naming the package.
"""

import argparse
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import tools  # noqa: E402  (beside this file)

# Processor names as CMake spells them, lower-cased: (ELF e_machine, PE machine), as
# pyelftools and pefile name them.
PROCESSORS = {
    "x86_64": ("EM_X86_64", "IMAGE_FILE_MACHINE_AMD64"),
    "amd64": ("EM_X86_64", "IMAGE_FILE_MACHINE_AMD64"),
    "aarch64": ("EM_AARCH64", "IMAGE_FILE_MACHINE_ARM64"),
    "arm64": ("EM_AARCH64", "IMAGE_FILE_MACHINE_ARM64"),
    "x86": ("EM_386", "IMAGE_FILE_MACHINE_I386"),
    "i386": ("EM_386", "IMAGE_FILE_MACHINE_I386"),
    "i686": ("EM_386", "IMAGE_FILE_MACHINE_I386"),
    "armv7l": ("EM_ARM", None),
    "riscv64": ("EM_RISCV", None),
    "ppc64le": ("EM_PPC64", None),
    "s390x": ("EM_S390", None),
    "wasm32": (None, None),
}
WASI_MODULE = "wasi_snapshot_preview1"


def reader(options, tool):
    """Requires the reader of a format, by its name among the --tool entries."""
    tools.require([entry for entry in options.tool if entry.split("=", 1)[0] == tool])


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


def pe_problems(path, machine):
    import pefile

    pe = pefile.PE(path)
    problems = []
    if pe.FILE_HEADER.Machine != pefile.MACHINE_TYPE[machine]:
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
    parser.add_argument("--processor", required=True, type=str.lower, choices=sorted(PROCESSORS),
                        help="the processor the build is for")
    parser.add_argument("--linkage", choices=("dynamic", "static", "static-pie"), default="dynamic",
                        help="how the ELF files must be linked")
    parser.add_argument("--tool", action="append", default=[], help="a reader as TOOL=PACKAGE")
    parser.add_argument("files", nargs="+")
    options = parser.parse_args()
    elf_machine, pe_machine = PROCESSORS[options.processor]

    failed = False
    for path in options.files:
        with open(path, "rb") as file:
            magic = file.read(4)
        if magic == b"\0asm":
            reader(options, "wasm-objdump")
            problems = (wasm_problems(path) if options.processor == "wasm32"
                        else [f"a WebAssembly module, not a {options.processor} program"])
        elif magic == b"\x7fELF":
            reader(options, "py:elftools")
            problems = elf_problems(path, elf_machine, options.linkage)
        elif magic[:2] == b"MZ" and pe_machine is not None:
            reader(options, "py:pefile")
            problems = pe_problems(path, pe_machine)
        else:
            problems = ["neither an ELF nor a Windows executable nor a WebAssembly module"]
        for problem in problems:
            print(f"FAIL: {path}: {problem}")
        if not problems:
            if magic == b"\0asm":
                print(f"ok: {path} is a WASI command")
            else:
                print(f"ok: {path} is a hardened {options.processor} program"
                      + (f", linked {options.linkage}" if magic == b"\x7fELF" else ""))
        failed = failed or bool(problems)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
