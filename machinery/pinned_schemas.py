"""JSON schemas kept in the project, each folder's files pinned by the SHA-256 sums of
its SHA256SUMS, and validators made of them with python3-jsonschema, offline: a schema's
references to the others of its folder resolve by their names relative to its $id,
never on the network."""

import hashlib
import json
import os
import sys
import urllib.parse

try:
    import jsonschema
except ImportError:
    from machinery import tools

    tools.require_named("py:jsonschema")


def load(folder):
    """Every schema file of FOLDER, by name, once its SHA-256 matches the pinned one;
    exits naming the file where one does not."""
    schemas = {}
    with open(os.path.join(folder, "SHA256SUMS"), encoding="utf-8") as sums:
        for line in sums:
            expected, name = line.split()
            with open(os.path.join(folder, name), "rb") as file:
                data = file.read()
            if hashlib.sha256(data).hexdigest() != expected:
                sys.exit(f"FAIL: {os.path.join(folder, name)} is not the schema file pinned in its SHA256SUMS")
            schemas[name] = json.loads(data)
    return schemas


def validator(name, schemas):
    """A validator of the schema NAME among SCHEMAS (as load gives them), which checks
    formats too."""
    schema = schemas[name]
    base = schema.get("$id", "")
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


def errors(validator_, document):
    """The validator's complaints about DOCUMENT, each as 'at PATH: MESSAGE', in the
    document's order."""
    found = sorted(validator_.iter_errors(document), key=lambda error: [str(part) for part in error.absolute_path])
    return [f"at {'/'.join(str(part) for part in error.absolute_path) or '(the document)'}: {error.message}"
            for error in found]
