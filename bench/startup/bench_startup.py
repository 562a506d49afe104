#!/usr/bin/env python3
"""Start-up and memory of the shell beside its floor and beside Chromium.

Runs inside network and mount namespaces of its own (scripts/bench-shell.sh
sets them up), on a virtual display with a session bus. Two cases, each a
number of rounds in which every program runs once, in turn, each run a fresh
process with fresh home, cache, data, config and runtime folders:

  offline  no network: the shell's probe fails and `main` shows the offline
           page; the floor shows the same page over the same custom scheme;
           Chromium shows it from a loopback HTTP server.
  hosted   the app origin resolves to a loopback HTTPS server that serves the
           same page as the hosted application; every program loads it there.

Every page is the shell's own offline page with the shell's content security
policy, in a 1280 x 840 window. For each run: loaded (the load event) and
painted (two animation frames later), in ms from the process launch; and the
resident and proportional set sizes of the whole process tree 10 s after the
launch. Medians over the rounds, and their ratios, are printed.
"""

import argparse
import base64
import hashlib
import http.server
import json
import os
import shutil
import signal
import socketserver
import select
import ssl
import statistics
import subprocess
import sys
import threading
import time
import urllib.parse

MEMORY_AFTER_S = 10.0
RUN_LIMIT_S = 40.0
WINDOW = (1280, 840)


# ---- the page servers

def page_handler(folder, policy):
    types = {".html": "text/html", ".js": "text/javascript", ".css": "text/css"}

    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def do_GET(self):
            path = urllib.parse.urlsplit(self.path).path
            if path == "/":
                path = "/index.html"
            name = os.path.join(folder, path.lstrip("/"))
            if "/" in path.lstrip("/") or not os.path.isfile(name):
                self.send_error(404)
                return
            with open(name, "rb") as f:
                body = f.read()
            ext = os.path.splitext(name)[1]
            self.send_response(200)
            self.send_header("Content-Type", types.get(ext, "application/octet-stream"))
            self.send_header("Content-Length", str(len(body)))
            if ext == ".html":
                self.send_header("Content-Security-Policy", policy)
            self.end_headers()
            self.wfile.write(body)

        do_HEAD = do_GET

        def log_message(self, *args):
            pass

    return Handler


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True


def start_server(port, handler, tls=None):
    server = Server(("127.0.0.1", port), handler)
    if tls:
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(*tls)
        server.socket = context.wrap_socket(server.socket, server_side=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- certificates for the hosted case

def make_pki(folder, host):
    def openssl(*args):
        subprocess.run(["openssl", *args], check=True, capture_output=True)

    ca_key, ca_cert = f"{folder}/ca.key", f"{folder}/ca.pem"
    key, csr, cert = f"{folder}/server.key", f"{folder}/server.csr", f"{folder}/server.pem"
    openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", ca_key, "-out", ca_cert, "-days", "2", "-subj", "/CN=bench test CA")
    openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
            "-keyout", key, "-out", csr, "-subj", f"/CN={host}")
    ext = f"{folder}/ext.cnf"
    with open(ext, "w") as f:
        f.write(f"subjectAltName=DNS:{host}\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n")
    openssl("x509", "-req", "-in", csr, "-CA", ca_cert, "-CAkey", ca_key, "-CAcreateserial",
            "-out", cert, "-days", "2", "-extfile", ext)
    spki = subprocess.run(["openssl", "x509", "-in", cert, "-pubkey", "-noout"], check=True,
                          capture_output=True).stdout
    der = subprocess.run(["openssl", "pkey", "-pubin", "-outform", "der"], input=spki, check=True,
                         capture_output=True).stdout
    return ca_cert, (cert, key), base64.b64encode(hashlib.sha256(der).digest()).decode()


def bind(source, target):
    subprocess.run(["mount", "--bind", source, target], check=True)


# ---- the process tree and its memory

def descendants(root):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                stat = f.read()
        except OSError:
            continue
        ppid = int(stat[stat.rindex(")") + 2:].split()[1])
        children.setdefault(ppid, []).append(int(entry))
    tree, pending = [], [root]
    while pending:
        pid = pending.pop()
        tree.append(pid)
        pending.extend(children.get(pid, []))
    return tree


def tree_memory_mb(pids):
    rss = pss = 0
    for pid in pids:
        try:
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Rss:"):
                        rss += int(line.split()[1])
                    elif line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss / 1024, pss / 1024


def end_tree(process):
    """Kills the whole tree and returns once every process of it has exited,
    so that its teardown does not run into the next program's start."""
    exits = []
    for pid in descendants(process.pid):
        try:
            exits.append(os.pidfd_open(pid))
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    process.wait()
    poller = select.poll()
    for fd in exits:
        poller.register(fd, select.POLLIN)
    pending = set(exits)
    deadline = time.monotonic() + 10
    while pending and time.monotonic() < deadline:
        for fd, _ in poller.poll(100):
            poller.unregister(fd)
            pending.discard(fd)
    for fd in exits:
        os.close(fd)


# ---- one run of one program

def fresh_environment(scratch):
    run = os.path.join(scratch, "run")
    shutil.rmtree(run, ignore_errors=True)
    env = dict(os.environ)
    for name, sub in (("HOME", "home"), ("XDG_CACHE_HOME", "home/.cache"), ("XDG_CONFIG_HOME", "home/.config"),
                      ("XDG_DATA_HOME", "home/.local/share"), ("XDG_RUNTIME_DIR", "runtime")):
        path = os.path.join(run, sub)
        os.makedirs(path, mode=0o700, exist_ok=True)
        env[name] = path
    return env


def run_webkit_program(argv, env):
    """The program prints its loaded and painted times; the tree is sampled at 10 s."""
    log = open(os.path.join(env["HOME"], "..", "stderr.log"), "w")
    t0 = time.time_ns()
    env = dict(env, KV_BENCH_T0_NS=str(t0))
    process = subprocess.Popen(argv, env=env, stdout=subprocess.PIPE, stderr=log, text=True)
    result = {}
    reader = threading.Thread(target=lambda: result.update(read_report(process.stdout)), daemon=True)
    reader.start()
    reader.join(RUN_LIMIT_S)
    return finish_run(process, t0, result)


def read_report(stream):
    for line in stream:
        if line.startswith("{"):
            return json.loads(line)
    return {"error": "no report"}


def finish_run(process, t0, result):
    wait = MEMORY_AFTER_S - (time.time_ns() - t0) / 1e9
    if wait > 0:
        time.sleep(wait)
    rss, pss = tree_memory_mb(descendants(process.pid))
    end_tree(process)
    if not result:
        result = {"error": "timed out"}
    result.update(rss_mb=rss, pss_mb=pss)
    return result


class DevTools:
    """Chromium's DevTools protocol over --remote-debugging-pipe."""

    def __init__(self, to_browser, from_browser):
        self.out = os.fdopen(to_browser, "wb", buffering=0)
        self.inp = os.fdopen(from_browser, "rb", buffering=0)
        self.buffer = b""
        self.next_id = 0

    def send(self, method, params=None, session=None):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session:
            message["sessionId"] = session
        self.out.write(json.dumps(message).encode() + b"\0")
        return self.next_id

    def receive(self):
        while b"\0" not in self.buffer:
            chunk = self.inp.read(65536)
            if not chunk:
                raise EOFError("the browser closed its pipe")
            self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def close(self):
        self.out.close()
        self.inp.close()


PAINTED_JS = "new Promise(r => requestAnimationFrame(() => requestAnimationFrame(() => r(true))))"


def follow_chromium(tools, t0):
    """Attaches to the app's page, then times its load event and paint."""
    since = lambda: (time.time_ns() - t0) / 1e6
    tools.send("Target.setDiscoverTargets", {"discover": True})
    session = loaded = None
    waiting = {}
    while True:
        message = tools.receive()
        method = message.get("method")
        if method == "Target.targetCreated" and not session:
            info = message["params"]["targetInfo"]
            if info["type"] == "page":
                waiting[tools.send("Target.attachToTarget", {"targetId": info["targetId"], "flatten": True})] = "attach"
        elif message.get("id") in waiting:
            what = waiting.pop(message["id"])
            if what == "attach":
                session = message["result"]["sessionId"]
                tools.send("Page.enable", session=session)
                waiting[tools.send("Runtime.evaluate", {"expression": "document.readyState + ' ' + location.href"},
                                   session)] = "state"
            elif what == "state":
                # The page's own load must still be ahead (the target may
                # still show its first empty document), or it was missed.
                state, href = message["result"]["result"]["value"].split(" ", 1)
                if state == "complete" and href != "about:blank" and loaded is None:
                    return {"error": "attached after the page had loaded"}
            elif what == "painted":
                return {"loaded_ms": loaded, "painted_ms": since()}
        elif method == "Page.loadEventFired" and message.get("sessionId") == session and loaded is None:
            loaded = since()
            waiting[tools.send("Runtime.evaluate", {"expression": PAINTED_JS, "awaitPromise": True}, session)] = \
                "painted"


def run_chromium(chromium, url, spki, env, scratch):
    to_browser_r, to_browser_w = os.pipe()
    from_browser_r, from_browser_w = os.pipe()

    def pipes():
        os.dup2(to_browser_r, 3)
        os.dup2(from_browser_w, 4)

    argv = [chromium, f"--app={url}", f"--user-data-dir={os.path.join(scratch, 'run', 'chromium')}",
            f"--window-size={WINDOW[0]},{WINDOW[1]}", "--no-first-run", "--no-default-browser-check",
            "--password-store=basic", "--remote-debugging-pipe"]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # Chromium refuses to run as root with its sandbox
    if spki:
        argv.append(f"--ignore-certificate-errors-spki-list={spki}")
    t0 = time.time_ns()
    process = subprocess.Popen(argv, env=env, preexec_fn=pipes, close_fds=False,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(to_browser_r)
    os.close(from_browser_w)
    tools = DevTools(to_browser_w, from_browser_r)
    result = {}

    def follow():
        try:
            result.update(follow_chromium(tools, t0))
        except (EOFError, KeyError, ValueError) as error:
            result.update(error=str(error))

    reader = threading.Thread(target=follow, daemon=True)
    reader.start()
    reader.join(RUN_LIMIT_S)
    result = finish_run(process, t0, dict(result, program="chromium"))
    tools.close()
    return result


# ---- the comparison

def median(values):
    return statistics.median(values) if values else float("nan")


def print_table(case, names, results, rounds):
    print(f"\n== {case}: medians of {rounds} alternating rounds (ms from launch; MB of the process tree at 10 s;"
          " started: the page's load began, not seen in Chromium)")
    fields = [("started_ms", "started"), ("loaded_ms", "loaded"), ("painted_ms", "painted"), ("rss_mb", "RSS"),
              ("pss_mb", "PSS")]
    print(f"{'program':<16}" + "".join(f"{label:>10}" for _, label in fields) + f"{'load->paint':>13}{'failed':>8}")
    medians = {}
    for name in names:
        good = [r for r in results[name] if "error" not in r]
        medians[name] = {field: median([r[field] for r in good if field in r]) for field, _ in fields}
        paint = median([r["painted_ms"] - r["loaded_ms"] for r in good])
        print(f"{name:<16}" + "".join(f"{medians[name][f]:>10.1f}" for f, _ in fields) +
              f"{paint:>13.1f}{len(results[name]) - len(good):>8}")
    return medians


def print_ratios(medians, results, pairs):
    """Two readings of each ratio: of the medians, and the median of the
    ratios within each round (robust to load that drifts over the run)."""
    fields = ("loaded_ms", "painted_ms", "rss_mb", "pss_mb")
    print(f"{'ratio (of medians | per round)':<36}" + "".join(f"{label:>16}" for label in ("loaded", "painted", "RSS", "PSS")))
    for a, b in pairs:
        if a not in medians or b not in medians:
            continue
        cells = []
        for field in fields:
            rounds = [ra[field] / rb[field] for ra, rb in zip(results[a], results[b])
                      if "error" not in ra and "error" not in rb and field in ra and field in rb and rb[field] > 0]
            per_round = median(rounds) if rounds else float("nan")
            cells.append(f"{medians[a][field] / medians[b][field]:>9.3f}{per_round:>7.3f}")
        print(f"{a + ' / ' + b:<36}" + "".join(cells))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, help="build folder with bench/startup")
    parser.add_argument("--baseline", help="another build folder whose shell runs beside, as shell-baseline")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--scratch", required=True)
    parser.add_argument("--chromium", default=shutil.which("chromium"))
    parser.add_argument("--cases", default="offline,hosted")
    args = parser.parse_args()

    scratch = args.scratch
    pages = os.path.join(scratch, "pages")
    subprocess.run([os.path.join(args.build, "bench/startup/bench_page_export"), pages], check=True)
    with open(os.path.join(pages, "csp.txt")) as f:
        policy = f.read()
    origin = None
    with open(os.path.join(args.build, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("KV_APP_ORIGIN:"):
                origin = line.split("=", 1)[1].strip()
    host = urllib.parse.urlsplit(origin).hostname

    pki = os.path.join(scratch, "pki")
    os.makedirs(pki, exist_ok=True)
    ca, server_tls, spki = make_pki(pki, host)
    with open(os.path.join(scratch, "hosts"), "w") as f:
        f.write(f"127.0.0.1 localhost\n::1 localhost\n127.0.0.1 {host}\n")
    bind(os.path.join(scratch, "hosts"), "/etc/hosts")
    bind(ca, "/etc/ssl/certs/ca-certificates.crt")

    handler = page_handler(pages, policy)
    start_server(8080, handler)
    floor = os.path.join(args.build, "bench/startup/bench_floor")
    shells = [("shell", os.path.join(args.build, "bench/startup/bench_shell"))]
    if args.baseline:
        shells.append(("shell-baseline", os.path.join(args.baseline, "bench/startup/bench_shell")))

    for case in args.cases.split(","):
        hosted = case == "hosted"
        server = start_server(443, handler, server_tls) if hosted else None
        local_url = f"https://{host}/" if hosted else "app://localhost/index.html"
        browser_url = f"https://{host}/" if hosted else "http://127.0.0.1:8080/index.html"
        programs = [("floor-default", lambda env: run_webkit_program([floor, pages, local_url, "default"], env)),
                    ("floor-never", lambda env: run_webkit_program([floor, pages, local_url, "never"], env)),
                    ("floor-software", lambda env: run_webkit_program([floor, pages, local_url, "software"], env))]
        for name, binary in shells:
            programs.append((name, lambda env, binary=binary: run_webkit_program(
                [binary], dict(env, KV_BENCH_CA=ca) if hosted else env)))
        if args.chromium:
            programs.append(("chromium", lambda env: run_chromium(args.chromium, browser_url, spki if hosted else None,
                                                                  env, scratch)))
        results = {name: [] for name, _ in programs}
        # A first round that is not counted starts what the session starts
        # once (the accessibility bus) and warms the file cache.
        for round_ in range(-1, args.runs):
            # Each round starts one program further on, so that no program
            # always follows the same one.
            shift = max(round_, 0) % len(programs)
            for name, run in programs[shift:] + programs[:shift]:
                result = run(fresh_environment(scratch))
                if round_ < 0:
                    continue
                results[name].append(result)
                if "error" in result:
                    print(f"{case} round {round_ + 1} {name}: {result['error']}", file=sys.stderr)
                    if os.environ.get("KV_BENCH_VERBOSE"):
                        with open(os.path.join(scratch, "run", "stderr.log"), errors="replace") as f:
                            print(f.read()[-3000:], file=sys.stderr)
        if server:
            server.shutdown()
        medians = print_table(case, [name for name, _ in programs], results, args.runs)
        pairs = [("shell", "floor-software"), ("shell", "floor-never"), ("shell", "floor-default"),
                 ("shell", "chromium"), ("shell-baseline", "floor-default"), ("shell-baseline", "floor-never"),
                 ("shell-baseline", "chromium"), ("shell", "shell-baseline"), ("floor-never", "floor-default"),
                 ("floor-software", "floor-never")]
        print_ratios(medians, results, pairs)
        with open(os.path.join(scratch, f"{case}.json"), "w") as f:
            json.dump(results, f)
    sys.stdout.flush()


if __name__ == "__main__":
    main()
