#!/usr/bin/env python3
"""The frames while the largest world is saved, as a user sees them: the program full screen
under Xvfb on a 7680 x 4320 world half full (Replicator keeps it so), Space held so that every
generation prints its block, and Ctrl+S pressed. Each block's arrival on the pipe is timed;
the longest gap between two blocks from the key press to the word that the file is saved is
the longest frame while it saved, beside the longest before it.

    scripts/measure-save.py PROGRAM [saves]      (the default is 3)
"""
import os
import subprocess
import sys
import tempfile
import threading
import time


def main():
    program, saves = sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 3
    display = ":%d" % (90 + os.getpid() % 9)
    server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    home = tempfile.mkdtemp()
    environment = dict(os.environ, DISPLAY=display, HOME=home)
    try:
        time.sleep(1)
        for save in range(saves):
            run = subprocess.Popen([program, "--world", "7680x4320", "--fullscreen", "--density", "0.5", "--rule", "replicator",
                                    "--noise", "0", "--seed", str(save + 1)], env=environment, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)
            blocks, said = [], []
            threading.Thread(target=lambda: [blocks.append(time.monotonic()) for line in run.stdout if line.startswith(b"Cycles")],
                             daemon=True).start()
            threading.Thread(target=lambda: [said.append((time.monotonic(), line)) for line in run.stderr], daemon=True).start()
            time.sleep(2)
            key = lambda *keys: subprocess.run(["xdotool"] + list(keys), env=environment, check=True)
            key("keydown", "space")
            time.sleep(1)
            pressed = time.monotonic()
            key("key", "ctrl+s")
            while not any(b"saved" in line for _, line in said):
                time.sleep(0.01)
            told = next(when for when, line in said if b"saved" in line)
            key("keyup", "space")
            gaps = lambda times: max((b - a for a, b in zip(times, times[1:])), default=0) * 1000
            before = [t for t in blocks if t < pressed]
            during = [t for t in blocks if pressed - 0.05 <= t <= told + 0.05]
            print("save %d: told %.0f ms after the key; longest gap between blocks while saving %.1f ms, before it %.1f ms"
                  % (save + 1, (told - pressed) * 1000, gaps(during), gaps(before[-60:])))
            run.terminate()
            run.wait()
    finally:
        server.terminate()
        subprocess.run(["rm", "-rf", home])


if __name__ == "__main__":
    main()
