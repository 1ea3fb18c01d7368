"""Whom a display's clients run as.

sway refuses to run as root, and a player is never run as root on a desktop
either. When the tests run as root (as CI does), the Wayland display, its
clients (the helper among them) and their accessibility buses run as an
unprivileged system user made for the purpose; otherwise as the user running
the tests.

That user may not be able to reach the build tree: a clone under a root-only
home directory is the usual case. `Account.stage` then copies an executable
into a directory of the account's own and runs the copy. The helper and the
rig's tools are single executables (libraries come from the system), so the
copy behaves as the original.
"""

import os
import pwd
import shutil
import subprocess
import tempfile
import time

RIG_USER = "tormalune-rig"


class Account:
    """The current user, or (as root) the rig's unprivileged system user."""

    def __init__(self, name=None):
        entry = pwd.getpwnam(name) if name else pwd.getpwuid(os.geteuid())
        self.name, self.uid, self.gid = entry.pw_name, entry.pw_uid, entry.pw_gid
        self.switches = self.uid != os.geteuid()
        # Whether the account can run each path where it is.
        self._reachable = {}

    @classmethod
    def for_displays(cls):
        if os.geteuid() != 0:
            return cls()
        return cls(ensure_system_user(RIG_USER).pw_name)

    def wrap(self, argv):
        """`argv` run as this account; the process is the command itself (setpriv execs)."""
        if not self.switches:
            return list(argv)
        return ["setpriv", "--reuid=%d" % self.uid, "--regid=%d" % self.gid, "--clear-groups", "--", *argv]

    def own(self, *paths):
        if self.switches:
            for path in paths:
                os.chown(path, self.uid, self.gid)

    def private_directory(self, prefix):
        """A new directory only this account (and root) can enter."""
        directory = tempfile.mkdtemp(prefix=prefix)
        self.own(directory)
        return directory

    def can_run(self, path):
        if not self.switches:
            return os.access(path, os.X_OK)
        return subprocess.run(self.wrap(["test", "-r", path, "-a", "-x", path]), stdin=subprocess.DEVNULL,
                              capture_output=True).returncode == 0

    def stage(self, path, directory):
        """`path`, or a copy in `directory` (the account's own) when the account cannot reach `path`.

        A copy is remembered for its directory only, and made again once it is
        gone: a display that stops removes its directory, and started again it
        stages into a new one."""
        if path not in self._reachable:
            self._reachable[path] = self.can_run(path)
        if self._reachable[path]:
            return path
        copy = os.path.join(directory, os.path.basename(path))
        if not os.path.exists(copy):
            shutil.copy2(path, copy)
            os.chmod(copy, 0o755)
            self.own(copy)
        return copy


def ensure_system_user(name, timeout=30.0):
    """The system user `name`, created if missing (as root). Tests starting in
    parallel may race to create it: whoever loses finds it made."""
    deadline = time.monotonic() + timeout
    failure = ""
    while True:
        try:
            return pwd.getpwnam(name)
        except KeyError:
            pass
        useradd = shutil.which("useradd") or "/usr/sbin/useradd"
        result = subprocess.run([useradd, "--system", "--user-group", "--no-create-home", "--home-dir", "/nonexistent",
                                 "--shell", "/usr/sbin/nologin", "--comment", "Tormalune test displays", name],
                                stdin=subprocess.DEVNULL, capture_output=True, text=True)
        failure = result.stderr.strip()
        if result.returncode == 0:
            continue
        if time.monotonic() > deadline:
            raise RuntimeError("cannot create the system user %s: %s" % (name, failure))
        # /etc/passwd is locked by a parallel useradd, or it has just made the user.
        time.sleep(0.1)
