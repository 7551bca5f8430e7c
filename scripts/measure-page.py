#!/usr/bin/python3
"""Measures the page as a visitor leaves it running: the share of one core that its script
takes in headless Chromium (DevTools' Performance.getMetrics, ScriptDuration over the sampling
time), for a few worlds, beside a page that only puts a changing image of 1920 x 1080 pixels
each animation frame, which is what showing such a picture costs at the least.

    scripts/measure-page.py PAGE_FOLDER [seconds]      (default 8 seconds)

PAGE_FOLDER is a built page (build/web/page after the web tests' build, or scripts/web.sh
build OUT). The figures belong on a quiet machine, not in a test.
"""
import os
import sys
import tempfile
import time

folder, seconds = os.path.abspath(sys.argv[1]), float(sys.argv[2]) if len(sys.argv) > 2 else 8.0
sys.argv = sys.argv[:1]
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "web"))
import page_test  # the tests' browser and server

IMAGES_ONLY = """<!doctype html><canvas id=c width=1920 height=1080></canvas><script>
const c = document.getElementById("c").getContext("2d"), image = c.createImageData(1920, 1080);
const pixels = new Uint32Array(image.data.buffer);
let n = 0;
(function frame() { pixels[n++ % pixels.length] ^= 0xFFFFFF; c.putImageData(image, 0, 0); requestAnimationFrame(frame); })();
</script>"""


def script_share(server, path):
    browser = page_test.Browser(width=1920, height=1200)
    try:
        browser.call("Performance.enable")
        browser.open(server.url + path, started=not path.startswith("images"))
        browser.frames(60)
        metric = lambda: {m["name"]: m["value"] for m in browser.call("Performance.getMetrics")["metrics"]}["ScriptDuration"]
        before, start = metric(), time.monotonic()
        time.sleep(seconds)
        return (metric() - before) / (time.monotonic() - start)
    finally:
        browser.close()


with tempfile.TemporaryDirectory() as scratch:
    for name in os.listdir(folder):
        os.symlink(os.path.join(folder, name), os.path.join(scratch, name))
    with open(os.path.join(scratch, "images.html"), "w") as f:
        f.write(IMAGES_ONLY)
    server = page_test.Server(scratch)
    try:
        for path in ("images.html", "?world=1920x1080&scale=1", "?world=960x540&scale=2", "?world=320x240"):
            print("%-28s %5.1f %% of a core in script" % (path, 100 * script_share(server, path)), flush=True)
    finally:
        server.close()
