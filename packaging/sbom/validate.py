#!/usr/bin/env python3
"""Validates bills of materials against the CycloneDX JSON schema of the version each
one declares (specVersion), with python3-jsonschema and the schema files in schema/
beside this script, whose SHA-256 sums schema/SHA256SUMS pins. It works offline.

    validate.py FILE.cdx.json...

Prints each file's verdict; the exit status is 1 if any is invalid.
"""

import json
import os
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))), "pylib"))
import pinned_schemas  # noqa: E402

SCHEMA_DIR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "schema")


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    schemas = pinned_schemas.load(SCHEMA_DIR)
    invalid = 0
    for path in sys.argv[1:]:
        with open(path, encoding="utf-8") as file:
            bom = json.load(file)
        version = bom.get("specVersion") if isinstance(bom, dict) else None
        name = f"bom-{version}.SNAPSHOT.schema.json"
        if name not in schemas:
            invalid += 1
            print(f"FAIL: {path} declares CycloneDX {version!r}, for which there is no schema in {SCHEMA_DIR}")
            continue
        errors = pinned_schemas.errors(pinned_schemas.validator(name, schemas), bom)
        if errors:
            invalid += 1
            print(f"FAIL: {path} is not valid CycloneDX {version}:")
            for error in errors:
                print(f"  {error}")
        else:
            print(f"ok: {path} is valid CycloneDX {version}")
    return 1 if invalid else 0


if __name__ == "__main__":
    sys.exit(main())
