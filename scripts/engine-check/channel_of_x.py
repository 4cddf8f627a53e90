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
    elif all(max(p[:3]) == 0 for p in row):
        print("blank")
    elif not red_runs and not green_runs:
        runs = [name for index, name in ((2, "blue"), (3, "alpha")) if span([p[index] for p in row]) >= LEVEL_SPAN]
        print("X in " + runs[0] if runs else "flat")
    else:
        others = [name for index, name in ((1, "green"), (2, "blue"), (3, "alpha"))
                  if span([p[index] for p in row]) >= LEVEL_SPAN]
        print("garbled" + (" (X in %s)" % others[0] if not red_runs and others else ""))


if __name__ == "__main__":
    main()
