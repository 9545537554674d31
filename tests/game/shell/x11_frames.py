#!/usr/bin/env python3
"""Films a window of the X server on $DISPLAY: COUNT frames, one every INTERVAL seconds (as fast as the
server gives them when 0), each written as NAME_NN.ppm; prints each frame's file and its time in seconds
from the first. NAME.ready is made just before the first frame is read. ImageMagick's import takes seconds a picture on a busy machine, too slow for what lasts a
fraction of a second on the board (a refill, a sweep); a frame read straight from the server through libX11
takes milliseconds. Only the standard library is used (ctypes).

Usage: x11_frames.py WINDOW NAME COUNT INTERVAL"""

import ctypes
import ctypes.util
import sys
import time


class XImage(ctypes.Structure):
    # The leading fields of Xlib's XImage, up to the ones read here.
    _fields_ = [
        ("width", ctypes.c_int),
        ("height", ctypes.c_int),
        ("xoffset", ctypes.c_int),
        ("format", ctypes.c_int),
        ("data", ctypes.POINTER(ctypes.c_ubyte)),
        ("byte_order", ctypes.c_int),
        ("bitmap_unit", ctypes.c_int),
        ("bitmap_bit_order", ctypes.c_int),
        ("bitmap_pad", ctypes.c_int),
        ("depth", ctypes.c_int),
        ("bytes_per_line", ctypes.c_int),
        ("bits_per_pixel", ctypes.c_int),
    ]


class XWindowAttributes(ctypes.Structure):
    # The leading fields of Xlib's XWindowAttributes: the window's size.
    _fields_ = [("x", ctypes.c_int), ("y", ctypes.c_int), ("width", ctypes.c_int), ("height", ctypes.c_int),
                ("border_width", ctypes.c_int), ("depth", ctypes.c_int), ("rest", ctypes.c_byte * 256)]


def main():
    if len(sys.argv) != 5:
        print(__doc__, file=sys.stderr)
        return 2
    window, name, count, interval = int(sys.argv[1]), sys.argv[2], int(sys.argv[3]), float(sys.argv[4])
    x11 = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    x11.XOpenDisplay.restype = ctypes.c_void_p
    x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
    x11.XGetWindowAttributes.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(XWindowAttributes)]
    x11.XGetImage.restype = ctypes.POINTER(XImage)
    x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                              ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
    x11.XFree.argtypes = [ctypes.c_void_p]
    x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(None)
    if not display:
        print("no X display", file=sys.stderr)
        return 1
    attributes = XWindowAttributes()
    if not x11.XGetWindowAttributes(display, window, ctypes.byref(attributes)):
        print("no window %d" % window, file=sys.stderr)
        return 1
    width, height = attributes.width, attributes.height
    z_pixmap, all_planes = 2, 0xFFFFFFFF
    frames = []
    # The caller waits for this file before it starts what is to be filmed.
    open(name + ".ready", "w").close()
    start = time.monotonic()
    for n in range(count):
        due = start + n * interval
        now = time.monotonic()
        if due > now:
            time.sleep(due - now)
        image = x11.XGetImage(display, window, 0, 0, width, height, all_planes, z_pixmap)
        if not image:
            print("frame %d could not be read" % n, file=sys.stderr)
            return 1
        taken = time.monotonic() - start
        content = image.contents
        if content.bits_per_pixel != 32:
            print("%d bits a pixel: only 32 are read" % content.bits_per_pixel, file=sys.stderr)
            return 1
        raw = ctypes.string_at(content.data, content.bytes_per_line * height)
        x11.XFree(content.data)
        x11.XFree(image)
        frames.append((taken, raw, content.bytes_per_line))
    x11.XCloseDisplay(display)
    # Written after the filming, so that the files cost no frame time: blue, green, red, unused a pixel.
    for n, (taken, raw, stride) in enumerate(frames):
        rgb = bytearray(width * height * 3)
        rows = raw if stride == width * 4 else b"".join(raw[y * stride:y * stride + width * 4] for y in range(height))
        rgb[0::3] = rows[2::4]
        rgb[1::3] = rows[1::4]
        rgb[2::3] = rows[0::4]
        path = "%s_%02d.ppm" % (name, n)
        with open(path, "wb") as f:
            f.write(b"P6\n%d %d\n255\n" % (width, height))
            f.write(rgb)
        print("%s %.3f" % (path, taken))
    return 0


if __name__ == "__main__":
    sys.exit(main())
