#!/usr/bin/env python3
"""Runs the demo as a person would on the display it is given: picks 640 x 480 windowed in the
setup dialog, watches the loading screen count and the scenes play over the whole track to the
white finale, then releases Escape and checks the exit code and that the temporary music file is gone."""
import atexit
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time

EXE = sys.argv[1]
failures = []


def check(condition, message):
    print(("ok   " if condition else "FAIL ") + message, flush=True)
    if not condition:
        failures.append(message)


def xdotool(*args):
    return subprocess.run(["xdotool", *args], capture_output=True, text=True).stdout.strip()


def find_window(name, timeout):
    """The id of the top-level window whose title starts with `name` (as xwininfo shows it)."""
    end = time.time() + timeout
    while time.time() < end:
        tree = subprocess.run(["xwininfo", "-root", "-children"], capture_output=True, text=True)
        for line in tree.stdout.splitlines():
            parts = line.split(None, 1)
            if len(parts) == 2 and parts[1].startswith('"' + name):
                return str(int(parts[0], 16))
        time.sleep(0.1)
    return None


def geometry(wid):
    out = xdotool("getwindowgeometry", "--shell", wid)
    values = dict(line.split("=") for line in out.splitlines() if "=" in line)
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def grab(area):
    """The pixels of the window's area of the screen as a function of (x, y), or None."""
    left, top, width, height = area
    shot = subprocess.run(["import", "-silent", "-window", "root", "-crop",
                           f"{width}x{height}+{left}+{top}", "-depth", "8", "rgb:-"],
                          capture_output=True)
    data = shot.stdout
    if shot.returncode != 0 or len(data) < width * height * 3:
        return None
    return lambda x, y: tuple(data[(y * width + x) * 3:(y * width + x) * 3 + 3])


def classify(rgb):
    r, g, b = rgb
    if max(rgb) <= 8:
        return "dark"
    if abs(r - g) <= 2 and abs(g - b) <= 2 and 0x28 <= r <= 0x40:
        return "grey"
    if min(rgb) >= 0x80 and abs(r - g) <= 2 and abs(g - b) <= 2:
        return "light"
    return None


tmp = tempfile.mkdtemp(prefix="lumenrig-e2e-")
audio = os.path.join(tmp, "audio.raw")
env = dict(os.environ, TMPDIR=tmp, SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio)
proc = subprocess.Popen([EXE], env=env)


def clean_up():
    """However the script ends: no program left running, no temporary folder left behind."""
    if proc.poll() is None:
        proc.kill()
        proc.wait()
    shutil.rmtree(tmp, ignore_errors=True)


atexit.register(clean_up)

dialog = find_window("D3Kestrin Setup", 30)
check(dialog is not None, "the setup dialog opens")
if dialog is None:
    proc.kill()
    sys.exit(1)
time.sleep(0.5)
# Tab to the list, up twice to " 640 x  480", past its button to "Fullscreen" and clear it;
# Enter is "Go!".
for key in ["Tab", "Up", "Up", "Tab", "Tab", "space", "Return"]:
    xdotool("key", "--window", dialog, key)
    time.sleep(0.2)

main = find_window("D3Kestrin Lumenrig", 30)
check(main is not None, "the main window opens")
if main is None:
    proc.kill()
    sys.exit(1)
area = geometry(main)
width, height = area[2], area[3]
# The show lays itself out on the chosen 640 x 480; a window's drawing area is smaller by the
# frame and caption, and the picture keeps its top-left corner.
cx, cy = 320, 240
print(f"client {width} x {height}", flush=True)

# Loading: the bar's white fill grows from the left; steps are told apart by its right end.
fills = []
bar_rows = range(cy + 20, cy + 36)
end = time.time() + 20
music_file_seen = False
while time.time() < end:
    pixel = grab(area)
    if pixel is None:
        continue
    music_file_seen |= bool(glob.glob(os.path.join(tmp, "sou*")))
    grey = any(pixel(x, y) == (0x37, 0x37, 0x37) for y in bar_rows for x in range(cx - 245, cx + 250, 5))
    if not grey and fills:
        break  # the loading screen has gone
    if grey:
        right = max([x for y in bar_rows for x in range(width) if pixel(x, y) == (255, 255, 255)],
                    default=-1)
        if not fills or fills[-1] != right:
            fills.append(right)
print("loading fill ends:", fills, flush=True)
check(len(fills) >= 2 and fills == sorted(fills), "the loading screen appears and counts up")

# The show: the mean brightness of the picture between the letterbox bars, sampled over the
# track. The star intro starts dark, the pictures keep changing as the scenes play, and the show
# ends on the white finale, which holds until the user quits; it comes with the music's last
# mark (395 of 400, about 161.6 s into the track), not before.
def mean_brightness(pixel):
    total = count = 0
    for y in range(60, 420, 12):
        for x in range(8, 632, 12):
            total += sum(pixel(x, y))
            count += 3
    return total / count


samples = []
start = time.time()
finale_at = None
while time.time() - start < 240 and proc.poll() is None:
    music_file_seen |= bool(glob.glob(os.path.join(tmp, "sou*")))
    pixel = grab(area)
    if pixel is not None:
        now = round(time.time() - start, 1)
        samples.append((now, mean_brightness(pixel)))
        light = [t for t, m in samples if t >= now - 6 and m >= 150]
        recent = [t for t, _ in samples if t >= now - 6]
        if len(recent) >= 6 and len(light) == len(recent):
            finale_at = recent[0]
            break
    time.sleep(0.5)
print("brightness:", " ".join(f"{t}:{m:.0f}" for t, m in samples[::10]), flush=True)
check(bool(samples) and max(m for t, m in samples if t < 5) < 60, "the show starts dark")
changes = sum(1 for (_, a), (_, b) in zip(samples, samples[1:]) if abs(a - b) >= 2)
check(changes >= len(samples) // 4, f"the pictures keep changing ({changes} of {len(samples)})")
check(finale_at is not None and finale_at >= 150,
      f"the white finale holds from the music's last mark on (from {finale_at} s)")
check(music_file_seen, "the temporary music file exists while the demo runs")
check(os.path.exists(audio) and os.path.getsize(audio) > 1_000_000, "the music is played")
if os.path.exists(audio):
    with open(audio, "rb") as f:
        f.seek(os.path.getsize(audio) // 2)
        check(any(f.read(65536)), "the music is not silence")

# Releasing Escape ends the run.
xdotool("windowfocus", main)
xdotool("key", "--window", main, "Escape")
try:
    code = proc.wait(timeout=20)
except subprocess.TimeoutExpired:
    proc.kill()
    code = None
check(code == 0, f"exit code 0 after Escape (got {code})")
check(not glob.glob(os.path.join(tmp, "sou*")), "the temporary music file is gone")
sys.exit(1 if failures else 0)
