#!/usr/bin/env python3
"""Reads a decoded valley fixture and says where X went: the channel that runs
across the columns is X, the one that stays near 128 is Y.
usage: channel_of_x.py DECODED.png   (needs Pillow)"""
import sys

from PIL import Image

# A channel whose values across a row span less than this is level.
LEVEL_SPAN = 16
# Level Y decodes near the middle of the range.
MIDDLE, MIDDLE_TOLERANCE = 128, 12


def span(values):
    return max(values) - min(values)


def main():
    image = Image.open(sys.argv[1]).convert("RGBA")
    width, height = image.size
    row = [image.getpixel((x, height // 2)) for x in range(width)]
    red = [p[0] for p in row]
    green = [p[1] for p in row]
    red_runs, green_runs = span(red) >= LEVEL_SPAN, span(green) >= LEVEL_SPAN
    red_middle = abs(sum(red) / width - MIDDLE) <= MIDDLE_TOLERANCE
    green_middle = abs(sum(green) / width - MIDDLE) <= MIDDLE_TOLERANCE
    if red_runs and not green_runs and green_middle:
        print("X in red")
    elif green_runs and not red_runs and red_middle:
        print("Y in red")
    elif not red_runs and not green_runs:
        print("flat")
    else:
        print("garbled")


if __name__ == "__main__":
    main()
