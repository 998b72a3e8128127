#!/usr/bin/env python3
"""Crash test of tolvane-server: writers add rows, upload files and take
document numbers through the API while the server is killed with SIGKILL at
random moments and restarted on the same data folder. After every kill the
database must pass PRAGMA integrity_check and hold every row the server had
acknowledged; at the end, every acknowledged row and file reads back through
the API, byte for byte, and no counter ever went back.

Environment: TOLVANE_SERVER (binary, default build/server/tolvane-server),
FAULT_KILLS (default 20), FAULT_WRITERS (default 4), FAULT_SEED.
Exits non-zero on the first broken promise.
"""
import hashlib
import http.client
import json
import os
import random
import secrets
import shutil
import socket
import sqlite3
import string
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent.parent
SERVER = Path(os.environ.get("TOLVANE_SERVER", ROOT / "build/server/tolvane-server"))
KILLS = int(os.environ.get("FAULT_KILLS", "20"))
WRITERS = int(os.environ.get("FAULT_WRITERS", "4"))
SEED = int(os.environ.get("FAULT_SEED", str(random.randrange(1 << 30))))
BUCKET = "document-email-attachments"
COUNTER_KEY = "factures:2026"


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Server:
    def __init__(self, data, port, key, secret):
        self.data, self.port, self.proc = data, port, None
        self.env = {**os.environ, "TOLVANE_ANON_KEY": key, "TOLVANE_JWT_SECRET": secret, "TOLVANE_QUIET": "1"}
        self.log = data.parent / "server.log"

    def start(self):
        with open(self.log, "ab") as log:
            self.proc = subprocess.Popen([str(SERVER), "--listen", f"127.0.0.1:{self.port}", "--data", str(self.data)],
                                         env=self.env, stdout=subprocess.DEVNULL, stderr=log)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if self.proc.poll() is not None:
                break
            try:
                c = http.client.HTTPConnection("127.0.0.1", self.port, timeout=1)
                c.request("GET", "/health")
                if c.getresponse().status == 200:
                    return
            except OSError:
                time.sleep(0.02)
        sys.exit("faults: the server did not come back:\n" + self.log.read_text(errors="replace")[-3000:])

    def kill(self):
        self.proc.kill()  # SIGKILL: no handler, no flush, no clean close
        self.proc.wait()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()


class Client:
    def __init__(self, port, key, token=None):
        self.port, self.key, self.token, self.conn = port, key, token, None

    def call(self, method, path, body=None, content_type="application/json", **headers):
        """(status, body bytes); raises OSError or http.client exceptions when the server is gone."""
        if self.conn is None:
            self.conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=30)
        h = {"apikey": self.key, "Content-Type": content_type, **headers}
        if self.token:
            h["Authorization"] = "Bearer " + self.token
        if body is not None and not isinstance(body, bytes):
            body = json.dumps(body).encode()
        try:
            self.conn.request(method, path, body, h)
            r = self.conn.getresponse()
            return r.status, r.read()
        except (OSError, http.client.HTTPException):
            self.conn.close()
            self.conn = None
            raise


class Writer(threading.Thread):
    """One account writing rows, files and numbers; keeps what was acknowledged."""

    def __init__(self, n, port, key, token, user_id, rng, stop):
        super().__init__(daemon=True)
        self.n, self.user_id, self.rng, self.stop = n, user_id, rng, stop
        self.api = Client(port, key, token)
        self.rows = {}      # id -> nom, acknowledged inserts
        self.files = {}     # name -> sha256, acknowledged uploads
        self.numbers = []   # acknowledged next_numero values, in order
        self.cut = 0        # requests the server died under: their fate is unknown
        self.problems = []  # answers that should never be given

    def run(self):
        i = 0
        while not self.stop.is_set():
            i += 1
            op = self.rng.random()
            try:
                if op < 0.6:
                    nom = f"w{self.n}-{i}-{secrets.token_hex(4)}"
                    status, body = self.api.call("POST", "/rest/v1/clients", {"nom": nom, "ville": "Lyon"},
                                                 Prefer="return=representation")
                    if status == 201:
                        self.rows[json.loads(body)[0]["id"]] = nom
                    else:
                        self.problems.append(f"insert answered {status}: {body[:200]!r}")
                elif op < 0.85:
                    name = f"{self.user_id}/w{self.n}-{i}.pdf"
                    data = b"%PDF-1.4\n" + os.urandom(self.rng.randint(100, 60000))
                    status, body = self.api.call("POST", f"/storage/v1/object/{BUCKET}/{name}", data,
                                                 "application/pdf")
                    if status == 200:
                        self.files[name] = hashlib.sha256(data).hexdigest()
                    else:
                        self.problems.append(f"upload answered {status}: {body[:200]!r}")
                else:
                    status, body = self.api.call("POST", "/rest/v1/rpc/next_numero",
                                                 {"p_user_id": self.user_id, "p_cle": COUNTER_KEY})
                    if status == 200:
                        value = json.loads(body)
                        if self.numbers and value <= self.numbers[-1]:
                            self.problems.append(f"next_numero gave {value} after {self.numbers[-1]}")
                        self.numbers.append(value)
                    else:
                        self.problems.append(f"next_numero answered {status}: {body[:200]!r}")
            except ConnectionRefusedError:
                time.sleep(0.02)  # down: wait for the restart
            except (OSError, http.client.HTTPException):
                self.cut += 1


def check_database(db, writers, kill):
    """Run while the server is down: what SQLite recovers from the killed process."""
    con = sqlite3.connect(db)
    try:
        verdict = con.execute("PRAGMA integrity_check").fetchall()
        if verdict != [("ok",)]:
            sys.exit(f"faults: kill {kill}: integrity_check says {verdict[:5]}")
        ids = {r[0] for r in con.execute("SELECT id FROM clients")}
        names = {r[0] for r in con.execute("SELECT name FROM storage_objects")}
        counters = dict(con.execute("SELECT user_id, valeur FROM compteurs WHERE cle = ?", (COUNTER_KEY,)).fetchall())
    finally:
        con.close()
    for w in writers:
        # Copies: the writers are paused, but the lists are theirs.
        lost = [i for i in list(w.rows) if i not in ids]
        if lost:
            sys.exit(f"faults: kill {kill}: {len(lost)} acknowledged rows of writer {w.n} are gone, e.g. {lost[0]}")
        lost = [n for n in list(w.files) if n not in names]
        if lost:
            sys.exit(f"faults: kill {kill}: {len(lost)} acknowledged files of writer {w.n} are gone, e.g. {lost[0]}")
        if w.numbers and counters.get(w.user_id, 0) < w.numbers[-1]:
            sys.exit(f"faults: kill {kill}: counter of writer {w.n} is {counters.get(w.user_id)} "
                     f"after {w.numbers[-1]} was handed out")


def check_through_api(port, key, writers):
    for w in writers:
        api = Client(port, key, w.api.token)
        ids = list(w.rows)
        for k in range(0, len(ids), 100):
            chunk = ids[k:k + 100]
            status, body = api.call("GET", f"/rest/v1/clients?select=id,nom&id=in.({','.join(chunk)})")
            got = {r["id"]: r["nom"] for r in json.loads(body)} if status == 200 else {}
            for i in chunk:
                if got.get(i) != w.rows[i]:
                    sys.exit(f"faults: row {i} of writer {w.n} reads {got.get(i)!r}, acknowledged {w.rows[i]!r}")
        for name, digest in w.files.items():
            status, body = api.call("GET", f"/storage/v1/object/{BUCKET}/{name}")
            if status != 200 or hashlib.sha256(body).hexdigest() != digest:
                sys.exit(f"faults: file {name} answers {status}, {len(body)} bytes, not what was acknowledged")
        status, body = api.call("POST", "/rest/v1/rpc/next_numero", {"p_user_id": w.user_id, "p_cle": COUNTER_KEY})
        if status != 200 or (w.numbers and json.loads(body) <= w.numbers[-1]):
            sys.exit(f"faults: next number of writer {w.n} is {body!r} after {w.numbers[-1] if w.numbers else None}")


def main():
    if not SERVER.exists():
        sys.exit(f"faults: no server binary at {SERVER} (make build)")
    rng = random.Random(SEED)
    key = "sb_publishable_" + "".join(secrets.choice(string.ascii_letters + string.digits) for _ in range(31))
    tmp = Path(tempfile.mkdtemp(prefix="tolvane-faults-"))
    (tmp / "data").mkdir()
    port = free_port()
    server = Server(tmp / "data", port, key, secrets.token_hex(32))
    ok = False
    try:
        server.start()
        print(f"crash test: {WRITERS} writers, {KILLS} kills with SIGKILL, seed {SEED}", flush=True)
        stop = threading.Event()
        writers = []
        for n in range(WRITERS):
            status, body = Client(port, key).call("POST", "/auth/v1/signup",
                                                  {"email": f"writer{n}@example.fr", "password": "crash-mot-de-passe-42"})
            if status != 200:
                sys.exit(f"faults: signup answered {status}: {body[:200]!r}")
            s = json.loads(body)
            writers.append(Writer(n, port, key, s["access_token"], s["user"]["id"], random.Random(rng.random()), stop))
        for w in writers:
            w.start()
        down_ms = []
        for kill in range(1, KILLS + 1):
            time.sleep(rng.uniform(0.3, 2.5))
            server.kill()
            t = time.monotonic()
            check_database(tmp / "data/tolvane.db", writers, kill)
            server.start()
            down_ms.append((time.monotonic() - t) * 1000)
            acked = sum(len(w.rows) + len(w.files) + len(w.numbers) for w in writers)
            print(f"  kill {kill:2d}: database ok, {acked} acknowledged writes all there, "
                  f"back in {down_ms[-1]:.0f} ms", flush=True)
        time.sleep(1)
        stop.set()
        for w in writers:
            w.join(60)
        problems = [p for w in writers for p in w.problems]
        if problems:
            sys.exit(f"faults: {len(problems)} refused writes while the server was up, e.g. {problems[0]}")
        server.kill()
        check_database(tmp / "data/tolvane.db", writers, "final")
        server.start()
        check_through_api(port, key, writers)
        rows = sum(len(w.rows) for w in writers)
        files = sum(len(w.files) for w in writers)
        numbers = sum(len(w.numbers) for w in writers)
        cut = sum(w.cut for w in writers)
        print(f"crash test passed: {KILLS} kills survived; {rows} rows, {files} files and {numbers} numbers "
              f"acknowledged, all read back; {cut} requests cut by a kill; restart median "
              f"{sorted(down_ms)[len(down_ms) // 2]:.0f} ms")
        ok = True
    finally:
        server.stop()
        if ok:
            shutil.rmtree(tmp, ignore_errors=True)
        else:
            print(f"faults: data and server log kept in {tmp}", file=sys.stderr)


if __name__ == "__main__":
    main()
