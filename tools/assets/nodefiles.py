"""Node files (.csb, our JSON node format): the Hard cut pictures and the celebration paths.

Format: {"nodefile": 1, "root": NODE}; NODE keys: type ("Node" | "Sprite"), name, tag, x, y,
anchor, scaleX, scaleY, rotation (degrees clockwise), visible, z, opacity, frame or file,
width/height (content size of plain nodes), children. Positions are in the parent's space,
origin bottom-left, y up.
"""

import json

import common
import hardcut
import names

# Subjects whose file also carries a tag-20 helper node, and those whose third piece is
# authored with tag 5363 (the scene re-tags it as 3).
WITH_TAG20 = {4, 13, 31}
WITH_TAG5363 = {9, 20, 27}


def node(type_, name, tag, x, y, **kw):
    n = {"type": type_, "name": name, "tag": tag, "x": round(float(x), 2), "y": round(float(y), 2)}
    n.update(kw)
    return n


def hard_node(k):
    asset = names.HARD_ASSET[k]
    pieces = hardcut.cut(k)
    children = [node("Sprite", "silhouette", 0, hardcut.PW / 2, hardcut.PH / 2,
                     anchor=[0.5, 0.5], file=f"Loading/HardShadow/{names.HARD_SHADOW[k]}_sd.png",
                     z=0)]
    for i in range(len(pieces)):
        tag = i + 1
        if tag == 3 and k in WITH_TAG5363:
            tag = 5363
        x, y = hardcut.home_position(k, i)
        children.append(node("Sprite", f"piece{i + 1}", tag, x, y, anchor=[0.5, 0.5],
                             frame=hardcut.frame_name(k, i), z=1))
    for i, (x, y) in enumerate(hardcut.scatter_positions(k)):
        children.append(node("Node", f"place{i + 1}", 11 + i, x, y, anchor=[0.5, 0.5],
                             width=0, height=0, visible=False))
    if k in WITH_TAG20:
        children.append(node("Node", "authoring_guide", 20, hardcut.PW / 2, hardcut.PH / 2,
                             width=hardcut.PW, height=hardcut.PH, anchor=[0.5, 0.5], visible=False))
    root = node("Node", asset, -1, 0, 0, anchor=[0.5, 0.5], width=hardcut.PW,
                height=hardcut.PH, children=children)
    return {"nodefile": 1, "root": root}


# The celebration starts every item at (W/2, 150) and adds a random 0..499 to each marker's
# y; a zero-height ground lies at y 85 and traps whatever ends below it. The markers keep
# the whole random range above the ground and below the top of a 1334x616 screen, and near
# enough to the middle that the items the others push aside stay on screen.
BALL_START_Y = 150
BALL_RANDOM_Y = 499
BALL_GROUND_Y = 85
BALL_PATH = [(-100, -60), (-250, -60), (-300, -60)]


def ball_road():
    """Path markers for the celebration items: tags 1-3 to the left, 11-13 to the right
    (mirrored). The scene moves relative to the item."""
    left = BALL_PATH
    right = [(-x, y) for x, y in BALL_PATH]
    children = [node("Node", f"left{i + 1}", 1 + i, x, y, width=0, height=0)
                for i, (x, y) in enumerate(left)]
    children += [node("Node", f"right{i + 1}", 11 + i, x, y, width=0, height=0)
                 for i, (x, y) in enumerate(right)]
    return {"nodefile": 1, "root": node("Node", "ballEndRoad", -1, 0, 0, width=0, height=0,
                                        children=children)}


def dump(obj):
    return json.dumps(obj, ensure_ascii=False, indent=1, sort_keys=False) + "\n"


def build_hard_nodes(out, indices):
    for k in indices:
        common.write_text(out, f"res/Vehicle/{names.HARD_ASSET[k]}.csb", dump(hard_node(k)))


def build_ball_road(out):
    common.write_text(out, "res/ballEndRoad.csb", dump(ball_road()))


def plan():
    T = common.Task
    tasks = []
    for part in [list(range(36))[i::4] for i in range(4)]:
        tasks.append(T("nodefiles", "nodefiles", "build_hard_nodes", (tuple(part),),
                       [f"res/Vehicle/{names.HARD_ASSET[k]}.csb" for k in part]))
    tasks.append(T("nodefiles", "nodefiles", "build_ball_road", (), ["res/ballEndRoad.csb"]))
    return tasks
