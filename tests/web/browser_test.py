#!/usr/bin/env python3
"""The web view in a real headless Chromium, driven over its DevTools protocol: pages decoded
from a file appear live, the search finds them, the page fits a phone's width, and a server with
a login refuses the page without one and with a wrong password. Every wait is bounded.

Usage: browser_test.py PELORAND_CLI WAV_FILE [SCREENSHOT_DIR]
Exit status 77 (skipped) only when Chromium is not installed."""
import base64
import json
import os
import shutil
import socket
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import urllib.request

SKIP = 77


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def wait_for(what, check, patience=20.0):
    deadline = time.monotonic() + patience
    while time.monotonic() < deadline:
        value = check()
        if value:
            return value
        time.sleep(0.1)
    raise AssertionError("timed out waiting for " + what)


class DevTools:
    """A minimal WebSocket client for one page's DevTools endpoint."""

    def __init__(self, url):
        host_port, path = url[len("ws://"):].split("/", 1)
        host, port = host_port.split(":")
        self.sock = socket.create_connection((host, int(port)), timeout=30)
        key = base64.b64encode(os.urandom(16)).decode()
        self.sock.sendall((f"GET /{path} HTTP/1.1\r\nHost: {host_port}\r\nUpgrade: websocket\r\n"
                           f"Connection: Upgrade\r\nSec-WebSocket-Key: {key}\r\n"
                           "Sec-WebSocket-Version: 13\r\n\r\n").encode())
        answer = b""
        while b"\r\n\r\n" not in answer:
            chunk = self.sock.recv(4096)
            if not chunk:
                raise AssertionError("DevTools refused the connection")
            answer += chunk
        if b" 101 " not in answer.split(b"\r\n")[0]:
            raise AssertionError("DevTools answered " + answer.split(b"\r\n")[0].decode())
        self.pending = answer.split(b"\r\n\r\n", 1)[1]
        self.next_id = 0
        self.events = []

    def _read(self, count):
        while len(self.pending) < count:
            chunk = self.sock.recv(65536)
            if not chunk:
                raise AssertionError("DevTools closed the connection")
            self.pending += chunk
        data, self.pending = self.pending[:count], self.pending[count:]
        return data

    def _message(self):
        payload = b""
        while True:
            head = self._read(2)
            length = head[1] & 0x7F
            if length == 126:
                length = struct.unpack(">H", self._read(2))[0]
            elif length == 127:
                length = struct.unpack(">Q", self._read(8))[0]
            payload += self._read(length)
            if head[0] & 0x80:
                return json.loads(payload)

    def call(self, method, **params):
        self.next_id += 1
        body = json.dumps({"id": self.next_id, "method": method, "params": params}).encode()
        header = bytes([0x81])
        if len(body) < 126:
            header += bytes([0x80 | len(body)])
        elif len(body) < 65536:
            header += bytes([0x80 | 126]) + struct.pack(">H", len(body))
        else:
            header += bytes([0x80 | 127]) + struct.pack(">Q", len(body))
        mask = os.urandom(4)
        self.sock.sendall(header + mask + bytes(b ^ mask[i % 4] for i, b in enumerate(body)))
        while True:
            message = self._message()
            if "method" in message:
                self.events.append(message)
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise AssertionError(f"{method}: {message['error']}")
                return message.get("result", {})

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def open(self, url):
        self.call("Page.navigate", url=url)
        wait_for("the page " + url, lambda: self.evaluate("document.readyState") == "complete")

    def screenshot(self, path):
        data = self.call("Page.captureScreenshot", format="png")["data"]
        with open(path, "wb") as out:
            out.write(base64.b64decode(data))


def start_chromium(work):
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    if chromium is None:
        print("SKIPPED: Chromium is not installed (tools/deps.sh installs it)")
        sys.exit(SKIP)
    profile = os.path.join(work, "profile")
    process = subprocess.Popen(
        [chromium, "--headless=new", "--no-sandbox", "--disable-gpu", "--no-first-run",
         "--disable-extensions", "--disable-background-networking", "--window-size=1000,800",
         "--remote-debugging-port=0", "--remote-allow-origins=*", f"--user-data-dir={profile}",
         "about:blank"],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    active = os.path.join(profile, "DevToolsActivePort")
    wait_for("Chromium's DevTools port",
             lambda: os.path.exists(active) and len(open(active).read().split()) >= 2, 30)
    port = open(active).read().split()[0]

    def page_url():
        with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as answer:
            pages = [t for t in json.load(answer) if t.get("type") == "page"]
        return pages[0]["webSocketDebuggerUrl"] if pages else None

    return process, DevTools(wait_for("Chromium's page", page_url, 30))


def serve(cli, work, port, *extra):
    process = subprocess.Popen(
        [cli, "--no-log", "--archive", "pages.db", "--serve", f"127.0.0.1:{port}", *extra],
        cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def answering():
        if process.poll() is not None:
            raise AssertionError("pelorand-cli --serve ended: " + process.stderr.read().decode())
        with socket.socket() as s:
            return s.connect_ex(("127.0.0.1", port)) == 0

    wait_for("the server on port %d" % port, answering)
    return process


def main():
    cli, wav = sys.argv[1], sys.argv[2]
    shots = sys.argv[3] if len(sys.argv) > 3 else None
    work = tempfile.mkdtemp(prefix="pelorand-web-")
    processes = []
    try:
        # No archive yet: the decoder creates it once the page is open, so every page reaches
        # the browser live.
        port = free_port()
        processes.append(serve(cli, work, port))
        chromium, page = start_chromium(work)
        processes.append(chromium)
        base = f"http://127.0.0.1:{port}/"

        page.open(base)
        wait_for("the live stream", lambda: page.evaluate(
            "document.getElementById('status').textContent") == "live")
        # Decoded from the work folder, so that its name is the same wherever the test runs.
        shutil.copy(wav, os.path.join(work, "test.wav"))
        subprocess.run([cli, "--no-log", "--archive", "pages.db", "test.wav"], cwd=work,
                       check=True, timeout=60, stdout=subprocess.DEVNULL)
        live = "Array.from(document.querySelectorAll('#live-pages .text'), e => e.textContent)"
        texts = wait_for("the decoded pages in the live list",
                         lambda: (lambda t: t if t and len(t) >= 3 else None)(page.evaluate(live)))
        assert any("Call the office" in t for t in texts), texts
        assert any("Hello from Pelorand" in t for t in texts), texts
        assert len(texts) == len(set(page.evaluate(
            "Array.from(document.querySelectorAll('#live-pages .page'), e => e.dataset.id)"))), \
            "a page shown twice"
        # A damaged page, as another writer of the archive would add it, shows its mark.
        with sqlite3.connect(os.path.join(work, "pages.db")) as archive:
            archive.execute(
                "INSERT INTO pages (received_ms, baud, ric, function, type, text, corrected_bits,"
                " damaged, source) VALUES (?, 1200, 273040, 3, 'Alphanummeric', ?, 3, 1, ?)",
                (int(time.time() * 1000), "Call the of?ice, 555-01?0", "test.wav"))
        marked = "Array.from(document.querySelectorAll('#live-pages .page.damaged .mark'), " \
                 "e => e.textContent)"
        assert wait_for("the damaged page's mark", lambda: page.evaluate(marked)) == ["damaged"]
        if shots:
            page.screenshot(os.path.join(shots, "web.png"))

        # The search, run from a link as the form runs it.
        page.open(base + "#search?match=office")
        found = "Array.from(document.querySelectorAll('#found-pages .text'), e => e.textContent)"
        texts = wait_for("the search's results", lambda: page.evaluate(found))
        assert texts == ["Call the office, 555-0100"], texts
        page.open(base + "#search?match=%28")
        error = wait_for("the search's error", lambda: page.evaluate(
            "document.getElementById('search-error').hidden ? '' : "
            "document.getElementById('search-error').textContent"))
        assert error.startswith("match is refused"), error

        # A phone's width: nothing wider than the screen.
        page.call("Emulation.setDeviceMetricsOverride", width=390, height=844,
                  deviceScaleFactor=2, mobile=True)
        page.open(base + "#search?ric=1234567")
        wait_for("the search on a phone", lambda: page.evaluate(found))
        overflow = page.evaluate("document.documentElement.scrollWidth - window.innerWidth")
        assert overflow <= 0, f"the page is {overflow} pixels wider than a phone's screen"
        if shots:
            page.screenshot(os.path.join(shots, "web-phone.png"))
        page.call("Emulation.clearDeviceMetricsOverride")

        # A second server on the same archive, with a login.
        subprocess.run([cli, "--serve-users", "users", "--add-web-user", "alice"], cwd=work,
                       input=b"correct horse\n", check=True, timeout=30)
        guarded = free_port()
        processes.append(serve(cli, work, guarded, "--serve-users", "users"))
        page.call("Network.enable")
        for header, refused in [(None, True), ("alice:wrong password", True),
                                ("alice:correct horse", False)]:
            headers = {"Authorization": "Basic " + base64.b64encode(header.encode()).decode()} \
                if header else {}
            page.call("Network.setExtraHTTPHeaders", headers=headers)
            page.events.clear()
            page.open(f"http://127.0.0.1:{guarded}/#search?match=Pelorand")
            if refused:
                # Chromium answers a refused login with its own error page.
                wait_for("the refusal", lambda: any(
                    e["method"] == "Network.responseReceived" and
                    e["params"]["response"]["url"].startswith(f"http://127.0.0.1:{guarded}/") and
                    e["params"]["response"]["status"] == 401 for e in page.events))
                time.sleep(0.5)
                assert page.evaluate("document.getElementById('live')") is None
            else:
                texts = wait_for("the search behind the login", lambda: page.evaluate(found))
                assert texts == ["Hello from Pelorand"], texts

        # Open to the network without a login: refused with the way to add one.
        refused = subprocess.run([cli, "--no-log", "--archive", "pages.db", "--serve",
                                  f"0.0.0.0:{free_port()}"], cwd=work, capture_output=True,
                                 timeout=30)
        assert refused.returncode == 1, refused
        assert b"will not serve on 0.0.0.0 without a login or a token: add a user with " \
               b"pelorand-cli --serve-users FILE --add-web-user NAME" in refused.stderr, refused
        print("the web view passed in Chromium")
    finally:
        for process in processes:
            process.terminate()
        for process in processes:
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
