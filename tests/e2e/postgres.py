#!/usr/bin/env python3
"""A real PostgreSQL server for the tests: made in a temporary folder on a free port, started as a
direct child of the test (so a test killed by its timeout takes it along), removed afterwards.

As a module: `with Postgres() as pg: pg.url` (a URL libpq and velmora-server take).
As a command: `postgres.py CMD ARG...` runs CMD with VELMORA_TEST_POSTGRES set to such a URL,
and exits with its status.

PostgreSQL refuses to run as root: as root the server runs as the `postgres` user (Debian's
package makes it); otherwise as the user running the test.
"""
import glob
import os
import random
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time

PASSWORD = "velmora-test"


def binaries():
    found = sorted(glob.glob("/usr/lib/postgresql/*/bin/initdb"))
    if not found:
        raise RuntimeError("PostgreSQL is not installed (Debian package 'postgresql')")
    return os.path.dirname(found[-1])


def free_port():
    while True:
        port = random.randint(20000, 60000)
        with socket.socket() as s:
            try:
                s.bind(("127.0.0.1", port))
                return port
            except OSError:
                continue


class Postgres:
    def __init__(self):
        self.bin = binaries()
        self.dir = tempfile.mkdtemp(prefix="velmora-pg.", dir="/dev/shm"
                                    if os.path.isdir("/dev/shm") else None)
        self.root = os.geteuid() == 0
        if self.root:
            shutil.chown(self.dir, "postgres", "postgres")
        self.proc = None
        self.port = None
        self.url = None

    def _as_owner(self, args, **kw):
        prefix = (["setpriv", "--reuid=postgres", "--regid=postgres", "--init-groups", "--"]
                  if self.root else [])
        return prefix + args

    def __enter__(self):
        pwfile = os.path.join(self.dir, "pw")
        with open(pwfile, "w") as f:
            f.write(PASSWORD + "\n")
        if self.root:
            shutil.chown(pwfile, "postgres", "postgres")
        subprocess.run(self._as_owner([os.path.join(self.bin, "initdb"), "-D",
                                       os.path.join(self.dir, "data"), "-U", "velmora",
                                       "--auth-host=scram-sha-256", "--auth-local=trust",
                                       "--pwfile=" + pwfile, "--no-sync", "-E", "UTF8",
                                       "--locale=C.UTF-8"]),
                       check=True, capture_output=True)
        for _ in range(5):
            self.port = free_port()
            self.proc = subprocess.Popen(
                self._as_owner([os.path.join(self.bin, "postgres"), "-D",
                                os.path.join(self.dir, "data"), "-p", str(self.port), "-k",
                                self.dir, "-c", "listen_addresses=127.0.0.1", "-c",
                                "fsync=off", "-c", "max_connections=200"]),
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if self._ready():
                break
            self.proc.kill()
            self.proc.wait()
        else:
            raise RuntimeError("PostgreSQL did not start")
        subprocess.run(self._as_owner([os.path.join(self.bin, "psql"), "-h", self.dir, "-p",
                                       str(self.port), "-U", "velmora", "-d", "postgres", "-q",
                                       "-c", "CREATE DATABASE velmora"]),
                       check=True, capture_output=True)
        self.url = f"postgresql://velmora:{PASSWORD}@127.0.0.1:{self.port}/velmora"
        return self

    def _ready(self):
        deadline = time.time() + 15
        while time.time() < deadline:
            if self.proc.poll() is not None:
                return False
            ready = subprocess.run([os.path.join(self.bin, "pg_isready"), "-h", "127.0.0.1",
                                    "-p", str(self.port), "-q"])
            if ready.returncode == 0:
                return True
            time.sleep(0.05)
        return False

    def __exit__(self, *exc):
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(signal.SIGINT)  # a fast shutdown
            try:
                self.proc.wait(timeout=20)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        shutil.rmtree(self.dir, ignore_errors=True)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    with Postgres() as pg:
        run = subprocess.run(sys.argv[1:], env=dict(os.environ, VELMORA_TEST_POSTGRES=pg.url))
    sys.exit(run.returncode)


if __name__ == "__main__":
    main()
