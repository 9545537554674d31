#!/usr/bin/env python3
"""The scripted player of the pattern board (level_008) under a virtual X server: reads a screenshot of the
game window, the level file and its cell maps (as PPM pictures), and says what to do next.

Usage: pattern_x11_bot.py CONTENT_DIR LEVEL_NAME SCREENSHOT.ppm BRICK.ppm STONE.ppm PRESET.ppm
Prints one line:
  drag X0 Y0 X1 Y1 ...   window pixels of the cell centres to drag a collect brick through, in order, ending
                         on a target that wants it
  done                   every target holds a brick of the collect kind
  stuck                  a target wants a brick that no path of free cells brings there (or the board
                         cannot be read yet)

Brick kinds are read from the screenshot by the colours the brick generator gives them (the chain levels'
colour rule), at two points left and right of each cell's centre.
"""
import math
import os
import sys
import xml.etree.ElementTree as ET
from collections import deque

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "chain"))
from chain_x11_bot import attribute, colour_kind, read_ppm  # noqa: E402

SCREEN_W, SCREEN_H = 1024, 768
KIND_NAMES = {2: "red", 3: "green", 4: "blue", 5: "yellow"}


def main():
    content, level_name, shot, brick_map, stone_map, preset_map = sys.argv[1:7]
    common = ET.parse(f"{content}/level/common.xml").getroot()
    level = ET.parse(f"{content}/level/{level_name}.xml").getroot()
    step_x = 1.5 * float(attribute(common, "root/chain_match/kern_w", "64"))
    step_y = 0.5 * float(attribute(common, "root/chain_match/kern_h", "56"))
    qty = int(attribute(common, "root/chain_match/bricks/qty", "0"))
    width = int(attribute(level, "root/chain_match/width", "0"))
    height = int(attribute(level, "root/chain_match/height", "0"))
    sx = float(attribute(level, "root/chain_match/center_sx", "0"))
    sy = float(attribute(level, "root/chain_match/center_sy", "0"))
    collect = KIND_NAMES.get(int(attribute(level, "root/pattern/brick_collect_image_num", "0")))

    def centre(i):
        x, y = i % width, i // width
        shift = step_x / 4 if y % 2 else -step_x / 4
        return (SCREEN_W / 2 + sx + x * step_x + step_x / 2 + shift, SCREEN_H / 2 + sy + y * step_y + step_y / 2)

    def pixel(image, i):
        w, _, pixels = image
        x, y = i % width, i // width
        at = 3 * (y * w + x)
        return tuple(pixels[at:at + 3])

    bricks, stones, presets = read_ppm(brick_map), read_ppm(stone_map), read_ppm(preset_map)
    cells = range(width * height)
    free = {i for i in cells if pixel(bricks, i)[0] != 0 and pixel(stones, i) != (255, 255, 255)}
    targets = [i for i in cells if i in free and 1 <= pixel(presets, i)[0] <= qty]

    w, h, pixels = read_ppm(shot)
    kinds = {}
    for i in free:
        cx, cy = (int(v) for v in centre(i))
        seen = set()
        for px in (cx - 22, cx + 22):
            if 0 <= px < w and 0 <= cy < h:
                at = 3 * (cy * w + px)
                seen.add(colour_kind(*pixels[at:at + 3]))
        kinds[i] = seen.pop() if len(seen) == 1 else None

    reach = 1.1 * math.hypot(step_x / 2, step_y)

    def neighbours(a):
        ax, ay = centre(a)
        for b in free:
            bx, by = centre(b)
            if b != a and math.hypot(ax - bx, ay - by) < reach:
                yield b

    satisfied = {t for t in targets if kinds.get(t) == collect}
    wanting = [t for t in targets if t not in satisfied]
    if not wanting:
        print("done")
        return
    for goal in wanting:
        came = {goal: None}
        queue = deque([goal])
        while queue:
            at = queue.popleft()
            if at != goal and kinds.get(at) == collect and at not in satisfied:
                way = []
                while at is not None:
                    way.append(at)
                    at = came[at]
                print("drag " + " ".join(f"{int(centre(i)[0])} {int(centre(i)[1])}" for i in way))
                return
            for nxt in neighbours(at):
                if nxt not in came and nxt not in satisfied and kinds.get(nxt) is not None:
                    came[nxt] = at
                    queue.append(nxt)
    print("stuck")


if __name__ == "__main__":
    main()
