#!/usr/bin/env python3
"""The web page in headless Chromium: served from 127.0.0.1, loaded, started with a click, then
checked through the page's test hook (the frames drawn at chosen times, the music playing).

usage: page_test.py PAGE_DIR DATA_DIR
PAGE_DIR holds pelmo.html and the rest of the page; DATA_DIR the content it was built with (the
pictures the frames are compared with). Chromium is driven over its DevTools pipe (no other
packages needed). Prints the load time, the frame rate and the page's size; exits 1 on a failure.
"""
import base64
import functools
import http.server
import json
import os
import select
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time


class Failure(Exception):
    pass


def log(text):
    print(text, flush=True)


# ---- a tiny static server on 127.0.0.1 --------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, ".wasm": "application/wasm"}

    def do_GET(self):
        if self.path.split("?")[0].lstrip("/") in self.server.missing:
            self.send_error(404)
            return
        super().do_GET()

    def log_message(self, *args):
        pass


class QuietServer(http.server.ThreadingHTTPServer):
    def handle_error(self, request, client_address):
        pass  # the browser dropping a connection it no longer needs


def serve(directory, missing=()):
    """Serves the folder on a free port of 127.0.0.1, answering 404 for the paths in `missing`."""
    handler = functools.partial(QuietHandler, directory=directory)
    server = QuietServer(("127.0.0.1", 0), handler)
    server.missing = set(missing)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- Chromium over the DevTools pipe (file descriptors 3 and 4, messages ending in NUL) -------

class Browser:
    def __init__(self, profile):
        to_browser_read, self.to_browser = os.pipe()
        self.from_browser, from_browser_write = os.pipe()
        chromium = shutil.which("chromium") or shutil.which("chromium-browser")
        args = [chromium, "--headless=new", "--remote-debugging-pipe", "--enable-unsafe-swiftshader",
                "--use-angle=swiftshader", "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--no-default-browser-check", "--mute-audio",
                "--user-data-dir=" + profile, "--window-size=800,600", "about:blank"]
        if os.geteuid() == 0:
            args.insert(2, "--no-sandbox")

        def plumb():  # in the child: the pipe ends become descriptors 3 and 4 (copied out of the way first)
            reading, writing = os.dup(to_browser_read), os.dup(from_browser_write)
            os.dup2(reading, 3)
            os.dup2(writing, 4)

        with open(os.path.join(profile, "stderr.txt"), "wb") as stderr:
            self.process = subprocess.Popen(args, preexec_fn=plumb, close_fds=False, stdin=subprocess.DEVNULL,
                                            stdout=subprocess.DEVNULL, stderr=stderr)
        os.close(to_browser_read)
        os.close(from_browser_write)
        self.buffer = b""
        self.next_id = 0
        self.events = []
        self.session = None

    def _read_message(self, deadline):
        while b"\0" not in self.buffer:
            if time.monotonic() > deadline:
                raise Failure("Chromium did not answer in time")
            ready, _, _ = select.select([self.from_browser], [], [], 0.5)
            if ready:
                chunk = os.read(self.from_browser, 1 << 20)
                if not chunk:
                    raise Failure("Chromium closed its DevTools pipe (see its stderr.txt)")
                self.buffer += chunk
        message, self.buffer = self.buffer.split(b"\0", 1)
        return json.loads(message)

    def call(self, method, params=None, session=True, timeout=60):
        self.next_id += 1
        message = {"id": self.next_id, "method": method, "params": params or {}}
        if session and self.session:
            message["sessionId"] = self.session
        os.write(self.to_browser, json.dumps(message).encode() + b"\0")
        deadline = time.monotonic() + timeout
        while True:
            reply = self._read_message(deadline)
            if reply.get("id") == self.next_id:
                if "error" in reply:
                    raise Failure(f"{method}: {reply['error']}")
                return reply.get("result", {})
            self.events.append(reply)

    def evaluate(self, expression, timeout=60):
        result = self.call("Runtime.evaluate", {"expression": expression, "returnByValue": True,
                                                "awaitPromise": True}, timeout=timeout)
        if "exceptionDetails" in result:
            raise Failure(f"{expression}: {result['exceptionDetails'].get('text')} "
                          f"{result['exceptionDetails'].get('exception', {}).get('description', '')}")
        return result["result"].get("value")

    def console(self):
        lines = []
        for event in self.events:
            if event.get("method") == "Runtime.consoleAPICalled":
                lines.append(" ".join(str(a.get("value", a.get("description", ""))) for a in event["params"]["args"]))
            elif event.get("method") == "Runtime.exceptionThrown":
                lines.append("exception: " + json.dumps(event["params"]["exceptionDetails"])[:500])
        return lines

    def close(self):
        try:
            self.call("Browser.close", session=False, timeout=5)
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        os.close(self.to_browser)
        os.close(self.from_browser)


def open_page(browser, url):
    target = browser.call("Target.createTarget", {"url": "about:blank"}, session=False)["targetId"]
    browser.session = browser.call("Target.attachToTarget", {"targetId": target, "flatten": True},
                                   session=False)["sessionId"]
    browser.call("Runtime.enable")
    browser.call("Page.enable")
    browser.call("Page.navigate", {"url": url})


def wait_for(browser, condition, what, timeout):
    deadline = time.monotonic() + timeout
    while True:
        state = browser.evaluate("window.Module && Module.pelmoTest ? Module.pelmoTest.state() : null")
        if state and condition(state):
            return state
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}; state {json.dumps(state)}\n" + "\n".join(browser.console()))
        time.sleep(0.1)


def click(browser, selector):
    box = browser.evaluate(f"(() => {{ const r = document.querySelector({json.dumps(selector)})"
                           ".getBoundingClientRect(); return [r.left + r.width / 2, r.top + r.height / 2]; })()")
    for kind in ("mousePressed", "mouseReleased"):
        browser.call("Input.dispatchMouseEvent", {"type": kind, "x": box[0], "y": box[1], "button": "left",
                                                  "clickCount": 1})


# ---- pictures ---------------------------------------------------------------------------------

def read_bmp(path):
    """An uncompressed 24- or 32-bit BMP as rows of (r, g, b), top row first."""
    with open(path, "rb") as f:
        data = f.read()
    offset, = struct.unpack_from("<I", data, 10)
    width, height, _, bits, compression = struct.unpack_from("<iiHHI", data, 18)
    if bits not in (24, 32) or compression not in (0, 3):
        raise Failure(f"{path}: {bits}-bit BMP, compression {compression}: not read here")
    step = bits // 8
    pitch = (width * step + 3) & ~3
    rows = []
    for y in range(abs(height)):
        row_start = offset + (abs(height) - 1 - y if height > 0 else y) * pitch
        row = data[row_start:row_start + width * step]
        rows.append([(row[i + 2], row[i + 1], row[i]) for i in range(0, width * step, step)])
    return width, abs(height), rows


def frame_at(browser, seconds):
    frame = browser.evaluate(f"Module.pelmoTest.frame({seconds})")
    if not frame:
        raise Failure(f"no frame could be drawn at t = {seconds}")
    bgra = base64.b64decode(frame["bgra"])
    return frame["width"], frame["height"], bgra


def channel_extremes(bgra):
    """(largest channel anywhere, smallest channel anywhere) over R, G and B."""
    colour = bytes(b for i, b in enumerate(bgra) if i % 4 != 3)
    return max(colour), min(colour)


def largest_difference(bgra, width, height, picture):
    p_width, p_height, rows = picture
    if (p_width, p_height) != (width, height):
        raise Failure(f"picture {p_width}x{p_height}, frame {width}x{height}")
    worst = 0
    total = 0
    for y in range(height):
        row = rows[y]
        base = y * width * 4
        for x in range(width):
            r, g, b = row[x]
            i = base + x * 4
            d = max(abs(bgra[i + 2] - r), abs(bgra[i + 1] - g), abs(bgra[i] - b))
            total += d
            worst = d if d > worst else worst
    return worst, total / (width * height)


# ---- the test -----------------------------------------------------------------------------------

def check(condition, text, failures):
    log(("ok    " if condition else "FAIL  ") + text)
    if not condition:
        failures.append(text)


def run(page_dir, data_dir):
    failures = []
    size = sum(os.path.getsize(os.path.join(root, f)) for root, _, files in os.walk(page_dir) for f in files)
    parts = {f: os.path.getsize(os.path.join(page_dir, f)) for f in sorted(os.listdir(page_dir))
             if os.path.isfile(os.path.join(page_dir, f))}
    log(f"page size: {size / 1e6:.1f} MB (" + ", ".join(f"{k} {v / 1e6:.2f} MB" for k, v in parts.items())
        + f", data/valdrin.mp3 {os.path.getsize(os.path.join(page_dir, 'data', 'valdrin.mp3')) / 1e6:.2f} MB)")
    server = serve(page_dir)
    url = f"http://127.0.0.1:{server.server_address[1]}/pelmo.html"
    profile = tempfile.mkdtemp(prefix="pelmo-chromium-")
    browser = Browser(profile)
    try:
        opened = time.monotonic()
        open_page(browser, url)
        state = wait_for(browser, lambda s: s["ready"] or s["ended"], "the start screen", 120)
        log(f"load: {time.monotonic() - opened:.2f} s from navigation to the start screen; in the page's own "
            f"count {state['loadSeconds']:.2f} s: program, data and music in after {state['mainSeconds']:.2f} s "
            f"(music decoded after {state['decodeSeconds']:.2f} s), then the program's own loading; "
            f"{state['memoryBytes'] / 1e6:.0f} MB of WebAssembly memory")
        check(state["ready"] and not state["reports"], "the page loaded the demo with no message "
              + json.dumps(state["reports"]), failures)
        if not state["ready"]:
            raise Failure("the page did not get ready")
        check(state["frames"] == 0 and state["audioState"] != "running",
              "nothing plays before the click (frames %d, audio %s)" % (state["frames"], state["audioState"]),
              failures)

        def key(name, code, modifiers=0):  # modifiers: 1 Alt, 2 Ctrl
            for kind in ("keyDown", "keyUp"):
                browser.call("Input.dispatchKeyEvent", {"type": kind, "key": name, "code": name,
                                                        "windowsVirtualKeyCode": code, "modifiers": modifiers})

        def full_screen():
            time.sleep(0.5)
            return browser.evaluate("document.fullscreenElement ? document.fullscreenElement.id : ''")

        key("F1", 112)
        check(full_screen() == "", "F1 before the start: the start screen stays", failures)

        click(browser, "#start")
        begun = wait_for(browser, lambda s: s["frames"] > 0, "the first frame", 30)
        time.sleep(3.0)
        later = browser.evaluate("Module.pelmoTest.state()")
        fps = (later["frames"] - begun["frames"]) / (later["sinceStart"] - begun["sinceStart"])
        log(f"frame rate: {fps:.1f} frames/s over {later['sinceStart'] - begun['sinceStart']:.1f} s of playback; "
            f"demo clock at {later['time']:.2f} s, {later['sinceStart']:.2f} s after the click")
        check(later["audioState"] == "running", f"the music's context runs ({later['audioState']})", failures)
        streams = later["streams"]
        check(len(streams) == 1 and streams[0]["playing"] and streams[0]["seconds"] > 2.0,
              f"the music plays: {json.dumps(streams)}", failures)
        if streams:
            # The music against the page's clock since the click, read together; the timeline's last
            # frame lags by up to a frame.
            check(abs(streams[0]["seconds"] - later["sinceStart"]) < 0.25 and
                  later["sinceStart"] - 1.0 < later["time"] <= later["sinceStart"],
                  f"in step: music at {streams[0]['seconds']:.2f} s, {later['sinceStart']:.2f} s after the click, "
                  f"last frame at {later['time']:.2f} s", failures)
        # Only that frames come: their rate depends on the machine (SwiftShader draws on the CPU).
        check(later["frames"] - begun["frames"] >= 3, f"frames keep coming ({fps:.1f}/s)", failures)

        # Full screen: F1 and back, then a click, left by the browser itself (as Esc does).
        key("F1", 112, modifiers=1)
        check(full_screen() == "", "Alt+F1: a system key, no full screen", failures)
        key("F1", 112)
        check(full_screen() == "canvas", "F1: the canvas fills the screen", failures)
        key("F1", 112)
        check(full_screen() == "", "F1 again: back in the page", failures)
        click(browser, "#canvas")
        check(full_screen() == "canvas", "a click on the picture: full screen", failures)
        browser.evaluate("document.exitFullscreen()")
        check(full_screen() == "", "the browser leaves full screen", failures)
        key("F1", 112)
        check(full_screen() == "canvas", "F1 after that: full screen again", failures)
        key("F1", 112)
        before = browser.evaluate("Module.pelmoTest.state()")
        time.sleep(0.5)
        after = browser.evaluate("Module.pelmoTest.state()")
        check(after["frames"] > before["frames"] and not after["reports"],
              f"frames go on after the switches ({before['frames']} -> {after['frames']})", failures)

        # No t = 4 check here: the page has played past 4 s by now, and a fade switches off for
        # good once its time has passed (as the demo always did), so an earlier time no longer
        # shows it. The desktop frame checks cover t = 4 on a fresh run.
        width, height, frame = frame_at(browser, 30)
        brightest, _ = channel_extremes(frame)
        check(brightest > 40, f"t = 30: the terrain shows (brightest channel {brightest})", failures)
        width, height, frame = frame_at(browser, 77.3)
        _, darkest = channel_extremes(frame)
        check(darkest == 255, f"t = 77.3: the white flash (darkest channel {darkest})", failures)
        width, height, frame = frame_at(browser, 148)
        worst, mean = largest_difference(frame, width, height, read_bmp(os.path.join(data_dir, "istenkep2.bmp")))
        check(worst <= 2, f"t = 148: the picture istenkep2.bmp (largest difference {worst}, mean {mean:.3f})",
              failures)
        final = browser.evaluate("Module.pelmoTest.state()")
        check(not final["reports"], "no message box: " + json.dumps(final["reports"]), failures)
        # At 188 s the timeline ends: the program closes, the music stops, the page says so.
        drawn = browser.evaluate("Module.pelmoTest.frame(188)")
        end = browser.evaluate("Module.pelmoTest.state()")
        status = browser.evaluate("document.getElementById('status').textContent")
        check(drawn is None and end["ended"] and end["audioState"] is None and status == "The end.",
              f"t = 188: the end (frame {drawn is not None}, ended {end['ended']}, audio {end['audioState']}, "
              f"page '{status}')", failures)

        # Without the music the program reports the failure in a box and ends, as on the desktop.
        broken = serve(page_dir, missing={"data/valdrin.mp3"})
        try:
            browser.call("Page.navigate", {"url": f"http://127.0.0.1:{broken.server_address[1]}/pelmo.html"})
            state = wait_for(browser, lambda s: s["ended"], "the end after the failure", 60)
            texts = [r["text"] for r in state["reports"]]
            check(not state["ready"] and state["frames"] == 0 and len(texts) == 1 and state["reports"][0]["exiting"]
                  and texts[0].startswith("Generic application error") and texts[0].endswith("This sample will now exit."),
                  "no music: one box with the generic error and the exit text " + json.dumps(state["reports"]), failures)
            shown = browser.evaluate("document.querySelectorAll('#reports .report').length")
            check(shown == 1, f"the box is on the page ({shown})", failures)
            console = "\n".join(browser.console())
            check("Generic application error" in console and "log.txt:" in console,
                  "the console carries the box and the scene reader's log", failures)
        finally:
            broken.shutdown()
    except Failure as failure:
        failures.append(str(failure))
        log("FAIL  " + str(failure))
    finally:
        console = browser.console()
        browser.close()
        server.shutdown()
        if failures:
            log("the page's console:\n  " + "\n  ".join(console[-40:]))
        shutil.rmtree(profile, ignore_errors=True)
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    failures = run(sys.argv[1], sys.argv[2])
    log(f"web page test: {'passed' if not failures else str(len(failures)) + ' failed'}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
