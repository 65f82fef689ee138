"""The project's machinery: its tests' harness and checks, and the tools that make and
check its packages and release, each a module run as python3 -m machinery.NAME from the
project's folder (or with that folder on PYTHONPATH)."""

import os

# The project's folder, which holds this package.
PROJECT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
