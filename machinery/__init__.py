"""The project's machinery: its tests' harness and checks, and the tools that make and
check its packages and release, each a module run as python3 -m machinery.NAME from the
project's folder (or with that folder on PYTHONPATH)."""

import hashlib
import os

# The project's folder, which holds this package.
PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def cache_folder(*parts):
    """A folder of the project's in the user's cache (XDG_CACHE_HOME, else ~/.cache), where
    the checks keep what is slow to make and the same for a while."""
    cache = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return os.path.join(cache, "teagate-greetline", *parts)


def sha256(path):
    """The SHA-256 of a file, in hex, as sha256sum prints it."""
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").hexdigest()
