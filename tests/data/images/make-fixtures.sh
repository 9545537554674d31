#!/usr/bin/env bash
# Remakes the image fixtures that only outside tools can make (OpenJPEG's opj_compress, ImageMagick's
# convert). Pixel values follow the formulas in tests/framework/graphics/image_lib_test.cpp; PNG, JPEG,
# TGA and most GIF cases are made by the tests themselves.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

python3 - <<'PY'
def rgb(x, y):
    return ((x * 37 + y * 11) & 255, (y * 45 + 7) & 255, (x * y * 13 + 60) & 255)

def alpha(x, y):
    return (x + y) * 18 + 30

w, h = 8, 6
with open("rgb.ppm", "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (w, h))
    f.write(bytes(c for y in range(h) for x in range(w) for c in rgb(x, y)))
with open("rgba.pam", "wb") as f:
    f.write(b"P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n" % (w, h))
    f.write(bytes(c for y in range(h) for x in range(w) for c in rgb(x, y) + (alpha(x, y),)))
# 12-bit grey: 16-bit samples, big-endian.
with open("grey12.pgm", "wb") as f:
    f.write(b"P5\n%d %d\n4095\n" % (w, h))
    f.write(b"".join((x * 500 + y * 37).to_bytes(2, "big") for y in range(h) for x in range(w)))
# Signed 8-bit grey, raw: value x * 30 - 120 + y.
with open("signed8.raw", "wb") as f:
    f.write(bytes((x * 30 - 120 + y) & 255 for y in range(h) for x in range(w)))
# 4:2:0: Y 8 x 6, Cb and Cr 4 x 3, planar.
yw, yh, cw, ch = 8, 6, 4, 3
with open("yuv420.raw", "wb") as f:
    f.write(bytes(40 + x * 25 + y * 7 for y in range(yh) for x in range(yw)))
    f.write(bytes(100 + x * 20 for y in range(ch) for x in range(cw)))
    f.write(bytes(90 + y * 30 for y in range(ch) for x in range(cw)))

# GIF sources: 16 colours at most, so the GIF keeps them exactly.
def pal(x, y):
    return ((x * 60) & 255, (y * 23) & 255, ((x + y) % 4) * 80)

gw, gh = 5, 11
with open("interlaced.ppm", "wb") as f:
    f.write(b"P6\n%d %d\n255\n" % (gw, gh))
    f.write(bytes(c for y in range(gh) for x in range(gw) for c in pal(x, y)))
# First frame 4 x 3 with two transparent pixels; second frame 6 x 5 opaque.
with open("frame1.pam", "wb") as f:
    f.write(b"P7\nWIDTH 4\nHEIGHT 3\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n")
    f.write(bytes(c for y in range(3) for x in range(4)
                  for c in pal(x, y) + ((0,) if (x, y) in ((1, 1), (3, 0)) else (255,))))
with open("frame2.ppm", "wb") as f:
    f.write(b"P6\n6 5\n255\n" + bytes([200, 10, 10] * 30))
PY

opj_compress -i rgb.ppm -o "$here/rgb.jp2" -n 3 >/dev/null
opj_compress -i rgb.ppm -o "$here/rgb.j2k" -n 3 >/dev/null
opj_compress -i rgba.pam -o "$here/rgba.jp2" -n 3 >/dev/null
opj_compress -i grey12.pgm -o "$here/grey12.j2k" -n 3 >/dev/null
opj_compress -i signed8.raw -o "$here/signed8.j2k" -F 8,6,1,8,s -n 3 >/dev/null
opj_compress -i yuv420.raw -o "$here/yuv420.j2k" -F 8,6,3,8,u@1x1:2x2:2x2 -n 2 >/dev/null
convert interlaced.ppm -interlace GIF "$here/interlaced.gif"
convert -delay 10 frame1.pam frame2.ppm -loop 0 "$here/frames.gif"
