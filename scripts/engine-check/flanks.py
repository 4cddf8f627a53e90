#!/usr/bin/env python3
"""Says whether a render of the hill is lit from the upper left, as the scene's
light is: the left flank brighter than the right, the top brighter than the
bottom. The hill fills the middle of the picture as it fills the texture.
usage: flanks.py RENDER.png [--marker]   (--marker: the upper-left corner must
hold the scene's red square, so a picture upside down is caught)
exit 0 lit right, 1 lit wrong or flat, 2 unreadable"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

TEXTURE_SIZE = 256
# Where the hill fixture is steepest, from its centre, in texture pixels.
FLANK_OFFSET = 45
BOX_HALF = 6
# Smaller differences than this (out of 255) are noise, not relief.
LEAST_CONTRAST = 4.0


def brightness(rows, channels, cx, cy):
    total, count = 0.0, 0
    for y in range(cy - BOX_HALF, cy + BOX_HALF + 1):
        row = rows[y]
        for x in range(cx - BOX_HALF, cx + BOX_HALF + 1):
            pixel = row[x * channels:x * channels + min(channels, 3)]
            total += sum(pixel) / len(pixel)
            count += 1
    return total / count


def marker_in_upper_left(rows, channels, width, height):
    x, y = width * 5 // 100, height * 5 // 100
    pixel = rows[y][x * channels:x * channels + 3]
    return channels >= 3 and pixel[0] > 200 and pixel[1] < 60 and pixel[2] < 60


def main():
    try:
        width, height, channels, rows = png.read(sys.argv[1])
    except (OSError, ValueError) as error:
        print("flanks: %s" % error)
        return 2
    if "--marker" in sys.argv[2:] and not marker_in_upper_left(rows, channels, width, height):
        print("flanks: the red marker is not in the upper-left corner: the picture is not the right way up")
        return 1
    cx, cy = width // 2, height // 2
    dx, dy = FLANK_OFFSET * width // TEXTURE_SIZE, FLANK_OFFSET * height // TEXTURE_SIZE
    left = brightness(rows, channels, cx - dx, cy)
    right = brightness(rows, channels, cx + dx, cy)
    top = brightness(rows, channels, cx, cy - dy)
    bottom = brightness(rows, channels, cx, cy + dy)
    horizontal = "left" if left - right >= LEAST_CONTRAST else "right" if right - left >= LEAST_CONTRAST else "flat"
    vertical = "top" if top - bottom >= LEAST_CONTRAST else "bottom" if bottom - top >= LEAST_CONTRAST else "flat"
    verdict = "right" if (horizontal, vertical) == ("left", "top") else "WRONG"
    print("flanks: left %.0f right %.0f top %.0f bottom %.0f: lit from %s-%s: %s"
          % (left, right, top, bottom, vertical, horizontal, verdict))
    return 0 if verdict == "right" else 1


if __name__ == "__main__":
    sys.exit(main())
