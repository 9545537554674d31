#!/usr/bin/env python3
"""The scripted player of the chain levels under a virtual X server: reads a screenshot of the game window
and the level's files, and says what to do next.

Usage: chain_x11_bot.py CONTENT_DIR LEVEL_NAME SCREENSHOT.ppm [--off-path]
With --off-path it drags three like bricks that keep off the character's path instead, so that the chains
score (and charge the bonuses) while the character stays where it is.
Prints one line:
  drag X0 Y0 X1 Y1 ...   window pixels of the cell centres to drag through, in order
  wait                   the character has nothing to walk into (it stands before the exit, or the board
                         cannot be read yet)
  none                   no three like bricks anywhere
and, on a second line, "character X Y" when the character's cell was found (for the log).

The board is read from the pictures of its bricks: each cell's kind is judged at two points left and right of
its centre, where no brick mark, character or path piece is drawn. The character is found on its path: the
cells it left behind are refilled with bricks, the cells ahead still hold bricks, and the exit at the path's
end holds none, so the first brickless cell of the path before the exit is the character's.
"""
import sys
import xml.etree.ElementTree as ET

SCREEN_W, SCREEN_H = 1024, 768


def attribute(root, path, default=None):
    """The attribute at key path root/a/b/name (the first element of each name, as the game reads keys)."""
    parts = path.split("/")[1:]
    node = root
    for name in parts[:-1]:
        node = node.find(name)
        if node is None:
            return default
    return node.get(parts[-1], default)


def read_ppm(path):
    data = open(path, "rb").read()
    parts = data.split(maxsplit=4)
    return int(parts[1]), int(parts[2]), parts[4]


class Board:
    def __init__(self, content, level_name):
        common = ET.parse(f"{content}/level/common.xml").getroot()
        level = ET.parse(f"{content}/level/{level_name}.xml").getroot()
        self.col_step = 1.5 * float(attribute(common, "root/chain_match/kern_w", "64"))
        self.row_step = 0.5 * float(attribute(common, "root/chain_match/kern_h", "56"))
        self.width = int(attribute(level, "root/chain_match/width", "0"))
        self.height = int(attribute(level, "root/chain_match/height", "0"))
        self.center_sx = float(attribute(level, "root/chain_match/center_sx", "0"))
        self.center_sy = float(attribute(level, "root/chain_match/center_sy", "0"))
        self.path = []
        npc = level.find("chain_match/npc/npc_0/path")
        if npc is not None:
            for k in range(int(npc.get("qty", "0"))):
                piece = npc.find(f"path_{k}")
                if piece is None:
                    continue
                for j in range(int(piece.get("qty", "0"))):
                    cell = (int(piece.get(f"x{j}")), int(piece.get(f"y{j}")))
                    if not self.path or self.path[-1] != cell:
                        self.path.append(cell)

    def centre(self, x, y):
        shift = self.col_step / 4 if y % 2 else -self.col_step / 4
        cx = SCREEN_W / 2 + self.center_sx + x * self.col_step + self.col_step / 2 + shift
        cy = SCREEN_H / 2 + self.center_sy + y * self.row_step + self.row_step / 2
        return int(cx), int(cy)

    def neighbours(self, x, y):
        if y % 2 == 0:
            steps = [(0, -2), (0, -1), (0, 1), (0, 2), (-1, 1), (-1, -1)]
        else:
            steps = [(0, -2), (1, -1), (1, 1), (0, 2), (0, 1), (0, -1)]
        for dx, dy in steps:
            nx, ny = x + dx, y + dy
            if 0 <= nx < self.width and 0 <= ny < self.height:
                yield nx, ny


def colour_kind(r, g, b):
    if r > 150 and g > 150 and b < 120:
        return "yellow"
    if r > 150 and g < 110 and b < 110:
        return "red"
    if g > 130 and r < 130 and b < 130:
        return "green"
    if b > 150 and r < 120 and g < 150:
        return "blue"
    return None


def read_kinds(board, image):
    w, h, pixels = image
    kinds = {}
    for y in range(board.height):
        for x in range(board.width):
            cx, cy = board.centre(x, y)
            seen = set()
            for px in (cx - 22, cx + 22):
                if 0 <= px < w and 0 <= cy < h:
                    at = 3 * (cy * w + px)
                    seen.add(colour_kind(*pixels[at:at + 3]))
            kinds[(x, y)] = seen.pop() if len(seen) == 1 else None
    return kinds


def chains_of_three(board, kinds, through, banned):
    """Every run of three like, adjacent bricks that holds the cell `through` (any cell when None)."""
    found = []
    for a, kind in kinds.items():
        if kind is None or a in banned:
            continue
        for b in board.neighbours(*a):
            if kinds.get(b) != kind or b in banned:
                continue
            for c in board.neighbours(*b):
                if c == a or kinds.get(c) != kind or c in banned:
                    continue
                if through is None or through in (a, b, c):
                    found.append((a, b, c))
    return found


def main():
    content, level_name, shot = sys.argv[1:4]
    board = Board(content, level_name)
    kinds = read_kinds(board, read_ppm(shot))
    path = board.path
    if "--off-path" in sys.argv[4:]:
        chains = chains_of_three(board, kinds, None, set(path))
        print("drag " + " ".join(f"{px} {py}" for px, py in (board.centre(*c) for c in chains[0])) if chains else "none")
        return
    character = None
    for i, cell in enumerate(path[:-1]):
        if kinds.get(cell) is None:
            character = i
            break
    banned = set(path[-1:])
    if character is not None:
        banned.add(path[character])
    choice = None
    if character is not None and character + 1 < len(path) - 1:
        target = path[character + 1]
        chains = chains_of_three(board, kinds, target, banned)
        walk_orders = [] if chains else [
            c + (path[character], target)
            for c in chains_of_three(board, kinds, None, banned | {target})
            if kinds[c[0]] == kinds[target] and path[character] in board.neighbours(*c[2])]
        if chains:
            choice = chains[0]
        elif walk_orders:
            # A chain may run on through the character into a brick of the chain's first kind: a walk order
            # that opens the next cell.
            choice = walk_orders[0]
        else:
            # No like pair beside the next brick. The character holds the path's column below it, so the next
            # brick keeps its kind; its neighbours change when bricks of their columns, at or below them, go
            # (the bricks above walk down). The chain that feeds most neighbours goes, any chain when none
            # does, chosen by the picture so that a stuck board is not tried the same way twice.
            around = [n for n in board.neighbours(*target) if n not in banned]
            def fed(chain):
                return sum(1 for n in around for c in chain if c[0] == n[0] and c[1] % 2 == n[1] % 2 and c[1] >= n[1])
            chains = chains_of_three(board, kinds, None, banned | set(path))
            if chains:
                best = max(fed(c) for c in chains)
                chains = [c for c in chains if fed(c) == best]
                choice = chains[sum(ord(k[0]) * (i + 1) for i, k in enumerate(v for v in kinds.values() if v)) % len(chains)]
        if choice is None:
            print("none")
        else:
            print("drag " + " ".join(f"{px} {py}" for px, py in (board.centre(*c) for c in choice)))
    else:
        print("wait")
    if character is not None:
        print("character %d %d" % path[character])


if __name__ == "__main__":
    main()
