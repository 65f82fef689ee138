"""Windows commands under Wine, in a prefix of their own, for the checks that install
the MSIs."""

import os
import re
import subprocess
import tempfile


class Wine:
    """Commands in a fresh Wine prefix of their own, with a server that lives until close():
    Wine's background services, which the first command starts, keep the standard streams
    they were given, so every command's output goes through a file, never a pipe."""

    def __init__(self, loader, folder):
        self.loader, self.folder, self.prefix = loader, folder, os.path.join(folder, "prefix")
        # In this process's own environment, which the harness gives the programs it runs.
        os.environ.update(WINEPREFIX=self.prefix, WINEDEBUG="-all")
        self.environment = dict(os.environ)
        self.call(["wineboot", "--init"])

    def call(self, arguments):
        """The exit status and output of a Windows command."""
        with tempfile.TemporaryFile(dir=self.folder) as output:
            result = subprocess.run(self.loader + arguments, stdin=subprocess.DEVNULL, stdout=output,
                                    stderr=subprocess.STDOUT, env=self.environment, check=False, timeout=120)
            output.seek(0)
            return result.returncode, output.read().decode("utf-8", "replace").replace("\r", "")

    def registry_value(self, key, name):
        status, output = self.call(["reg", "query", key, "/v", name])
        found = re.search(rf"^\s+{re.escape(name)}\s+REG_\w+\s+(.*)$", output, re.MULTILINE)
        return found.group(1) if status == 0 and found else None

    def installed_versions(self, product):
        """The DisplayVersion of each entry the list of installed programs shows for PRODUCT.
        Wine keeps a 32-bit package's entry in the registry's 32-bit view, HKCU's too, so
        both views are read; an entry is its key's name, the product code."""
        versions = {}
        for root in ("HKCU", "HKLM"):
            for view in ("/reg:64", "/reg:32"):
                status, output = self.call(["reg", "query", f"{root}\\Software\\Microsoft\\Windows\\CurrentVersion"
                                            "\\Uninstall", "/s", view])
                for entry in output.split("\n\n"):
                    if re.search(rf"^\s+DisplayName\s+REG_SZ\s+{re.escape(product)}$", entry, re.MULTILINE):
                        key = entry.strip().splitlines()[0].rsplit("\\", 1)[-1]
                        versions[key] = re.search(r"^\s+DisplayVersion\s+REG_SZ\s+(.*)$", entry, re.MULTILINE)[1]
        return list(versions.values())

    def installed_version(self, product):
        """The DisplayVersion the list of installed programs shows for PRODUCT, if any."""
        versions = self.installed_versions(product)
        return versions[0] if versions else None

    def folders_named(self, name):
        """Every folder of that name in the users' profiles of the prefix."""
        users = os.path.join(self.prefix, "drive_c", "users")
        return [os.path.join(place, found) for place, folders, _ in os.walk(users) for found in folders
                if found == name]

    def close(self):
        subprocess.run(["wineserver", "--kill"], env=self.environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
        subprocess.run(["wineserver", "--wait"], env=self.environment, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False)
