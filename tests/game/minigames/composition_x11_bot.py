#!/usr/bin/env python3
"""The scripted player of the composition X11 check.

composition_x11_bot.py LEVEL_XML LAYOUT_TXT BOARD_PPM [--read-all] [--targets PRESET_PPM] prints the deal it
reads from the screenshot and the exchanges that make the picture whole; with --read-all every cell's piece is
read from its own hue (for a board already played on) instead of from the deal. The playable cells are the
layout's target cells (T<k>), in index order; the k-th holds piece (s0 + k) mod n after the deal. Each wants
its k, or with --targets the piece its pixel of the level's preset map names (red byte - 1), as an edited
level saves it. Each piece has a flower of hue 30 m degrees at its centre, so the first playable cell's hue
gives s0. The exchanges carry each wanted piece to its cell along a shortest path of neighbouring cells
(around the cells already filled), as the headless bot does. Output: "s0 S", "hues H0 H1 ...", "targets T0 T1
...", then one line per exchange, "click AX AY BX BY" or "drag AX AY BX BY" in screen pixels, alternating.
"""
import math
import sys
import xml.etree.ElementTree as ET
from collections import deque


def read_ppm(path):
    with open(path, "rb") as f:
        data = f.read()
    fields = []
    at = 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        if data[at:at + 1] == b"#":
            at = data.index(b"\n", at)
            continue
        start = at
        while not data[at:at + 1].isspace():
            at += 1
        fields.append(data[start:at])
    at += 1
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at:]


def hue_at(ppm, x, y):
    width, _, pixels = ppm
    r = g = b = 0
    for dy in (-1, 0, 1):
        for dx in (-1, 0, 1):
            i = 3 * ((y + dy) * width + x + dx)
            r, g, b = r + pixels[i], g + pixels[i + 1], b + pixels[i + 2]
    r, g, b = r / 9.0, g / 9.0, b / 9.0
    top, low = max(r, g, b), min(r, g, b)
    if top - low < 1:
        return 0.0
    if top == r:
        h = (g - b) / (top - low) % 6
    elif top == g:
        h = (b - r) / (top - low) + 2
    else:
        h = (r - g) / (top - low) + 4
    return 60.0 * h


def main():
    level = ET.parse(sys.argv[1]).getroot()
    kern_w = float(level.find("composition").get("kern_w"))
    kern_h = float(level.find("composition").get("kern_h"))
    centre_x = float(level.find("chain_match").get("center_sx"))
    centre_y = float(level.find("chain_match").get("center_sy"))
    step_x, step_y = 1.5 * kern_w, 0.5 * kern_h
    rows = []
    with open(sys.argv[2]) as f:
        lines = iter(f.read().splitlines())
        for line in lines:
            if line.strip() == "cells":
                for row in lines:
                    if row.strip() == "end":
                        break
                    rows.append(row.split())
    cells = []  # (target, x, y) in index order
    for y, row in enumerate(rows):
        for x, mark in enumerate(row):
            if mark.startswith("T"):
                cx = 512 + centre_x + x * step_x + step_x / 2 + (step_x / 4 if y % 2 else -step_x / 4)
                cy = 384 + centre_y + y * step_y + step_y / 2
                cells.append((int(mark[1:]), cx, cy))
    n = len(cells)
    flags = sys.argv[4:]
    if "--targets" in flags:
        # The preset map has one pixel per board place, in the layout's columns and rows.
        width, _, pixels = read_ppm(flags[flags.index("--targets") + 1])
        wanted = []
        for y, row in enumerate(rows):
            for x, mark in enumerate(row):
                if mark.startswith("T"):
                    wanted.append(pixels[3 * (y * width + x)] - 1)
        if sorted(wanted) != list(range(n)):
            print("unusable targets", " ".join(map(str, wanted)))
            sys.exit(1)
        cells = [(t, cx, cy) for t, (_, cx, cy) in zip(wanted, cells)]
    ppm = read_ppm(sys.argv[3])
    hues = [hue_at(ppm, int(cx), int(cy)) for _, cx, cy in cells]
    s0 = int(round(hues[0] / 30.0)) % n
    print("s0", s0)
    print("hues", " ".join(str(int(h)) for h in hues))

    reach = 1.1 * math.sqrt((0.5 * step_x) ** 2 + step_y ** 2)

    def neighbours(a, b):
        return math.hypot(cells[a][1] - cells[b][1], cells[a][2] - cells[b][2]) < reach

    print("targets", " ".join(str(t) for t, _, _ in cells))
    if "--read-all" in flags:
        piece = [int(round(h / 30.0)) % n for h in hues]
        if sorted(piece) != list(range(n)):
            print("unreadable", " ".join(map(str, piece)))
            return
    else:
        piece = [(s0 + k) % n for k in range(n)]
    target = [t for t, _, _ in cells]
    moves = 0

    def path(source, goal, blocked):
        previous = {source: None}
        queue = deque([source])
        while queue:
            at = queue.popleft()
            if at == goal:
                break
            for nxt in range(n):
                if nxt not in previous and nxt not in blocked and neighbours(at, nxt):
                    previous[nxt] = at
                    queue.append(nxt)
        if goal not in previous:
            return []
        way = [goal]
        while previous[way[-1]] is not None:
            way.append(previous[way[-1]])
        return way[::-1]

    for goal in range(n):
        if piece[goal] == target[goal]:
            continue
        source = piece.index(target[goal])
        way = path(source, goal, set(range(goal))) or path(source, goal, set())
        for a, b in zip(way, way[1:]):
            piece[a], piece[b] = piece[b], piece[a]
            kind = "click" if moves % 2 == 0 else "drag"
            print(kind, int(cells[a][1]), int(cells[a][2]), int(cells[b][1]), int(cells[b][2]))
            moves += 1


if __name__ == "__main__":
    main()
