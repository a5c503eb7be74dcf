#!/usr/bin/env python3
"""Times the frames a window shows on an X server, from outside the program that draws them.

Finds the top-level window titled TITLE on $DISPLAY (under a window manager's frame too), asks the
X server's DAMAGE extension for an event at every drawing into it, and takes the time each event
arrives as the time that frame was presented (drawings within 2 ms of each other are one frame).
After SECONDS it prints the distribution of the intervals between frames: median, 95th
percentile, share over 20 ms, and frames per second. Exits 1 when the window never appears or
shows fewer than two frames.

Usage: frame_intervals.py [--title TITLE] [--seconds N] [--skip N] [--wait N]
  --skip N  the first N seconds after the window appears are not counted (start-up and loading)
  --wait N  how long to wait for the window to appear (default 30)
"""
import argparse
import ctypes
import ctypes.util
import select
import sys
import time

X = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
XDAMAGE = ctypes.cdll.LoadLibrary(ctypes.util.find_library("Xdamage") or "libXdamage.so.1")

Window = ctypes.c_ulong
X.XOpenDisplay.restype = ctypes.c_void_p
X.XOpenDisplay.argtypes = [ctypes.c_char_p]
X.XDefaultRootWindow.restype = Window
X.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
X.XQueryTree.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(Window), ctypes.POINTER(Window),
                         ctypes.POINTER(ctypes.POINTER(Window)), ctypes.POINTER(ctypes.c_uint)]
X.XFetchName.argtypes = [ctypes.c_void_p, Window, ctypes.POINTER(ctypes.c_char_p)]
X.XFree.argtypes = [ctypes.c_void_p]
X.XPending.argtypes = [ctypes.c_void_p]
X.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
X.XConnectionNumber.argtypes = [ctypes.c_void_p]
X.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
X.XFlush.argtypes = [ctypes.c_void_p]
ERROR_HANDLER = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)
X.XSetErrorHandler.argtypes = [ERROR_HANDLER]
XDAMAGE.XDamageQueryExtension.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int)]
XDAMAGE.XDamageCreate.restype = ctypes.c_ulong
XDAMAGE.XDamageCreate.argtypes = [ctypes.c_void_p, Window, ctypes.c_int]
DAMAGE_REPORT_RAW_RECTANGLES = 0  # an event for every drawing, nothing to acknowledge

# Windows come and go while the tree is walked (the program's short-lived ones): errors are ignored.
ignore_errors = ERROR_HANDLER(lambda display, event: 0)


def find_window(display, window, title):
    name = ctypes.c_char_p()
    if X.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
        found = name.value.decode(errors="replace") == title
        X.XFree(name)
        if found:
            return window
    root, parent = Window(), Window()
    children = ctypes.POINTER(Window)()
    count = ctypes.c_uint()
    if not X.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                        ctypes.byref(count)):
        return 0
    kids = [children[i] for i in range(count.value)]
    if children:
        X.XFree(children)
    for child in kids:
        found = find_window(display, child, title)
        if found:
            return found
    return 0


def percentile(sorted_values, share):
    index = min(len(sorted_values) - 1, max(0, int(round(share * (len(sorted_values) - 1)))))
    return sorted_values[index]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--title", default="pelmo window")
    parser.add_argument("--seconds", type=float, default=20.0)
    parser.add_argument("--skip", type=float, default=4.0)
    parser.add_argument("--wait", type=float, default=30.0)
    args = parser.parse_args()

    display = X.XOpenDisplay(None)
    if not display:
        print("frame_intervals: cannot open the X display", file=sys.stderr)
        return 1
    X.XSetErrorHandler(ignore_errors)
    event_base, error_base = ctypes.c_int(), ctypes.c_int()
    if not XDAMAGE.XDamageQueryExtension(display, ctypes.byref(event_base), ctypes.byref(error_base)):
        print("frame_intervals: the X server has no DAMAGE extension", file=sys.stderr)
        return 1

    window, until = 0, time.monotonic() + args.wait
    while not window and time.monotonic() < until:
        window = find_window(display, X.XDefaultRootWindow(display), args.title)
        if not window:
            time.sleep(0.02)
    if not window:
        print(f"frame_intervals: no window titled {args.title!r} appeared", file=sys.stderr)
        return 1
    XDAMAGE.XDamageCreate(display, window, DAMAGE_REPORT_RAW_RECTANGLES)
    X.XSync(display, 0)

    event = (ctypes.c_long * 24)()  # XEvent: 24 longs; its first int is the type
    damage_notify = event_base.value
    start = time.monotonic()
    count_from, end = start + args.skip, start + args.skip + args.seconds
    frames = []
    fd = X.XConnectionNumber(display)
    last = -1.0
    while True:
        now = time.monotonic()
        if now >= end:
            break
        if not X.XPending(display):
            select.select([fd], [], [], min(0.05, end - now))
            continue
        X.XNextEvent(display, event)
        if ctypes.cast(event, ctypes.POINTER(ctypes.c_int))[0] & 0x7F != damage_notify:
            continue
        now = time.monotonic()
        if now - last > 0.002 and now >= count_from:
            frames.append(now)
        last = now

    if len(frames) < 2:
        print(f"frame_intervals: {len(frames)} frame(s) shown in {args.seconds:g} s", file=sys.stderr)
        return 1
    intervals = sorted((b - a) * 1000.0 for a, b in zip(frames, frames[1:]))
    over = sum(1 for i in intervals if i > 20.0)
    fps = (len(frames) - 1) / (frames[-1] - frames[0])
    print(f"{len(frames)} frames in {frames[-1] - frames[0]:.1f} s: {fps:.1f} frames/s; intervals median "
          f"{percentile(intervals, 0.5):.1f} ms, p95 {percentile(intervals, 0.95):.1f} ms, max "
          f"{intervals[-1]:.1f} ms, {100.0 * over / len(intervals):.1f}% over 20 ms")
    return 0


if __name__ == "__main__":
    sys.exit(main())
