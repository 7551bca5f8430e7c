#!/usr/bin/python3
"""The page in a real browser, looked at as a person would: headless Chromium, driven over its
DevTools protocol, opens the built page from a static server on 127.0.0.1 started here.

    tests/web/page_test.py PAGE_FOLDER [unittest arguments]

Chromium comes from Debian's package (/usr/bin/chromium, or NOISELIFE_CHROMIUM); nothing here
downloads a browser.
"""
import base64
import functools
import http.server
import json
import math
import os
import queue
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse
import urllib.request
import zlib

import websocket

PAGE = os.path.abspath(sys.argv.pop(1)) if len(sys.argv) > 1 else ""
CHROMIUM = os.environ.get("NOISELIFE_CHROMIUM", "/usr/bin/chromium")
# The desktop build, to compare a seed's run with: run in an X server of its own (Xvfb), with
# Space held by xdotool.
DESKTOP = os.environ.get("NOISELIFE_DESKTOP", "")
BLOCK = re.compile(r"\nCycles: (\d+)\nPercentage full: (\d+)%")


def read(path):
    with open(path) as f:
        return f.read()


class Server:
    """The page's folder over HTTP on a free port of 127.0.0.1, in a thread of its own."""

    def __init__(self, folder):
        class Quiet(http.server.SimpleHTTPRequestHandler):
            def log_message(self, *args):
                pass

        handler = functools.partial(Quiet, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
        self.url = "http://127.0.0.1:%d/" % self.httpd.server_address[1]
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


class Browser:
    """One headless Chromium and its one page, over the DevTools protocol."""

    def __init__(self, *flags, width=1000, height=900):
        self.profile = tempfile.mkdtemp(prefix="noiselife-chromium-")
        command = [CHROMIUM, "--headless=new", "--remote-debugging-port=0", "--user-data-dir=" + self.profile,
                   "--no-first-run", "--no-default-browser-check", "--disable-gpu", "--disable-extensions",
                   "--window-size=%d,%d" % (width, height), *flags, "about:blank"]
        if os.geteuid() == 0:
            command.insert(1, "--no-sandbox")  # Chromium refuses to run as root with its sandbox
        self.process = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        port_file = os.path.join(self.profile, "DevToolsActivePort")
        deadline = time.monotonic() + 30
        while not (os.path.exists(port_file) and read(port_file).count("\n") >= 1):
            if time.monotonic() > deadline or self.process.poll() is not None:
                self.close()
                raise RuntimeError("Chromium did not start")
            time.sleep(0.05)
        port = int(read(port_file).split()[0])
        targets = json.load(urllib.request.urlopen("http://127.0.0.1:%d/json/list" % port))
        page = next(t for t in targets if t["type"] == "page")
        self.socket = websocket.create_connection(page["webSocketDebuggerUrl"], timeout=60, suppress_origin=True)
        self.next_id = 0
        self.replies = {}
        self.events = queue.Queue()
        self.lock = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()
        self.call("Runtime.enable")
        self.call("Page.enable")

    def _read(self):
        try:
            while True:
                message = json.loads(self.socket.recv())
                if "id" in message:
                    with self.lock:
                        self.replies[message["id"]] = message
                        self.lock.notify_all()
                else:
                    self.events.put(message)
        except Exception:
            with self.lock:
                self.replies[None] = None
                self.lock.notify_all()

    def call(self, method, **params):
        with self.lock:
            self.next_id += 1
            ident = self.next_id
        self.socket.send(json.dumps({"id": ident, "method": method, "params": params}))
        with self.lock:
            if not self.lock.wait_for(lambda: ident in self.replies or None in self.replies, 60):
                raise RuntimeError("no answer to " + method)
            reply = self.replies.pop(ident, None)
        if reply is None:
            raise RuntimeError("the browser went away during " + method)
        if "error" in reply:
            raise RuntimeError("%s: %s" % (method, reply["error"]))
        return reply["result"]

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True, awaitPromise=True)
        if "exceptionDetails" in result:
            raise RuntimeError("%s: %s" % (expression, result["exceptionDetails"]))
        return result["result"].get("value")

    def frames(self, count):
        """Waits until the page has had `count` more animation frames: at 60 a second, one
        generation each."""
        self.evaluate("""new Promise(done => { let left = %d;
            const next = () => --left <= 0 ? done() : requestAnimationFrame(next);
            requestAnimationFrame(next); })""" % count)

    def open(self, url, started=True):
        """Loads the page; unless told otherwise, waits until its program has started."""
        self.call("Page.navigate", url=url)
        deadline = time.monotonic() + 30
        if not started:
            # The new document, loaded: the old one may still answer just after navigating.
            while self.evaluate("location.href") != url or self.evaluate("document.readyState") != "complete":
                if time.monotonic() > deadline:
                    raise RuntimeError("the page never loaded")
                time.sleep(0.05)
            return
        while not self.evaluate("!!(window.Module && Module.canvasContext)"):
            if time.monotonic() > deadline:
                raise RuntimeError("the page never started its program: " + str(self.evaluate(
                    "document.getElementById('problem').textContent")))
            time.sleep(0.05)

    def key(self, kind, repeat=False):
        """Space, as the keyboard sends it: kind is keyDown or keyUp."""
        self.call("Input.dispatchKeyEvent", type=kind, key=" ", code="Space", windowsVirtualKeyCode=32,
                  nativeVirtualKeyCode=32, autoRepeat=repeat)

    def console_text(self):
        return self.evaluate("document.getElementById('console').textContent")

    def console_messages(self):
        """What reached the browser's own console since the last call."""
        messages = []
        while True:
            try:
                event = self.events.get_nowait()
            except queue.Empty:
                return messages
            if event["method"] == "Runtime.consoleAPICalled":
                messages.append(" ".join(str(a.get("value", "")) for a in event["params"]["args"]))

    def close(self):
        try:
            self.socket.close()
        except Exception:
            pass
        self.process.terminate()
        try:
            self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# The canvas's own pixels: how many are white, black and anything else.
CANVAS_COLOURS = """(() => {
  const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 320, 240).data;
  let white = 0, black = 0, other = 0;
  for (let i = 0; i < data.length; i += 4) {
    const [r, g, b, a] = [data[i], data[i + 1], data[i + 2], data[i + 3]];
    if (a === 255 && r === 255 && g === 255 && b === 255) white++;
    else if (a === 255 && r === 0 && g === 0 && b === 0) black++;
    else other++;
  }
  return {white, black, other};
})()"""


# Injected before the page's own script: every animation frame gets a number, and every line
# the page logs is kept with the number of the frame that logged it, then passed on.
FRAME_LOG = """(() => {
  const log = [];
  let frame = 0;
  const request = window.requestAnimationFrame.bind(window);
  window.requestAnimationFrame = callback => request(time => { frame++; callback(time); });
  const pass = console.log.bind(console);
  console.log = (...args) => { log.push([frame, String(args[0])]); pass(...args); };
  window.frameLog = log;
})()"""

# Injected instead: animation frames and the clock both belong to the test, which delivers
# frames at whatever rate it likes without waiting for them (testClock.run).
TEST_CLOCK = """(() => {
  let now = 1000, drift = 0;
  const pending = [];
  const log = [];
  let frame = 0;
  // Still within a frame, unless a test makes each reading take testClockStep ms.
  performance.now = () => now + (drift += window.testClockStep || 0);
  window.requestAnimationFrame = callback => { pending.push(callback); return pending.length; };
  console.log = (...args) => { log.push([frame, String(args[0])]); };
  window.testClock = {
    // `count` animation frames `interval` ms apart: how many statistics blocks each printed.
    run(count, interval) {
      const printed = [];
      for (let i = 0; i < count; i++) {
        now += interval;
        frame++;
        const before = log.length;
        for (const callback of pending.splice(0)) callback(now);
        printed.push(log.slice(before).filter(([, line]) => line.startsWith("Cycles: ")).length);
      }
      return printed;
    },
    lines(from) { return log.slice(from).map(([, line]) => line); },
    count() { return log.length; },
  };
})()"""


def desktop_statistics(arguments, until, seconds=60):
    """The blocks the desktop program prints with these arguments, Space held from as soon as
    its window shows until it has printed cycle `until`: {cycle: percentage}."""
    read_end, write_end = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1024x768x24", "-nolisten", "tcp"],
                              pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    program = None
    try:
        with os.fdopen(read_end) as numbers:
            display = ":" + numbers.readline().strip()
        environment = dict(os.environ, DISPLAY=display)
        program = subprocess.Popen([DESKTOP, *arguments], env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        printed = []
        threading.Thread(target=lambda: printed.extend(iter(lambda: program.stdout.read1(65536), b"")), daemon=True).start()
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "Orvanta Application"], env=environment,
                                capture_output=True, text=True, timeout=30).stdout.split()[0]
        subprocess.run(["xdotool", "windowfocus", "--sync", window, "keydown", "space"], env=environment, timeout=30)
        deadline = time.monotonic() + seconds
        blocks = {}
        while time.monotonic() < deadline:
            blocks = dict(blocks_in(b"".join(printed).decode().replace("\r", "")))
            if until in blocks:
                break
            time.sleep(0.05)
        subprocess.run(["xdotool", "keyup", "space"], env=environment, timeout=30)
        return blocks
    finally:
        for process in (program, server):
            if process:
                process.terminate()
                process.wait(10)
        if program:
            program.stdout.close()


def blocks_in(text):
    """The statistics blocks in the console's text, as (cycles, percentage) pairs."""
    return [(int(c), int(p)) for c, p in BLOCK.findall("\n" + text)]


def decode_png(data):
    """Width, height and rows of RGB(A) bytes of an 8-bit, non-interlaced PNG."""
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    position, chunks, header = 8, b"", None
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        body = data[position + 8:position + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            chunks += body
        position += 12 + length
    width, height, depth, colour, _, _, interlace = header
    assert depth == 8 and interlace == 0 and colour in (2, 6)
    size = 4 if colour == 6 else 3
    raw = zlib.decompress(chunks)
    stride = width * size
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - size] if i >= size else 0
            up = previous[i]
            corner = previous[i - size] if i >= size else 0
            if kind == 1:
                line[i] = (line[i] + left) & 255
            elif kind == 2:
                line[i] = (line[i] + up) & 255
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        rows.append(bytes(line))
        previous = line
    return width, height, size, rows


class Page(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not PAGE:
            raise unittest.SkipTest("no page folder given")
        cls.server = Server(PAGE)

    @classmethod
    def tearDownClass(cls):
        cls.server.close()

    def setUp(self):
        self.browser = None

    def tearDown(self):
        if self.browser:
            self.browser.close()

    def start(self, *flags, query="", **size):
        self.browser = Browser(*flags, **size)
        self.browser.open(self.server.url + query)
        return self.browser

    def hold_space(self, blocks, seconds=30):
        """Space held until `blocks` statistics blocks have reached the browser's console (or
        `seconds` have gone by), then released: the blocks, as (cycles, percentage) pairs."""
        browser = self.browser
        browser.console_messages()
        lines = []
        browser.key("keyDown")
        deadline = time.monotonic() + seconds
        while len(blocks_in("\n".join(lines))) < blocks and time.monotonic() < deadline:
            time.sleep(0.05)
            lines += browser.console_messages()
        browser.key("keyUp")
        browser.frames(10)
        return blocks_in("\n".join(lines + browser.console_messages()))

    def start_on_the_tests_clock(self, query=""):
        if self.browser:
            self.browser.close()
        self.browser = Browser()
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=TEST_CLOCK)
        self.browser.open(self.server.url + query)
        return self.browser

    def statistics_on_the_tests_clock(self, query, frames):
        """The statistics of the first `frames` generations, Space held from the start."""
        browser = self.start_on_the_tests_clock(query)
        browser.key("keyDown")
        browser.evaluate("testClock.run(%d, 1000 / 60)" % frames)
        browser.key("keyUp")
        return blocks_in("\n".join(browser.evaluate("testClock.lines(0)")))

    def test_starts_black_then_grows_pure_black_and_white_life(self):
        browser = self.start()
        first = browser.evaluate(CANVAS_COLOURS)
        self.assertEqual(first["other"], 0, first)
        self.assertLess(first["white"], 320 * 240 // 100, "the grid starts empty: %s" % first)
        deadline = time.monotonic() + 20
        while browser.evaluate(CANVAS_COLOURS)["white"] < 500:
            self.assertLess(time.monotonic(), deadline, "life never grew")
            time.sleep(0.05)
        later = browser.evaluate(CANVAS_COLOURS)
        self.assertEqual(later["other"], 0, later)
        self.assertEqual(browser.evaluate("document.getElementById('problem').hidden"), True)

    def test_space_held_prints_a_block_every_generation_to_the_console_and_the_panel(self):
        self.browser = Browser()
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source=FRAME_LOG)
        self.browser.open(self.server.url)
        browser = self.browser
        blocks = self.hold_space(60)
        self.assertGreaterEqual(len(blocks), 60, blocks)
        cycles = [c for c, _ in blocks]
        self.assertEqual(cycles, list(range(cycles[0], cycles[0] + len(cycles))), "counts are not consecutive")
        self.assertTrue(all(0 <= p <= 100 for _, p in blocks))
        # Never two generations in one of the browser's animation frames.
        frames = browser.evaluate("frameLog.filter(([, line]) => line.startsWith('Cycles: ')).map(([frame]) => frame)")
        self.assertEqual(len(frames), len(set(frames)), "an animation frame ran two generations")
        # The panel shows the same text, ending with the newest block, and keeps only the
        # newest lines.
        panel = browser.console_text()
        self.assertTrue(panel.endswith("\n\nCycles: %d\nPercentage full: %d%%" % blocks[-1]), panel[-80:])
        self.assertEqual(blocks_in(panel)[-1], blocks[-1])
        self.assertLessEqual(panel.count("\n") + 1, 300)
        # Released, it stops.
        browser.frames(30)
        self.assertEqual(blocks_in(browser.console_text())[-1], blocks[-1], "it went on printing after the release")

    def test_losing_the_keyboard_or_being_hidden_stops_printing_until_space_is_pressed_again(self):
        browser = self.start()
        leaving = {
            "blur": "window.dispatchEvent(new Event('blur'))",
            "hidden": """Object.defineProperty(document, 'hidden', {value: true, configurable: true});
                         Object.defineProperty(document, 'visibilityState', {value: 'hidden', configurable: true});
                         document.dispatchEvent(new Event('visibilitychange'))""",
        }
        back = {
            "blur": "window.dispatchEvent(new Event('focus'))",
            "hidden": """Object.defineProperty(document, 'hidden', {value: false, configurable: true});
                         Object.defineProperty(document, 'visibilityState', {value: 'visible', configurable: true});
                         document.dispatchEvent(new Event('visibilitychange'))""",
        }
        for way in leaving:
            with self.subTest(way):
                self.assertGreaterEqual(len(self.hold_space(5)), 5, "a press did not print")
                browser.key("keyDown")
                browser.frames(18)
                browser.evaluate(leaving[way])
                browser.frames(6)
                browser.evaluate(back[way])
                browser.console_messages()
                # Space is still down: the keyboard repeats it, which is no new press.
                for _ in range(5):
                    browser.key("keyDown", repeat=True)
                    browser.frames(6)
                self.assertEqual(blocks_in("\n".join(browser.console_messages())), [],
                                 "a Space held across the change printed")
                browser.key("keyUp")

    def test_one_generation_per_slot_whatever_the_rate_of_animation_frames(self):
        """Sixty generations a second at any display rate: each animation frame delivered
        runs at most one, a display of 60 Hz or slower runs one in every frame, and a faster
        one (or the frame limit off) skips frames between slots."""
        browser = self.start_on_the_tests_clock()
        browser.key("keyDown")
        for hertz in (60, 30, 120, 144, 250, 1000):
            with self.subTest(hertz=hertz):
                browser.evaluate("testClock.run(%d, %r)" % (hertz, 1000 / hertz))  # the pace settles
                first = browser.evaluate("testClock.count()")
                printed = browser.evaluate("testClock.run(%d, %r)" % (2 * hertz, 1000 / hertz))
                self.assertLessEqual(max(printed), 1, "two generations in one animation frame")
                if hertz <= 60:
                    self.assertEqual(printed, [1] * len(printed), "a delivered frame ran no generation")
                else:
                    self.assertIn(sum(printed), (119, 120, 121), "generations in two seconds at %d Hz" % hertz)
                cycles = [c for c, _ in blocks_in("\n".join(browser.evaluate("testClock.lines(%d)" % first)))]
                self.assertEqual(cycles, list(range(cycles[0], cycles[0] + len(cycles))), "counts are not consecutive")
        browser.key("keyUp")

    def test_a_screenshot_shows_crisp_square_cells_at_a_whole_scale(self):
        browser = self.start(width=1100, height=1000, query="?world=320x240")
        deadline = time.monotonic() + 20
        while browser.evaluate(CANVAS_COLOURS)["white"] < 500:  # life to look at
            self.assertLess(time.monotonic(), deadline, "life never grew")
            time.sleep(0.05)
        # The start's notice ("F1: keys") over the cells for five seconds, then gone.
        self.assertTrue(browser.evaluate("!!document.getElementById('overlay1')"), "no notice of the keys at the start")
        while not browser.evaluate("document.getElementById('overlay1').hidden"):
            self.assertLess(time.monotonic(), deadline, "the start's notice stayed")
            time.sleep(0.05)
        box = browser.evaluate("""(() => { const canvas = document.getElementById('screen');
            const r = canvas.getBoundingClientRect(), stage = document.getElementById('stage');
            return {left: r.left, top: r.top, width: r.width, height: r.height,
                    rendering: getComputedStyle(canvas).imageRendering, pageWidth: stage.clientWidth,
                    room: stage.clientHeight}; })()""")
        self.assertEqual(box["rendering"], "pixelated")
        scale = int(box["width"] // 320)
        self.assertEqual((box["width"], box["height"]), (320 * scale, 240 * scale), box)
        self.assertEqual(scale, min(box["pageWidth"] // 320, box["room"] // 240), "not the largest scale that fits: %s" % box)
        self.assertGreaterEqual(scale, 2, box)
        self.assertGreater(self.white_cells(int(box["left"]), int(box["top"]), scale, 320, 240), 100, "no life in the screenshot")

    def white_cells(self, left, top, scale, columns, rows):
        """White cells in a screenshot's `columns` x `rows` squares of `scale` pixels from (left,
        top), each square checked to be one colour, pure black or white."""
        shot = self.browser.call("Page.captureScreenshot", format="png")["data"]
        _, _, size, lines = decode_png(base64.b64decode(shot))

        def pixel(x, y):
            return lines[y][x * size:x * size + 3]

        white = 0
        for cy in range(rows):
            for cx in range(columns):
                x, y = left + cx * scale, top + cy * scale
                first = pixel(x, y)
                self.assertIn(first, (b"\x00\x00\x00", b"\xff\xff\xff"), "cell %d,%d is grey" % (cx, cy))
                white += first == b"\xff\xff\xff"
                square = {pixel(x + dx, y + dy) for dy in range(scale) for dx in range(scale)}
                self.assertEqual(square, {first}, "cell %d,%d is not a square of one colour" % (cx, cy))
        return white

    def test_a_world_that_fills_the_page_follows_its_size(self):
        browser = self.start_on_the_tests_clock("?world=fill&scale=3")
        for width, height in ((1000, 900), (700, 520)):
            with self.subTest(size=(width, height)):
                browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=1,
                             mobile=False)
                browser.evaluate("testClock.run(300, 1000 / 60)")
                box = browser.evaluate("""(() => { const canvas = document.getElementById('screen');
                    const r = canvas.getBoundingClientRect(), stage = document.getElementById('stage');
                    const s = stage.getBoundingClientRect();
                    return {left: r.left, top: r.top, width: r.width, height: r.height, cells: [canvas.width, canvas.height],
                            stage: [s.left, s.top], room: [stage.clientWidth, stage.clientHeight]}; })()""")
                left, top = math.ceil(box["stage"][0] - 0.001), math.ceil(box["stage"][1] - 0.001)
                columns = int(box["room"][0] - (left - box["stage"][0])) // 3
                rows = int(box["room"][1] - (top - box["stage"][1])) // 3
                self.assertEqual(box["cells"], [columns, rows], box)
                self.assertEqual((box["left"], box["top"], box["width"], box["height"]), (left, top, columns * 3, rows * 3), box)
                self.assertGreater(self.white_cells(int(left), int(top), 3, columns, rows), 100, "no life in the screenshot")

    def test_a_browser_without_webassembly_is_told_so_in_the_page(self):
        self.browser = Browser()
        # As an old or locked-down browser has it: no WebAssembly before the page's own script runs.
        self.browser.call("Page.addScriptToEvaluateOnNewDocument", source="delete window.WebAssembly")
        self.browser.open(self.server.url, started=False)
        deadline = time.monotonic() + 20
        while self.browser.evaluate("document.readyState") != "complete":
            self.assertLess(time.monotonic(), deadline)
            time.sleep(0.05)
        self.assertEqual(self.browser.evaluate("typeof WebAssembly"), "undefined")
        problem = self.browser.evaluate("[document.getElementById('problem').hidden, document.getElementById('problem').textContent]")
        self.assertEqual(problem, [False, "This browser cannot run the demo: it has no WebAssembly."])

    def test_the_query_string_is_the_command_line_and_a_seed_replays_a_run(self):
        first = self.statistics_on_the_tests_clock("?seed=3141592653", 300)
        self.assertEqual([c for c, _ in first], list(range(1, 301)))
        self.assertEqual(self.statistics_on_the_tests_clock("?seed=3141592653", 300), first, "the same seed, another run")
        self.assertNotEqual(self.statistics_on_the_tests_clock("?seed=2718281828", 300), first, "another seed, the same run")
        # A refusal is said in the panel, as on the desktop's standard error, and nothing runs.
        self.browser.close()
        self.browser = Browser()
        self.browser.open(self.server.url + "?seed=many", started=False)
        deadline = time.monotonic() + 20
        while "The page's Settings list each setting" not in self.browser.console_text():
            self.assertLess(time.monotonic(), deadline, "no refusal in the panel: " + self.browser.console_text())
            time.sleep(0.05)
        self.assertIn("invalid seed 'many'", self.browser.console_text())
        self.assertFalse(self.browser.evaluate("!!Module.canvasContext"), "the program ran after all")

    def assert_the_desktops_statistics(self, query, arguments, generations, least):
        """The page's statistics for the first generations are the desktop's, for every one the
        desktop printed (its first blocks may come before Space reaches its window). Returns
        the desktop's percentage for each of those generations."""
        if not DESKTOP:
            self.skipTest("no desktop program to compare with (NOISELIFE_DESKTOP)")
        page = dict(self.statistics_on_the_tests_clock(query, generations))
        desktop = desktop_statistics(arguments, generations)
        common = [cycle for cycle in range(1, generations + 1) if cycle in desktop]
        self.assertGreaterEqual(len(common), least, "the desktop printed too few blocks: %s" % sorted(desktop)[:5])
        self.assertEqual([(c, page.get(c)) for c in common], [(c, desktop[c]) for c in common])
        return {c: desktop[c] for c in common}

    def test_a_seed_prints_the_desktops_statistics(self):
        common = self.assert_the_desktops_statistics("?seed=20261217&world=480x270", ["--seed", "20261217", "--world", "480x270"], 300, 200)
        self.assertNotEqual(len(set(common.values())), 1, "the run never changed")

    def test_rule_and_density_from_the_query_print_the_desktops_statistics(self):
        common = self.assert_the_desktops_statistics("?rule=highlife&density=0.2&seed=3&world=480x270",
                                                     ["--rule", "highlife", "--density", "0.2", "--seed", "3", "--world", "480x270"], 200, 120)
        self.assertGreater(common[min(common)], 10, "no random start")

    def test_a_generations_rule_from_the_query_runs_as_on_the_desktop_its_dying_cells_grey(self):
        query = "?rule=B2/S345/4&density=0.3&seed=7&world=480x270"
        self.assert_the_desktops_statistics(query, ["--rule", "B2/S345/4", "--density", "0.3", "--seed", "7", "--world", "480x270"], 200, 120)
        browser = self.start_on_the_tests_clock(query)
        browser.evaluate("testClock.run(60, 1000 / 60)")
        colours = browser.evaluate("""(() => { const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, seen = {};
            for (let i = 0; i < d.length; i += 4) { const k = (d[i] << 16) | (d[i + 1] << 8) | d[i + 2]; seen[k] = (seen[k] || 0) + 1; }
            return seen; })()""")
        greys = {int(k): n for k, n in colours.items() if int(k) not in (0, 0xFFFFFF)}
        self.assertEqual(len(greys), 2, "not two greys for the two dying states: %s" % sorted(greys))
        self.assertTrue(all(n > 100 for n in greys.values()), greys)

    def test_occupancy_stays_in_the_desktops_band_at_any_world_size(self):
        for query, size in (("?world=320x240", [320, 240]), ("?world=960x540", [960, 540])):
            with self.subTest(query=query):
                browser = self.start_on_the_tests_clock(query)
                self.assertEqual(browser.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]"), size)
                browser.key("keyDown")
                first = browser.evaluate("testClock.count()")
                browser.evaluate("testClock.run(2400, 1000 / 60)")
                browser.key("keyUp")
                percentages = dict(blocks_in("\n".join(browser.evaluate("testClock.lines(%d)" % first))))
                missing = [c for c in range(1801, 2401) if c not in percentages]
                self.assertEqual(missing, [], "the browser's console lacks blocks")
                mean = sum(percentages[c] for c in range(1801, 2401)) / 600
                self.assertTrue(8.5 <= mean <= 11.5, "mean occupancy %.2f %% over cycles 1,801-2,400" % mean)


    # The overlay's paper, in the canvas's top left corner: how many of its pixels show it.
    # The statistics' paper, in device pixels, on the canvas they lie on over the picture.
    OVERLAY = """(() => {
      const overlay = document.getElementById('overlay0');
      if (!overlay || overlay.hidden) return 0;
      const data = overlay.getContext('2d').getImageData(0, 0, overlay.width, overlay.height).data;
      let paper = 0;
      for (let i = 0; i < data.length; i += 4) paper += data[i] === 0x18 && data[i + 1] === 0x28 && data[i + 2] === 0x3C;
      return paper;
    })()"""

    def test_the_statistics_are_sized_for_the_screen_whatever_the_cell_size(self):
        # At 1920 x 1080 each of their pixels is 2 x 2 of the screen's, as on the desktop, and
        # they lie over the picture's top left: the picture's own pixels are the cells alone.
        for query in ("?world=320x240&stats=1", "?world=fill&scale=1&stats=1"):
            with self.subTest(query=query):
                browser = self.start(query=query, width=1920, height=1080)
                browser.frames(30)
                shown = browser.evaluate("""(() => { const o = document.getElementById('overlay0'), s = document.getElementById('screen');
                    const a = o.getBoundingClientRect(), b = s.getBoundingClientRect();
                    return [o.width, o.height, a.width, Math.round(a.left - b.left), Math.round(a.top - b.top)]; })()""")
                self.assertEqual(shown, [192, 112, 192, 0, 0])
                self.assertGreater(browser.evaluate(self.OVERLAY), 2000)
                paperInPicture = browser.evaluate("""(() => { const c = document.getElementById('screen');
                    const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data; let n = 0;
                    for (let i = 0; i < d.length; i += 4) n += d[i] === 0x18 && d[i + 1] === 0x28 && d[i + 2] === 0x3C;
                    return n; })()""")
                self.assertEqual(paperInPicture, 0, "the statistics were painted into the cells' picture")
                browser.evaluate("document.getElementById('statistics').click()")
                browser.frames(5)
                self.assertEqual(browser.evaluate(self.OVERLAY), 0, "S left the statistics showing")
                self.browser.close()
                self.browser = None
    CANVAS_HASH = """(() => { const c = document.getElementById('screen');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let hash = 0;
      for (let i = 0; i < data.length; i += 4) hash = (hash * 31 + data[i] + 7 * data[i + 1] + 13 * data[i + 2]) | 0;
      return hash; })()"""

    def test_on_a_phone_the_picture_fills_the_screen_and_a_tap_shows_the_statistics(self):
        for width, height, ratio, mobile in ((390, 844, 3, True), (844, 390, 3, True), (1280, 900, 1, False)):
            with self.subTest(size=(width, height)):
                if self.browser:
                    self.browser.close()
                self.browser = browser = Browser(width=width, height=height)
                browser.call("Emulation.setDeviceMetricsOverride", width=width, height=height, deviceScaleFactor=ratio,
                             mobile=mobile)
                browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
                browser.open(self.server.url)
                browser.frames(30)
                box = browser.evaluate("""(() => { const r = document.getElementById('screen').getBoundingClientRect();
                    return {left: r.left, top: r.top, width: r.width, height: r.height, panel: document.getElementById('consolePanel').hidden}; })()""")
                self.assertTrue(box["panel"], "the console panel is open by default")
                self.assertGreaterEqual(box["width"] * box["height"], 0.7 * width * height, box)
                self.assertEqual(browser.evaluate(self.OVERLAY), 0)
                point = {"x": box["left"] + box["width"] / 2, "y": box["top"] + box["height"] / 2}
                browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
                browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
                deadline = time.monotonic() + 10
                while browser.evaluate(self.OVERLAY) < 2000:
                    self.assertLess(time.monotonic(), deadline, "a tap showed no statistics")
                    time.sleep(0.05)

    def test_on_a_narrow_phone_the_settings_fit_and_the_cell_size_is_in_css_pixels(self):
        self.browser = browser = Browser(width=320, height=640)
        browser.call("Emulation.setDeviceMetricsOverride", width=320, height=640, deviceScaleFactor=3, mobile=True)
        browser.open(self.server.url)
        browser.evaluate("document.getElementById('settings').click()")
        browser.frames(5)
        self.assertEqual(browser.evaluate("document.getElementById('scale').value"), "2")
        self.assertEqual(browser.evaluate("Module.cellScale"), 6, "two CSS pixels are six device pixels here")
        # Every field within the screen, and each choice as wide as the words it shows.
        outside = browser.evaluate("""[...document.querySelectorAll('#settingsPanel label, #settingsPanel button')]
            .filter(e => e.getBoundingClientRect().right > innerWidth + 0.5).map(e => e.textContent)""")
        self.assertEqual(outside, [])
        cut = browser.evaluate("""[...document.querySelectorAll('#settingsPanel select')].filter(s => {
            const probe = document.createElement('span');
            probe.style.font = getComputedStyle(s).font;
            probe.style.position = 'absolute';
            probe.textContent = s.options[s.selectedIndex].text;
            document.body.appendChild(probe);
            const wide = probe.getBoundingClientRect().width;
            probe.remove();
            return s.clientWidth < wide; }).map(s => s.id)""")
        self.assertEqual(cut, [], "choices cut short")
        browser.evaluate("document.getElementById('scale').value = '3'")
        browser.evaluate("document.querySelector('#settingsPanel button[type=submit]').click()")
        deadline = time.monotonic() + 20
        while browser.evaluate("!(window.Module && Module.cellScale === 9)"):
            self.assertLess(time.monotonic(), deadline, "three CSS pixels did not make cells of nine")
            time.sleep(0.05)
        self.assertIn("scale=3", browser.evaluate("location.search"))

    def test_on_a_phone_the_help_the_version_and_a_refusal_can_be_read_whole(self):
        self.browser = browser = Browser(width=390, height=844)
        browser.call("Emulation.setDeviceMetricsOverride", width=390, height=844, deviceScaleFactor=3, mobile=True)
        # Whether an element shows, and its text fits the screen's width (wrapped, not cut).
        fits = """(id => { const e = document.getElementById(id), r = e.getBoundingClientRect();
            return !e.hidden && r.width > 0 && r.left >= 0 && r.right <= innerWidth + 0.5 && e.scrollWidth <= e.clientWidth + 1; })"""
        for query, shown in (("?help", "Usage: noiselife"), ("?version", "noiselife 1.0.0")):
            with self.subTest(query=query):
                browser.open(self.server.url + query, started=False)
                deadline = time.monotonic() + 20
                while shown not in browser.console_text() or not browser.evaluate(fits + "('consolePanel')"):
                    self.assertLess(time.monotonic(), deadline, query + " is not shown: " + browser.console_text())
                    time.sleep(0.05)
                self.assertTrue(browser.evaluate("document.getElementById('stage').hidden"), "the black picture still shows")
                self.assertTrue(browser.evaluate(fits + "('console')"), "the text runs off the screen")
        browser.open(self.server.url + "?noise=abc", started=False)
        deadline = time.monotonic() + 20
        while not browser.evaluate(fits + "('problem')"):
            self.assertLess(time.monotonic(), deadline, "no problem shown within the screen")
            time.sleep(0.05)
        said = browser.evaluate("document.getElementById('problem').textContent")
        self.assertIn("invalid noise 'abc'", said)
        self.assertIn("The page's Settings list each setting and what it takes.", said)
        self.assertNotIn("--help", said)
        browser.open(self.server.url + "?colour=red", started=False)
        deadline = time.monotonic() + 20
        while "unknown setting 'colour=red'" not in browser.evaluate("document.getElementById('problem').textContent"):
            self.assertLess(time.monotonic(), deadline, browser.evaluate("document.getElementById('problem').textContent"))
            time.sleep(0.05)

    WHITE = """(() => { const c = document.getElementById('screen');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
      let white = 0;
      for (let i = 0; i < data.length; i += 4) white += data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255;
      return white; })()"""

    def test_in_draw_mode_a_finger_draws_and_out_of_it_a_swipe_moves_the_view(self):
        browser = self.start_on_the_tests_clock("?world=320x240&noise=0")
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)
        browser.evaluate("document.getElementById('pause').click()")
        browser.evaluate("testClock.run(3, 1000 / 60)")
        self.assertEqual(browser.evaluate(self.WHITE), 0)
        box = browser.evaluate("""(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height}; })()""")

        def at(x, y):  # the middle of cell (x, y), in the page's CSS pixels
            return {"x": box["left"] + (x + 0.5) * box["width"] / 320, "y": box["top"] + (y + 0.5) * box["height"] / 240}

        def swipe(points):
            browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[at(*points[0])])
            for point in points[1:]:
                browser.call("Input.dispatchTouchEvent", type="touchMove", touchPoints=[at(*point)])
            browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
            browser.evaluate("testClock.run(2, 1000 / 60)")

        swipe([(20, 100), (300, 100)])
        self.assertEqual(browser.evaluate(self.OVERLAY), 0, "a swipe showed the statistics")
        self.assertEqual(browser.evaluate(self.WHITE), 0, "a swipe drew out of draw mode")
        self.assertTrue(browser.evaluate("Module.wholeOutput"), "a swipe did not move the view")
        browser.evaluate("document.getElementById('fit').click()")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertEqual(browser.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]"),
                         [320, 240], "Fit did not give the world's own picture back")

        browser.evaluate("document.getElementById('draw').click()")
        self.assertFalse(browser.evaluate("document.getElementById('erase').hidden"), "no erase toggle in draw mode")
        swipe([(20, 100), (300, 100), (300, 200)])
        drawn = browser.evaluate(self.WHITE)
        self.assertEqual(drawn, 281 + 100, "a drag drew other than its path")
        self.assertEqual(browser.evaluate(self.OVERLAY), 0, "drawing showed the statistics")
        browser.evaluate("document.getElementById('erase').click()")
        swipe([(300, 100), (300, 200)])
        self.assertEqual(browser.evaluate(self.WHITE), 280, "the erase toggle did not erase")
        browser.evaluate("document.getElementById('clear').click()")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertEqual(browser.evaluate(self.WHITE), 0, "Clear left cells")

        # Out of draw mode, a tap still shows the statistics.
        browser.evaluate("document.getElementById('draw').click()")
        point = at(160, 120)
        browser.call("Input.dispatchTouchEvent", type="touchStart", touchPoints=[point])
        browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        browser.evaluate("testClock.run(10, 1000 / 60)")
        self.assertGreater(browser.evaluate(self.OVERLAY), 2000, "a tap showed no statistics")

    def test_the_wheel_and_a_pinch_zoom_two_fingers_move_the_view_and_fit_shows_it_all(self):
        browser = self.start_on_the_tests_clock("?world=320x240&noise=0&pattern=glider")
        browser.evaluate("document.getElementById('pause').click()")
        browser.evaluate("document.getElementById('restart').click()")  # the glider at the middle, paused
        browser.evaluate("testClock.run(3, 1000 / 60)")
        self.assertEqual(len(browser.evaluate(self.LIVE_CELLS)), 5)
        box = browser.evaluate("""(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height, ratio: devicePixelRatio}; })()""")
        scale = round(box["width"] * box["ratio"] / 320)
        step = 1 << scale.bit_length()  # the power of two above the page's own scale
        if scale & (scale - 1) == 0:
            step = scale * 2
        middle = {"x": box["left"] + 159.5 * box["width"] / 320, "y": box["top"] + 119.5 * box["height"] / 240}

        # A wheel's notch away from the user: one step in, about the pointer.
        browser.call("Input.dispatchMouseEvent", type="mouseWheel", x=middle["x"], y=middle["y"], deltaX=0, deltaY=-100)
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertTrue(browser.evaluate("Module.wholeOutput"))
        self.assertEqual(len(browser.evaluate(self.LIVE_CELLS)), 5 * step * step, "the wheel did not zoom in a step")
        browser.evaluate("document.getElementById('fit').click()")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertEqual(len(browser.evaluate(self.LIVE_CELLS)), 5, "Fit did not show the world whole")

        # Two fingers spread from 40 to 90 pixels apart, about the glider: a step in.
        browser.call("Emulation.setTouchEmulationEnabled", enabled=True, maxTouchPoints=5)

        def fingers(kind, spread, x=0, y=0):
            points = [{"x": middle["x"] - spread / 2 + x, "y": middle["y"] + y, "id": 1},
                      {"x": middle["x"] + spread / 2 + x, "y": middle["y"] + y, "id": 2}]
            browser.call("Input.dispatchTouchEvent", type=kind, touchPoints=points)

        fingers("touchStart", 40)
        for spread in range(45, 95, 5):
            fingers("touchMove", spread)
        browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        browser.evaluate("testClock.run(2, 1000 / 60)")
        zoomed = browser.evaluate(self.LIVE_CELLS)
        self.assertEqual(len(zoomed), 5 * step * step, "the pinch did not zoom in a step")
        self.assertEqual(browser.evaluate(self.OVERLAY), 0, "the pinch showed the statistics")

        # Two fingers moved 30 pixels right and 20 down together: the cells follow them.
        fingers("touchStart", 60)
        for moved in range(1, 11):
            fingers("touchMove", 60, 3 * moved, 2 * moved)
        browser.call("Input.dispatchTouchEvent", type="touchEnd", touchPoints=[])
        browser.evaluate("testClock.run(2, 1000 / 60)")
        dx, dy = round(30 * box["ratio"]), round(20 * box["ratio"])
        self.assertEqual(sorted(map(tuple, browser.evaluate(self.LIVE_CELLS))), sorted((x + dx, y + dy) for x, y in zoomed),
                         "two fingers did not move the view by what they moved")
        browser.evaluate("document.getElementById('fit').click()")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertEqual(len(browser.evaluate(self.LIVE_CELLS)), 5, "Fit did not show the world whole")

    def test_pause_stops_the_picture_and_step_runs_one_generation(self):
        browser = self.start_on_the_tests_clock()
        browser.key("keyDown")
        browser.evaluate("testClock.run(30, 1000 / 60)")
        browser.evaluate("document.getElementById('pause').click()")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        still = browser.evaluate(self.CANVAS_HASH)
        self.assertEqual(sum(browser.evaluate("testClock.run(60, 1000 / 60)")), 0, "a paused world printed")
        self.assertEqual(browser.evaluate(self.CANVAS_HASH), still, "the picture moved while paused")
        self.assertEqual(browser.evaluate("document.getElementById('pause').textContent"), "Resume")
        browser.evaluate("document.getElementById('step').click()")
        self.assertEqual(sum(browser.evaluate("testClock.run(30, 1000 / 60)")), 1, "a step ran other than one generation")
        browser.evaluate("document.getElementById('pause').click()")
        self.assertGreaterEqual(sum(browser.evaluate("testClock.run(60, 1000 / 60)")), 59, "it did not resume")
        browser.key("keyUp")
        cycles = [c for c, _ in blocks_in("\n".join(browser.evaluate("testClock.lines(0)")))]
        self.assertEqual(cycles, list(range(1, len(cycles) + 1)))

    def test_the_bar_and_the_keys_change_speed_and_noise_and_undo_edits(self):
        browser = self.start_on_the_tests_clock("?noise=0&world=64x48&density=0.3&seed=2")
        browser.evaluate("testClock.run(5, 1000 / 60)")

        def click(*ids):
            for id in ids:
                browser.evaluate("document.getElementById(%s).click()" % json.dumps(id))

        def key(code, control=False):
            codes = [17, code] if control else [code]
            for kind, order in (("rawKeyDown", codes), ("keyUp", codes[::-1])):
                for each in order:
                    browser.call("Input.dispatchKeyEvent", type=kind, windowsVirtualKeyCode=each, nativeVirtualKeyCode=each,
                                 modifiers=2 if control else 0)

        def blocks(frames):
            return sum(browser.evaluate("testClock.run(%d, 1000 / 60)" % frames))

        browser.key("keyDown")
        self.assertEqual(blocks(60), 60, "at the default speed")
        click("faster")
        self.assertEqual(blocks(60), 120, "Faster")
        key(189), key(189)
        self.assertEqual(blocks(60), 30, "- twice")
        click("faster", "faster", "faster")
        self.assertEqual(blocks(60), 240, "Faster thrice")
        # As fast as it can, each reading of the clock 10 us on: the frame's share is 11.1 ms.
        browser.evaluate("window.testClockStep = 0.01")
        click("faster")
        fastest = browser.evaluate("testClock.run(3, 1000 / 60)")
        browser.evaluate("window.testClockStep = 0")
        self.assertTrue(all(frame >= 40 for frame in fastest), "as fast as it can: %s a frame" % fastest)
        key(187)  # + at the fastest stays there
        click("slower")
        self.assertEqual(blocks(60), 240, "back from as fast as it can")
        browser.key("keyUp")
        cycles = [c for c, _ in blocks_in("\n".join(browser.evaluate("testClock.lines(0)")))]
        self.assertEqual(cycles, list(range(cycles[0], cycles[0] + len(cycles))), "a generation unreported")
        # The settings panel offers as fast as it can.
        self.assertEqual(browser.evaluate("document.querySelector('label:has([data-part-of=speed])').textContent.trim()"),
                         "as fast as it can")

        # Noise: none on a cleared, paused world leaves it black; on, it flips cells; off again.
        black = lambda: browser.evaluate(CANVAS_COLOURS)["white"] == 0
        click("pause", "clear")
        browser.evaluate("testClock.run(200, 1000 / 60)")  # the notices gone
        click("step")
        browser.evaluate("testClock.run(2, 1000 / 60)")
        self.assertTrue(black(), "the noise was on")
        click("noiseOnOff")
        for _ in range(4):
            key(190)  # the full stop doubles it, to 32/299: enough for life to grow in a small world
        click("pause")
        browser.evaluate("testClock.run(30, 1000 / 60)")
        click("pause")
        browser.evaluate("testClock.run(200, 1000 / 60)")
        self.assertFalse(black(), "Noise did not turn the noise on")
        key(48)  # 0: off again
        click("clear", "step")
        browser.evaluate("testClock.run(200, 1000 / 60)")
        self.assertTrue(black(), "0 did not turn the noise off")

        # Undo and Redo, by the bar and by Ctrl+Z and Ctrl+Y: each gives back the picture.
        browser.evaluate("document.getElementById('restart').click()")
        browser.evaluate("testClock.run(200, 1000 / 60)")
        started = browser.evaluate(self.CANVAS_HASH)
        self.assertFalse(black())
        click("clear")
        browser.evaluate("testClock.run(200, 1000 / 60)")
        self.assertTrue(black())
        pause = lambda: browser.evaluate("document.getElementById('pause').textContent")
        for undo, redo in ((lambda: click("undo"), lambda: click("redo")), (lambda: key(90, True), lambda: key(89, True))):
            click("pause")  # running, so that the undo's pause shows
            browser.evaluate("testClock.run(3, 1000 / 60)")
            self.assertEqual(pause(), "Pause")
            undo()
            browser.evaluate("testClock.run(200, 1000 / 60)")
            self.assertEqual(browser.evaluate(self.CANVAS_HASH), started, "undone")
            self.assertEqual(pause(), "Resume", "the undo paused the world, and the bar says otherwise")
            redo()
            browser.evaluate("testClock.run(200, 1000 / 60)")
            self.assertTrue(black(), "redone")

    LIVE_CELLS = """(() => { const c = document.getElementById('screen');
      const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, live = [];
      for (let i = 0; i < data.length; i += 4) if (data[i] === 255 && data[i + 1] === 255 && data[i + 2] === 255)
        live.push([(i / 4) % c.width, Math.floor(i / 4 / c.width)]);
      return live; })()"""

    def test_a_pattern_from_the_query_runs_as_life_says_and_the_form_offers_the_named_ones(self):
        browser = self.start_on_the_tests_clock("?pattern=glider&noise=0&world=64x48")
        browser.evaluate("testClock.run(30, 1000 / 60)")
        browser.evaluate("document.getElementById('pause').click()")
        browser.evaluate("document.getElementById('restart').click()")  # the glider again, paused
        browser.evaluate("testClock.run(3, 1000 / 60)")
        # The glider's middle cell at the world's, (31, 23).
        glider = [[31, 22], [32, 23], [30, 24], [31, 24], [32, 24]]
        start = browser.evaluate(self.LIVE_CELLS)
        for _ in range(4):
            browser.evaluate("document.getElementById('step').click()")
            browser.evaluate("testClock.run(2, 1000 / 60)")
        moved = browser.evaluate(self.LIVE_CELLS)
        self.assertEqual(sorted(map(tuple, moved)), sorted((x + 1, y + 1) for x, y in start), "four steps on: %s" % moved)
        self.assertEqual(sorted(map(tuple, start)), sorted(map(tuple, glider)), "it started one or more generations on: %s" % start)
        offered = browser.evaluate("[...document.getElementById('pattern').options].map(o => o.value)")
        self.assertEqual(offered[0], "", "the form's first choice is no pattern")
        self.assertIn("gosperglidergun", offered)
        self.assertEqual(browser.evaluate("document.getElementById('pattern').value"), "glider")

    def test_patterns_come_by_link_and_paste_and_the_world_goes_out_as_downloads(self):
        import tempfile
        import urllib.parse
        link = urllib.parse.quote("#C a blinker\nx = 3, y = 1\n3o!\n")
        browser = self.start_on_the_tests_clock("?rle=%s&noise=0&world=64x48" % link)
        browser.evaluate("testClock.run(30, 1000 / 60)")
        browser.evaluate("document.getElementById('pause').click()")
        browser.evaluate("document.getElementById('restart').click()")
        browser.evaluate("testClock.run(3, 1000 / 60)")
        blinker = [(30, 23), (31, 23), (32, 23)]
        self.assertEqual(sorted(map(tuple, browser.evaluate(self.LIVE_CELLS))), blinker, "the link's pattern")
        # A paste with the mouse over cell (5, 5): a block there.
        box = browser.evaluate("""(() => { const r = document.getElementById('screen').getBoundingClientRect();
            return {left: r.left, top: r.top, width: r.width, height: r.height}; })()""")
        browser.call("Input.dispatchMouseEvent", type="mouseMoved", x=box["left"] + 5.5 * box["width"] / 64,
                     y=box["top"] + 5.5 * box["height"] / 48)
        browser.evaluate("""const pasted = new DataTransfer();
            pasted.setData('text/plain', 'x = 2, y = 2\\n2o$2o!');
            document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: pasted}));""")
        browser.evaluate("testClock.run(3, 1000 / 60)")
        live = sorted(map(tuple, browser.evaluate(self.LIVE_CELLS)))
        self.assertEqual(live, sorted(blinker + [(5, 5), (6, 5), (5, 6), (6, 6)]), "the pasted block")
        rle = browser.evaluate("UTF8ToString(Module._noiselife_world_rle())")
        self.assertIn("x = 28, y = 19, rule = B3/S23\n", rle)
        # Save picture: a PNG download of the canvas, its white pixels the live cells.
        folder = tempfile.mkdtemp()
        try:
            browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=folder)
            browser.evaluate("document.getElementById('savePicture').click()")
            deadline, saved = time.monotonic() + 20, []
            while not saved:
                self.assertLess(time.monotonic(), deadline, "no download")
                time.sleep(0.1)
                saved = [name for name in os.listdir(folder) if name.endswith(".png")]
            self.assertRegex(saved[0], r"^Noise Life \d{4}-\d\d-\d\d \d\d-\d\d-\d\d\.png$")
            with open(os.path.join(folder, saved[0]), "rb") as file:
                width, height, size, lines = decode_png(file.read())
            self.assertEqual((width, height), (64, 48))
            white = sorted((x, y) for y in range(height) for x in range(width)
                           if lines[y][x * size:x * size + 3] == b"\xff\xff\xff")
            self.assertEqual(white, live)
        finally:
            shutil.rmtree(folder)
        # A link's pattern over 4 KB is refused in the problem line.
        self.browser.close()
        self.browser = Browser()
        self.browser.open(self.server.url + "?rle=" + "o" * 4097, started=False)
        deadline = time.monotonic() + 20
        while "longer than 4 KB" not in self.browser.evaluate("document.getElementById('problem').textContent"):
            self.assertLess(time.monotonic(), deadline, "no word of the long link")
            time.sleep(0.1)

    def test_query_parameters_take_effect(self):
        browser = self.start_on_the_tests_clock("?world=200x150&speed=30&colors=age&stats=1&seed=42&noise=1/100")
        self.assertEqual(browser.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]"), [200, 150])
        browser.key("keyDown")
        self.assertEqual(sum(browser.evaluate("testClock.run(120, 1000 / 60)")), 60, "speed=30 over two seconds")
        browser.evaluate("testClock.run(240, 1000 / 60)")
        browser.key("keyUp")
        self.assertGreater(browser.evaluate(self.OVERLAY), 2000, "stats=1 showed no statistics")
        self.assertEqual(browser.evaluate("document.getElementById('statistics').getAttribute('aria-pressed')"), "true")
        colours = browser.evaluate("""(() => { const data = document.getElementById('screen').getContext('2d')
            .getImageData(0, 60, 200, 90).data;
            const seen = new Set();
            for (let i = 0; i < data.length; i += 4) seen.add((data[i] << 16) | (data[i + 1] << 8) | data[i + 2]);
            return [...seen]; })()""")
        self.assertIn(0, colours)
        self.assertNotIn(0xFFFFFF, colours, "age colours no cell plain white")
        self.assertGreaterEqual(len(colours), 4, "age shows several colours")
        # No noise, no life.
        browser = self.start_on_the_tests_clock("?noise=0")
        browser.evaluate("testClock.run(120, 1000 / 60)")
        self.assertEqual(browser.evaluate(CANVAS_COLOURS)["white"], 0)

    def test_the_settings_panel_puts_the_choices_in_the_address(self):
        browser = self.start()
        self.assertTrue(browser.evaluate("document.getElementById('settingsPanel').hidden"))
        browser.evaluate("document.getElementById('settings').click()")
        self.assertFalse(browser.evaluate("document.getElementById('settingsPanel').hidden"))
        browser.evaluate("""document.getElementById('speed').value = '30';
            document.getElementById('colors').value = 'fade';
            document.getElementById('settingsPanel').requestSubmit()""")
        deadline = time.monotonic() + 20

        def started_again():
            # The page is being replaced meanwhile: what cannot be asked of it yet is not there yet.
            try:
                return "speed=30" in (browser.evaluate("location.search") or "") and browser.evaluate(
                    "!!(window.Module && Module.canvasContext)")
            except RuntimeError as error:
                if "navigated" not in str(error) and "context" not in str(error):
                    raise
                return False
        while not started_again():
            self.assertLess(time.monotonic(), deadline, "the address did not follow the settings")
            time.sleep(0.05)
        self.assertEqual(browser.evaluate("location.search"), "?speed=30&colors=fade")
        self.assertEqual(browser.evaluate("[document.getElementById('speed').value, document.getElementById('colors').value]"),
                         ["30", "fade"])

    # A box that is part of a setting's field (speed's "as fast as it can") is not a setting.
    FORM_FIELDS = """[...document.querySelectorAll('#settingsPanel input, #settingsPanel select')]
        .filter(f => !f.dataset.partOf).map(f => [f.id, f.type === 'checkbox' ? (f.checked ? '1' : '0') : f.value])"""

    def test_the_form_is_the_programs_table_and_the_page_takes_only_its_own_settings(self):
        browser = self.start()
        fields = dict(browser.evaluate(self.FORM_FIELDS))
        self.assertTrue({"scale", "speed", "noise", "colors", "stats"} <= fields.keys(), fields)
        if DESKTOP:
            usage = subprocess.run([DESKTOP, "--help"], capture_output=True, text=True, timeout=30).stdout
            for name in fields:
                self.assertIn("--" + name + " ", usage, "the form has a setting the program does not")
        # The form's values, every one given at once, run.
        query = "?" + urllib.parse.urlencode([(name, value) for name, value in fields.items() if value != ""])
        browser.open(self.server.url + query)
        self.assertEqual(dict(browser.evaluate(self.FORM_FIELDS)), fields)
        # What only the desktop takes is refused there, and nothing runs.
        for refused in ("root", "window-id=5", "fullscreen"):
            browser.open(self.server.url + "?" + refused, started=False)
            deadline = time.monotonic() + 20
            while "The page's Settings list each setting and what it takes." not in browser.console_text():
                self.assertLess(time.monotonic(), deadline, refused + " was not refused: " + browser.console_text())
                time.sleep(0.05)
            self.assertIn("is for the desktop program only", browser.console_text())
            self.assertFalse(browser.evaluate("!!Module.canvasContext"), refused + " ran")
        # A parameter given twice counts once, as its last value, for the program and the page.
        browser.open(self.server.url + "?stats=1&stats=0")
        browser.frames(60)
        self.assertEqual(browser.evaluate("document.getElementById('statistics').getAttribute('aria-pressed')"), "false")
        self.assertEqual(browser.evaluate(self.OVERLAY), 0, "the statistics show")
        self.assertEqual(dict(browser.evaluate(self.FORM_FIELDS))["stats"], "0")

    def test_apply_changes_speed_noise_rule_and_colours_in_the_running_world(self):
        browser = self.start(query="?world=320x240&seed=4")
        browser.evaluate("window.stillThisPage = true")
        browser.frames(60)

        def apply(reloads=False, **values):
            for name, value in values.items():
                browser.evaluate("document.getElementById(%s).value = %s" % (json.dumps(name), json.dumps(value)))
            browser.evaluate("document.querySelector('#settingsPanel button[type=submit]').click()")
            if not reloads:
                browser.frames(5)

        # The world goes on under the new rule, in the new colours, at the new speed: the same
        # page, and the generations counted on from where they were.
        before = self.hold_space(3)[-1][0]
        apply(colors="age", rule="highlife", speed="30", noise="0.001")
        self.assertTrue(browser.evaluate("window.stillThisPage === true"), "the page was loaded again")
        colours = browser.evaluate("""(() => { const c = document.getElementById('screen');
            const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data, seen = new Set();
            for (let i = 0; i < d.length; i += 4) seen.add((d[i] << 16) | (d[i + 1] << 8) | d[i + 2]);
            return seen.size; })()""")
        self.assertGreater(colours, 3, "no colours of age")
        blocks = self.hold_space(40)
        self.assertGreater(blocks[0][0], before, "the count started again")
        self.assertEqual([c for c, _ in blocks], list(range(blocks[0][0], blocks[0][0] + len(blocks))))
        query = dict(urllib.parse.parse_qsl(browser.evaluate("location.search")[1:]))
        self.assertEqual(query, {"world": "320x240", "seed": "4", "colors": "age", "rule": "highlife", "speed": "30",
                                 "noise": "0.001"})
        # A refused value is said, and changes nothing.
        apply(noise="lots")
        self.assertIn("invalid noise 'lots'", browser.evaluate("document.getElementById('problem').textContent"))
        self.assertEqual(dict(urllib.parse.parse_qsl(browser.evaluate("location.search")[1:]))["noise"], "0.001")
        # A new seed starts the world again, with the page.
        apply(noise="0.001", seed="5", reloads=True)
        deadline = time.monotonic() + 20
        while True:
            try:
                if browser.evaluate("window.stillThisPage !== true && !!(window.Module && Module.canvasContext)"):
                    break
            except RuntimeError:
                pass  # asked as the old page went
            self.assertLess(time.monotonic(), deadline, "a new seed did not start again")
            time.sleep(0.05)
        self.assertIn("seed=5", browser.evaluate("location.search"))
        self.assertIn("\u21BB", browser.evaluate("document.querySelector('label:has(#seed)').textContent"))
        self.assertNotIn("\u21BB", browser.evaluate("document.querySelector('label:has(#speed)').textContent"))

    def test_panels_keys_pastes_and_drops_leave_the_world_and_the_page_sound(self):
        browser = self.start(query="?noise=0&density=0.5&seed=1", width=1000, height=700)
        browser.frames(5)
        browser.evaluate("document.getElementById('pause').click()")
        browser.frames(5)
        rle = "UTF8ToString(Module._noiselife_world_rle())"
        before = browser.evaluate(rle)
        # A panel opened and closed covers the picture, and the world keeps every cell.
        browser.evaluate("document.getElementById('settings').click()")
        browser.frames(5)
        self.assertEqual(browser.evaluate(rle), before, "opening the settings cut the world")
        browser.evaluate("document.getElementById('settings').click()")
        browser.frames(5)
        self.assertEqual(browser.evaluate(rle), before, "closing the settings did not bring the world back")
        # Typed into the Rule field, "replicator" and "B36/S23" go to the field alone: no restart,
        # no statistics, and the Pause button stays as the world is.
        browser.evaluate("document.getElementById('settings').click(); document.getElementById('rule').focus()")
        for text in ("replicator", "B36/S23"):
            for c in text:
                code = ord(c.upper()) if c.isalnum() else 191
                browser.call("Input.dispatchKeyEvent", type="keyDown", key=c, text=c, windowsVirtualKeyCode=code)
                browser.call("Input.dispatchKeyEvent", type="keyUp", key=c, windowsVirtualKeyCode=code)
        browser.frames(5)
        self.assertIn("B36/S23", browser.evaluate("document.getElementById('rule').value"))
        self.assertEqual(browser.evaluate(rle), before, "keys typed into the form drove the world")
        self.assertEqual(browser.evaluate("document.getElementById('pause').getAttribute('aria-pressed')"), "true")
        self.assertEqual(browser.evaluate("document.getElementById('statistics').getAttribute('aria-pressed')"), "false")
        # A refusal is shown once, in the problem line, pointing to the page's own settings.
        browser.evaluate("document.getElementById('rule').value = 'B9'")
        browser.evaluate("document.querySelector('#settingsPanel button[type=submit]').click()")
        browser.frames(5)
        said = browser.evaluate("document.getElementById('problem').textContent")
        self.assertEqual(said.count("invalid rule 'B9'"), 1, said)
        self.assertIn("the page's Settings", said)
        self.assertNotIn("--help", said)
        self.assertTrue(browser.evaluate("document.getElementById('consolePanel').hidden"), "the console opened as well")
        # A paste of 2 MB goes through the program's memory and is read; one past the limit is
        # refused before it is copied. The page runs on.
        browser.evaluate("""(() => { const paste = (text) => { const t = new DataTransfer(); t.setData('text/plain', text);
            document.dispatchEvent(new ClipboardEvent('paste', {clipboardData: t})); };
            paste('x = 16, y = 1\\n16o' + ' '.repeat(2 << 20) + '!');
            window.tooLarge = () => paste('x'.repeat(Module._noiselife_pattern_limit() + 1)); })()""")
        browser.frames(5)
        self.assertNotEqual(browser.evaluate(rle), before, "the 2 MB paste was not taken")
        browser.evaluate("tooLarge()")
        browser.frames(5)
        self.assertIn("The pasted text is larger than", browser.evaluate("document.getElementById('problem').textContent"))
        # Twenty drops of one name each land, and none is left in the program's files.
        browser.evaluate("""(() => { const t = new DataTransfer();
            t.items.add(new File(['x = 1, y = 1\\no!'], 'same.rle'));
            for (let i = 0; i < 20; ++i) document.getElementById('screen').dispatchEvent(
                new DragEvent('drop', {dataTransfer: t, clientX: 10 + i, clientY: 10 + i, bubbles: true})); })()""")
        deadline = time.monotonic() + 20
        while browser.evaluate("FS.readdir('/').includes('drops') ? FS.readdir('/drops').length - 2 : -1") != 0:
            self.assertLess(time.monotonic(), deadline, "dropped files stayed in the program's files")
            browser.frames(2)
        self.assertEqual(browser.evaluate("FS.readdir('/').filter((n) => n.endsWith('.rle'))"), [])
        browser.frames(5)
        self.assertNotIn("cannot be read", browser.evaluate("document.getElementById('problem').textContent"))

    def test_a_gzipped_file_is_expanded_and_a_bomb_or_a_damaged_one_refused(self):
        import gzip
        browser = self.start(query="?noise=0&seed=1")
        browser.frames(5)
        browser.evaluate("document.getElementById('pause').click()")
        browser.frames(5)
        rle = "UTF8ToString(Module._noiselife_world_rle())"
        before = browser.evaluate(rle)
        glider = gzip.compress(b"x = 3, y = 3, rule = B36/S23\nbo$2bo$3o!\n")
        damaged = bytearray(glider)
        damaged[-6] ^= 0x20
        bomb = gzip.compress(b"b" * (int(browser.evaluate("Module._noiselife_pattern_limit()")) + 1), compresslevel=1)
        drop = """((bytes, name) => { const t = new DataTransfer();
            t.items.add(new File([Uint8Array.from(atob(bytes), (c) => c.charCodeAt(0))], name));
            document.getElementById('screen').dispatchEvent(
                new DragEvent('drop', {dataTransfer: t, clientX: 50, clientY: 50, bubbles: true})); })"""
        problem = "document.getElementById('problem').textContent"
        for data, name, says in ((damaged, "damaged.rle.gz", "damaged or cut short"),
                                 (glider[:len(glider) // 2], "short.rle.gz", "damaged or cut short"),
                                 (bomb, "bomb.rle.gz", "expands to more than")):
            browser.evaluate(drop + "(%s, %s)" % (json.dumps(base64.b64encode(data).decode()), json.dumps(name)))
            deadline = time.monotonic() + 20
            while says not in browser.evaluate(problem):
                self.assertLess(time.monotonic(), deadline, name + " was not refused: " + browser.evaluate(problem))
                browser.frames(2)
            self.assertIn(name, browser.evaluate(problem))
        self.assertEqual(browser.evaluate(rle), before, "a refused file changed the world")
        browser.evaluate(drop + "(%s, 'glider.rle.gz')" % json.dumps(base64.b64encode(glider).decode()))
        deadline = time.monotonic() + 20
        while "B36/S23" not in browser.evaluate(rle):
            self.assertLess(time.monotonic(), deadline, "the gzip'd glider did not land: " + browser.evaluate(problem))
            browser.frames(2)
        self.assertIn("bo$2bo$3o!", browser.evaluate(rle))

    def test_the_largest_worlds_pattern_is_saved_whole_between_frames(self):
        import tempfile
        browser = self.start(query="?world=7680x4320&scale=1&density=0.5&rule=replicator&noise=0&seed=3")
        browser.frames(5)
        browser.evaluate("document.getElementById('pause').click()")
        browser.frames(5)
        expected = browser.evaluate("UTF8ToString(Module._noiselife_world_rle())")
        self.assertGreater(len(expected), 16 << 20)
        folder = tempfile.mkdtemp()
        try:
            browser.call("Browser.setDownloadBehavior", behavior="allow", downloadPath=folder)
            # Frames counted while it is written: the RLE is written over many of them.
            browser.evaluate("""window.framesSeen = 0; (function count() { ++window.framesSeen; requestAnimationFrame(count); })();
                const made = URL.createObjectURL; URL.createObjectURL = (blob) => { window.framesAtSave = window.framesSeen; return made(blob); };
                document.getElementById('savePattern').click(); window.framesAtClick = window.framesSeen;""")
            deadline, saved = time.monotonic() + 60, []
            while not saved:
                self.assertLess(time.monotonic(), deadline, "no download")
                time.sleep(0.2)
                saved = [name for name in os.listdir(folder) if name.endswith(".rle")]
            time.sleep(0.5)
            with open(os.path.join(folder, saved[0]), "r") as file:
                self.assertEqual(file.read(), expected)
            self.assertGreater(browser.evaluate("window.framesAtSave - window.framesAtClick"), 5,
                               "the pattern was written in one piece, stopping the frames")
        finally:
            shutil.rmtree(folder)

    def test_the_largest_worlds_run_and_a_filling_one_is_held_to_the_limits(self):
        browser = self.start(query="?world=7680x4320&scale=1")
        # Larger than the page, it starts fitted: the canvas is the picture's area, a pixel each.
        self.assertEqual(browser.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]"),
                         browser.evaluate("Module.pictureArea()"))
        browser.frames(30)
        self.assertTrue(browser.evaluate("document.getElementById('problem').hidden"), browser.evaluate(
            "document.getElementById('problem').textContent"))
        # A viewport as wide as the widest world and taller than the cells allow it.
        browser.close()
        browser = self.browser = self.start(width=16384, height=4096, query="?scale=1")
        size = browser.evaluate("[document.getElementById('screen').width, document.getElementById('screen').height]")
        self.assertEqual(size, [16384, 7680 * 4320 // 16384])
        self.assertTrue(browser.evaluate("document.getElementById('problem').hidden"))

    def test_the_page_can_be_installed_and_runs_again_with_no_network(self):
        # A server of its own, which goes away: the network the page came from is gone.
        server = Server(PAGE)
        try:
            self.browser = browser = Browser()
            browser.open(server.url)
            self.assertEqual(browser.call("Page.getInstallabilityErrors")["installabilityErrors"], [])
            manifest = browser.call("Page.getAppManifest")
            self.assertEqual(manifest.get("errors"), [], manifest)
            # Once its worker keeps the files, the page is its.
            deadline = time.monotonic() + 30
            while not browser.evaluate("Promise.race([navigator.serviceWorker.ready.then(() => !!navigator.serviceWorker.controller),"
                                       " new Promise(done => setTimeout(() => done(false), 1000))])"):
                self.assertLess(time.monotonic(), deadline, "no worker took the page")
                browser.call("Page.reload")
                time.sleep(0.5)
        finally:
            server.close()
        with self.assertRaises(OSError):
            urllib.request.urlopen(server.url, timeout=5)
        browser.call("Network.enable")
        browser.call("Network.emulateNetworkConditions", offline=True, latency=0, downloadThroughput=-1, uploadThroughput=-1)
        browser.open(server.url + "?world=320x240&seed=5")
        browser.frames(30)
        self.assertGreater(browser.evaluate(self.WHITE), 0, "the world does not run offline")
        self.assertTrue(browser.evaluate("document.getElementById('problem').hidden"))

    def test_the_page_has_its_heading_and_every_file_it_links_is_served(self):
        browser = self.start()
        self.assertEqual(browser.evaluate("document.querySelector('h1').textContent"), "Noise Life")
        self.assertTrue(browser.evaluate("document.querySelector('link[rel=icon]').href.endsWith('favicon.ico')"))
        # Every address the page names, and the files its script fetched, from the folder that
        # is published: none is missing, and none is a placeholder.
        named = browser.evaluate(
            "Array.from(document.querySelectorAll('[href], [src]'), e => e.href || e.src)"
            ".concat(performance.getEntriesByType('resource').map(e => e.name))")
        self.assertTrue(any(url.endswith(".wasm") for url in named), named)
        for url in named:
            with self.subTest(url=url):
                self.assertTrue(url.startswith(self.server.url), "a link away from the page's own files")
                with urllib.request.urlopen(url) as answer:
                    self.assertEqual(answer.status, 200)
        icon = urllib.request.urlopen(self.server.url + "favicon.ico").read()
        self.assertEqual(icon[:4], b"\0\0\1\0", "not an icon")
        self.assertNotIn("example", browser.evaluate("document.documentElement.outerHTML"))

if __name__ == "__main__":
    unittest.main(verbosity=2)
