#!/usr/bin/env python3
"""Plays the whole show as a user would and reports how each scene switch lines up with the
music heard. Run it on a display of its own:

    scripts/with-xvfb tools/beatcheck/beatcheck.py build/lumenrig build/beatcheck resources/sound/lumenrig.mp3

The program's sound goes to SDL's disk audio driver; `beatcheck watch` samples the picture and the
capture file's growth while the show plays, and `beatcheck report` prints the table. A measuring
tool, not a test: its figures depend on the machine."""
import os
import signal
import subprocess
import sys
import tempfile
import time

EXE, BEATCHECK, TRACK = sys.argv[1:4]
KEEP = os.environ.get("BEATCHECK_KEEP")  # a folder to keep the capture and the log in
TRACK_SECONDS = 170  # the track is about 163.6 s; the margin covers the last switch and the end


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def find_window(name, timeout):
    end = time.time() + timeout
    while time.time() < end:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True)
        for line in tree.stdout.splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[1].startswith('"' + name):
                return str(int(parts[0], 16))
        time.sleep(0.05)
    return None


tmp = KEEP or tempfile.mkdtemp(prefix="beatcheck-")
os.makedirs(tmp, exist_ok=True)
audio = os.path.join(tmp, "audio.raw")
log = os.path.join(tmp, "watch.log")
for stale in (audio, log):
    if os.path.exists(stale):
        os.remove(stale)
env = dict(os.environ, TMPDIR=tmp, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio)
proc = subprocess.Popen([EXE], env=env)
dialog = find_window("D3Kestrin Setup", 30)
if dialog is None:
    proc.kill()
    sys.exit("beatcheck: the setup dialog did not open")
time.sleep(0.5)
# 640 x 480 windowed, then Go!
for key in ["Tab", "Up", "Up", "Tab", "Tab", "space", "Return"]:
    xdotool("key", "--window", dialog, key)
    time.sleep(0.2)
main = find_window("D3Kestrin Lumenrig", 30)
if main is None:
    proc.kill()
    sys.exit("beatcheck: the main window did not open")
watcher = subprocess.Popen([BEATCHECK, "watch", main, audio, log])

end = time.time() + TRACK_SECONDS + 120
while time.time() < end and proc.poll() is None:
    if os.path.exists(audio) and os.path.getsize(audio) >= TRACK_SECONDS * 44100 * 4:
        break
    time.sleep(0.2)
watcher.send_signal(signal.SIGTERM)
watcher.wait()
xdotool("key", "--window", main, "Escape")
try:
    proc.wait(timeout=20)
except subprocess.TimeoutExpired:
    proc.kill()
    proc.wait()
rc = subprocess.run([BEATCHECK, "report", log, audio, TRACK]).returncode
if not KEEP:
    for leftover in os.listdir(tmp):
        os.remove(os.path.join(tmp, leftover))
    os.rmdir(tmp)
sys.exit(rc)
