#!/usr/bin/env python3
"""Validates bills of materials against the CycloneDX JSON schema of the version each
one declares (specVersion), with python3-jsonschema and the schema files in schema/
beside this script, whose SHA-256 sums schema/SHA256SUMS pins. It works offline.

    validate.py FILE.cdx.json...

Prints each file's verdict; the exit status is 1 if any is invalid.
"""

import hashlib
import json
import os
import sys
import urllib.parse

SCHEMA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema")

try:
    import jsonschema
except ImportError:
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                                    "pylib"))
    import tools

    tools.require_named("py:jsonschema")


def pinned_schemas():
    """Every schema file, by name, once its SHA-256 matches the pinned one."""
    schemas = {}
    with open(os.path.join(SCHEMA_DIR, "SHA256SUMS"), encoding="utf-8") as sums:
        for line in sums:
            expected, name = line.split()
            with open(os.path.join(SCHEMA_DIR, name), "rb") as file:
                data = file.read()
            if hashlib.sha256(data).hexdigest() != expected:
                sys.exit(f"FAIL: {name} is not the schema file pinned in schema/SHA256SUMS")
            schemas[name] = json.loads(data)
    return schemas


def validator_for(version, schemas):
    """A validator of the bill of materials format <version>, which finds the schemas it
    refers to (the SPDX license list, JSON signatures) among the pinned files, by their
    names relative to its own $id, never on the network."""
    name = f"bom-{version}.SNAPSHOT.schema.json"
    if name not in schemas:
        return None
    schema = schemas[name]
    base = schema["$id"]
    others = {urllib.parse.urljoin(base, other): contents for other, contents in schemas.items()}
    cls = jsonschema.validators.validator_for(schema)
    cls.check_schema(schema)
    try:
        # jsonschema 4.18 and later resolve references through a registry.
        from referencing import Registry, Resource
    except ImportError:
        resolver = jsonschema.RefResolver.from_schema(schema, store=others)
        return cls(schema, resolver=resolver, format_checker=cls.FORMAT_CHECKER)
    registry = Registry().with_resources(
        (uri, Resource.from_contents(contents)) for uri, contents in others.items())
    return cls(schema, registry=registry, format_checker=cls.FORMAT_CHECKER)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    schemas = pinned_schemas()
    invalid = 0
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as file:
            bom = json.load(file)
        version = bom.get("specVersion") if isinstance(bom, dict) else None
        validator = validator_for(version, schemas)
        if validator is None:
            invalid += 1
            print(f"FAIL: {path} declares CycloneDX {version!r}, for which there is no schema in {SCHEMA_DIR}")
            continue
        errors = sorted(validator.iter_errors(bom), key=lambda error: list(error.absolute_path))
        if errors:
            invalid += 1
            print(f"FAIL: {path} is not valid CycloneDX {version}:")
            for error in errors:
                where = "/".join(str(part) for part in error.absolute_path) or "(the document)"
                print(f"  at {where}: {error.message}")
        else:
            print(f"ok: {path} is valid CycloneDX {version}")
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main())
