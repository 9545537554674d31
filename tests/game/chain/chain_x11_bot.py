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
and then "character X Y" when the character's cell was found (for the log), and "board ..." with one letter
per cell (its kind's initial, "." for none, "L" after a locked brick's), which stays the same from one
screenshot to the next once the board has settled.

The board is read from the pictures of its bricks: each cell's kind is judged at two points left and right of
its centre, where no brick mark, character or path piece is drawn. A locked brick (a level's chained cells)
has its links across those points; its kind is read above them. A chain through a locked brick takes one
lock off and leaves the brick, so a locked brick on the path is dragged through until it goes. The character is found on its path: the
cells it left behind are refilled with bricks, the cells ahead still hold bricks, and the exit at the path's
end holds none, so the first brickless cell of the path before the exit is the character's.
"""
import os
import re
import shutil
import struct
import subprocess
import sys
import time
import zlib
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


def read_png(path):
    """The rows of an 8-bit RGBA PNG without interlacing, as the content tools write them: one bytes object of
    4 bytes a pixel per row."""
    data = open(path, "rb").read()
    pos, idat, w, h = 8, b"", 0, 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            w, h = struct.unpack(">II", body[:8])
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride, rows, prev = 4 * w, [], bytearray(4 * w)
    for y in range(h):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 4] if i >= 4 else 0
            b = prev[i]
            c = prev[i - 4] if i >= 4 else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(bytes(line))
        prev = line
    return rows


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
        # The cells the level locks (red above 0 in its chained map): locks only ever come off.
        self.lockable = set()
        chained = attribute(level, "root/chain_match/chained_map", "")
        if chained and os.path.exists(os.path.join(os.path.dirname(content), chained)):
            for y, row in enumerate(read_png(os.path.join(os.path.dirname(content), chained))):
                self.lockable |= {(x, y) for x in range(len(row) // 4) if row[4 * x] > 0}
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


def dusk_kind(r, g, b):
    """The kind of a brick under the orange light of dusk (a level at time of day 1), which turns the
    yellow bricks orange and the blue ones slate."""
    if r > 200 and 110 < g < 190 and b < 90:
        return "yellow"
    if 40 < r < 120 and 70 < g < 140 and 100 < b < 170 and b - r > 30 and b > g + 10:
        return "blue"
    return None


def lit_kind(r, g, b):
    return colour_kind(r, g, b) or dusk_kind(r, g, b)


def glossed_kind(r, g, b):
    """The kind under the light band of a brick's upper third, which pales every colour."""
    if max(r, g, b) < 150:
        return None
    if r > 150 and g > 130 and b < min(r, g) - 60 and r > g + 10:
        return "yellow"
    if r > g + 50 and r > b + 50:
        return "red"
    # Green pales to olive at dusk: red and green alike, blue far below.
    if (g > r + 20 and g > b + 20) or (abs(r - g) < 15 and b < r - 50):
        return "green"
    if b > r + 40 and b > g + 10:
        return "blue"
    return None


def pixel(image, x, y):
    w, h, pixels = image
    if not (0 <= x < w and 0 <= y < h):
        return None
    at = 3 * (y * w + x)
    return tuple(pixels[at:at + 3])


def read_kinds(board, image):
    """Each cell's brick kind (None where no brick can be seen) and the cells whose bricks are locked.

    A brick is judged at two points left and right of its centre. The links of a lock lie across those points,
    so a cell the level locks that is of no kind there is a locked brick when a kind can be read higher up or
    lower down, clear of every band of links."""
    kinds, locked = {}, set()
    for y in range(board.height):
        for x in range(board.width):
            cx, cy = board.centre(x, y)
            middle = [pixel(image, px, cy) for px in (cx - 22, cx + 22)]
            seen = {lit_kind(*p) if p else None for p in middle}
            kind = seen.pop() if len(seen) == 1 else None
            if kind is None and (x, y) in board.lockable:
                upper = {(glossed_kind(*p) or dusk_kind(*p)) if p else None
                         for p in (pixel(image, px, cy - 19) for px in (cx - 12, cx + 12))}
                lower = {lit_kind(*p) if p else None for p in (pixel(image, px, cy + 19) for px in (cx - 12, cx + 12))}
                for seen in (upper, lower):
                    if len(seen) == 1 and None not in seen:
                        kind = seen.pop()
                        locked.add((x, y))
                        break
            kinds[(x, y)] = kind
    return kinds, locked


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


def longest_from(board, kinds, start, avoid, cap=6):
    """The longest run of like, adjacent bricks from `start` (at most `cap`), never through `avoid`."""
    kind = kinds.get(start)
    if kind is None or start in avoid:
        return ()
    best = (start,)

    def extend(walk):
        nonlocal best
        if len(walk) > len(best):
            best = walk
        if len(walk) >= cap:
            return
        for n in board.neighbours(*walk[-1]):
            if n not in walk and n not in avoid and kinds.get(n) == kind:
                extend(walk + (n,))

    extend((start,))
    return best if len(best) >= 3 else ()


def decide(board, kinds, locked, refused=()):
    """(action, cells, character index): the chain to drag ("drag"), "wait" or "none". A chain in `refused`
    (dragged before on the same board, which did not change) is not chosen again."""
    path = board.path
    character = None
    for i, cell in enumerate(path[:-1]):
        if kinds.get(cell) is None:
            character = i
            break
    if character is None or character + 1 >= len(path) - 1:
        return "wait", (), character
    banned = {path[-1], path[character]}
    target = path[character + 1]
    # The longest chain through the next brick of the path, cracking no other lock when it can: a locked brick
    # joins a chain but only loses a lock.
    through = [c for c in chains_of_three(board, kinds, target, banned) if c not in refused]
    if through:
        start = min(through, key=lambda c: len(set(c) & locked - {target}))
        longest = longest_from(board, kinds, target, banned)
        if len(longest) > len(start) and not set(longest) & locked - {target} and longest not in refused:
            return "drag", longest, character
        return "drag", start, character
    # A chain may run on through the character into a brick of the chain's first kind: a walk order that opens
    # the next cell.
    walk_orders = [c + (path[character], target)
                   for c in chains_of_three(board, kinds, None, banned | {target})
                   if kinds[c[0]] == kinds[target] and path[character] in board.neighbours(*c[2])
                   and c + (path[character], target) not in refused]
    if walk_orders:
        return "drag", walk_orders[0], character
    # Else the chain nearest to the next brick (the longer of two as near): the gap it leaves deals the next
    # brick's neighbours anew or pulls them along, and a stone beside it breaks. Locked bricks are kept out
    # while another chain is at hand.
    tx, ty = board.centre(*target)
    for avoid in (banned | set(path) | locked, banned | {target}):
        best, nearest = (), None
        for cell in kinds:
            chain = longest_from(board, kinds, cell, avoid)
            if not chain or chain in refused:
                continue
            distance = min((board.centre(*c)[0] - tx) ** 2 + (board.centre(*c)[1] - ty) ** 2 for c in chain)
            if nearest is None or distance < nearest or (distance == nearest and len(chain) > len(best)):
                best, nearest = chain, distance
        if best:
            return "drag", best, character
    return "none", (), character


def signature(kinds, locked):
    return "".join((kinds[cell] or ".")[0] + ("L" if cell in locked else "")
                   for cell in sorted(kinds, key=lambda c: (c[1], c[0])))


def main():
    if sys.argv[1:2] == ["--play"]:
        play(*sys.argv[2:])
        return
    content, level_name, shot = sys.argv[1:4]
    board = Board(content, level_name)
    kinds, locked = read_kinds(board, read_ppm(shot))
    if "--off-path" in sys.argv[4:]:
        chains = chains_of_three(board, kinds, None, set(board.path))
        print("drag " + " ".join(f"{px} {py}" for px, py in (board.centre(*c) for c in chains[0])) if chains else "none")
        return
    action, cells, character = decide(board, kinds, locked)
    print(action + "".join(f" {px} {py}" for px, py in (board.centre(*c) for c in cells)))
    if character is not None:
        print("character %d %d" % board.path[character])
    # What was read, to tell a settled board (two reads alike) from one still moving.
    print("board " + signature(kinds, locked))


class Game:
    """The running game under the X server: its window, its log and the gui file's widget places."""

    def __init__(self, content, log, window):
        self.content, self.log, self.window = content, log, window
        info = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True).stdout
        self.left = int(re.search(r"Absolute upper-left X:\s*(-?\d+)", info).group(1))
        self.top = int(re.search(r"Absolute upper-left Y:\s*(-?\d+)", info).group(1))

    def count(self, text):
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                return f.read().count(text)
        except OSError:
            return 0

    def grab(self):
        """The window's picture as (width, height, RGB bytes), straight from ImageMagick as PPM."""
        out = subprocess.run(["import", "-window", self.window, "-depth", "8", "ppm:-"], capture_output=True,
                             timeout=20).stdout
        parts = out.split(maxsplit=4)
        return int(parts[1]), int(parts[2]), parts[4]

    def snap(self, name):
        subprocess.run(["import", "-window", self.window, name + ".png"], capture_output=True, timeout=20)
        folder = os.environ.get("PW_SCREENSHOT_DIR")
        if folder and os.path.exists(name + ".png"):
            os.makedirs(folder, exist_ok=True)
            shutil.copy(name + ".png", os.path.join(folder, name + ".png"))

    def xdotool(self, *steps):
        subprocess.run(["xdotool", *map(str, steps)], capture_output=True, timeout=30)

    def drag(self, points):
        """A press on the first point, a small move inside its cell (the field takes a drag's first cell from
        the first move after the press), then from centre to centre, released on the last."""
        steps = ["mousemove", self.left + points[0][0], self.top + points[0][1], "sleep", 0.1, "mousedown", 1,
                 "sleep", 0.1, "mousemove", self.left + points[0][0] + 3, self.top + points[0][1]]
        for x, y in points[1:]:
            steps += ["sleep", 0.1, "mousemove", self.left + x, self.top + y]
        self.xdotool(*steps, "sleep", 0.1, "mouseup", 1)

    def close_panel(self):
        """Clicks the close button of the panel shown last, where the log says the game put it (on the panel's
        corner); at its gui.xml place when the log names none."""
        try:
            with open(self.log, encoding="utf-8", errors="replace") as f:
                places = re.findall(r"closed by its button at (-?\d+),(-?\d+)", f.read())
        except OSError:
            places = []
        if not places:
            return self.click_widget(25002, 12, 12)
        x, y = int(places[-1][0]) + 12, int(places[-1][1]) + 12
        self.xdotool("mousemove", self.left + x, self.top + y, "sleep", 0.2, "click", 1)
        return True

    def click_widget(self, widget_id, dx, dy):
        root = ET.parse(os.path.join(self.content, "gui.xml")).getroot()
        for group in root:
            for widget in group:
                if widget.get("id") == str(widget_id):
                    x, y = int(widget.get("x", "0")) + dx, int(widget.get("y", "0")) + dy
                    self.xdotool("mousemove", self.left + x, self.top + y, "sleep", 0.2, "click", 1)
                    return True
        return False


def play(content, level_name, log, window, max_moves, panels_closed):
    """Plays the level in the running game until the log says it closes. Each story dialog or tutorial panel
    (the log names it as it opens) is photographed and closed by its button first; the board is read again
    until two reads in a row agree (it has slid in, or the last chain's bricks have gone, the new ones landed
    and the character stopped). Prints "panels N" (the panels closed so far) and "won M" or "lost", and each
    move to the standard error; the first walk, the dialogs and the exit-reached message are photographed."""
    game, board = Game(content, log, window), Board(content, level_name)
    max_moves, panels_closed = int(max_moves), int(panels_closed)
    closes = game.count("check_victory() the level closes")
    closed = lambda: game.count("check_victory() the level closes") != closes

    def pause(seconds):
        """Sleeps, but wakes as soon as the level closes."""
        end = time.monotonic() + seconds
        while time.monotonic() < end and not closed():
            time.sleep(0.05)

    moves, nones, reads, previous, walk_shot, tried = 0, 0, 0, None, False, {}
    while not closed() and moves < max_moves and reads < 150:
        if game.count("shown, closed by its button") > panels_closed:
            panels_closed += 1
            time.sleep(0.5)
            game.snap(f"{level_name}_dialog_{panels_closed}")
            game.close_panel()
            pause(1.0)
            previous = None
            continue
        kinds, locked = read_kinds(board, game.grab())
        reads += 1
        now = signature(kinds, locked)
        # Butterflies or a fish may cross a sample point now and then: after six reads the board is taken as
        # it is.
        if not now.strip(".") or (now != previous and reads < 6):
            previous = now
            pause(0.1)
            continue
        # A drag that left the board as it was (a misread brick) is not tried again on that board.
        action, cells, character = decide(board, kinds, locked, tried.get(now, ()))
        where = " character %d %d" % board.path[character] if character is not None else ""
        print(f"{level_name} move {moves}: {action} {cells}{where}", file=sys.stderr, flush=True)
        if action == "drag":
            tried.setdefault(now, set()).add(cells)
            game.drag([board.centre(*c) for c in cells])
            moves += 1
            if not walk_shot:
                pause(0.5)
                game.snap(f"{level_name}_walk")
                walk_shot = True
            # The chain's bricks wait a moment, shaking, before they go: the reads after that wait for the rest.
            pause(0.3)
        elif action == "none":
            nones += 1
            if nones >= 10:
                break
            pause(0.5)
        else:
            pause(0.2)
        previous, reads = None, 0
    if closed():
        # The exit-reached message shows for a moment while the board empties.
        time.sleep(0.4)
        game.snap(f"{level_name}_exit_reached")
    print(f"panels {panels_closed}")
    print(f"won {moves}" if closed() else "lost")


if __name__ == "__main__":
    main()
