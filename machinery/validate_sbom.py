"""Validates bills of materials against the CycloneDX JSON schema of the version each
one declares (specVersion), with python3-jsonschema and the schema files in schema/
beside this script, whose SHA-256 sums schema/SHA256SUMS pins. It works offline.

    python3 -m machinery.validate_sbom FILE.cdx.json...

Prints each file's verdict; the exit status is 1 if any is invalid.
"""

import json
import os
import sys

from machinery import PROJECT, pinned_schemas

SCHEMA_DIR = os.path.join(PROJECT, "packaging", "sbom", "schema")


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
