#!/usr/bin/env python3
"""Writes the height maps the engine checks convert:
  hill.png   a round hill in the middle (its flanks face every way)
  valley.png a valley along the columns: X of the normal runs from one sign
             to the other left to right, Y stays level, so a channel swap shows
usage: make_fixtures.py DIR"""
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import png  # noqa: E402

SIZE = 256
HILL_RADIUS = 90.0


def hill(x, y):
    distance = math.hypot(x + 0.5 - SIZE / 2, y + 0.5 - SIZE / 2)
    if distance >= HILL_RADIUS:
        return 0
    return round(255 * (0.5 + 0.5 * math.cos(math.pi * distance / HILL_RADIUS)))


def valley(x, _y):
    # Height grows with the square of the distance from the middle column.
    offset = (x + 0.5 - SIZE / 2) / (SIZE / 2)
    return round(255 * offset * offset)


def main():
    folder = sys.argv[1]
    os.makedirs(folder, exist_ok=True)
    for name, height in (("hill", hill), ("valley", valley)):
        rows = [[height(x, y) for x in range(SIZE)] for y in range(SIZE)]
        png.write_grey(os.path.join(folder, name + ".png"), SIZE, SIZE, rows)


if __name__ == "__main__":
    main()
