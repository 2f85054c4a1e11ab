"""Files for the installed program rather than for the game: the application icon at the
freedesktop hicolor sizes, and the index of the game's assets that the program checks at start.

The icons go under _desktop/ (the install copies them to share/icons, not to the game's
folder); "_assets.index" lists every file the game's folder must hold, one a line.
"""

import common
import ui

ICON_NAME = "animal-puzzle"
# hicolor folder and pixel size; 512x512@2 is the large picture for high-density screens.
ICON_SIZES = [("48x48", 48), ("64x64", 64), ("128x128", 128), ("256x256", 256),
              ("512x512", 512), ("512x512@2", 1024)]
INDEX = "_assets.index"
DESKTOP_DIR = "_desktop"


def icon_path(folder):
    return f"{DESKTOP_DIR}/icons/hicolor/{folder}/apps/{ICON_NAME}.png"


def icon(s):
    """The lion before a sunburst on a rounded tile, with a margin as desktop icons have;
    below 100 px the puzzle piece is left out and the lion fills more of the tile."""
    small = s < 100
    margin = round(s * 0.04)
    t = s - 2 * margin
    tile = common.fill_with(common.rounded_mask(t, t, round(t * 0.22)),
                            common.vgradient(t, t, (120, 210, 255), (80, 200, 120)))
    tile.alpha_composite(common.fill_with(tile.getchannel("A"), ui.sunburst(t, (255, 240, 150), 18)))
    lion = common.emoji("\U0001F981", (round(t * (0.8 if small else 0.7)),) * 2)
    lion = common.outline(lion, max(1, round(s / 64)), (255, 255, 255))
    if not small:
        lion = common.drop_shadow(lion, round(s / 64), (0, round(s / 64)), opacity=90)
    common.paste_center(tile, lion, t / 2, t / 2 + t * 0.02)
    if not small:
        piece = common.emoji("\U0001F9E9", (round(t * 0.3),) * 2)
        piece = common.outline(piece, max(1, round(s / 100)), (255, 255, 255))
        common.paste_center(tile, piece, t * 0.8, t * 0.8)
    im = common.Image.new("RGBA", (s, s), (0, 0, 0, 0))
    im.alpha_composite(tile, (margin, margin))
    return im


def build_icons(out):
    for folder, s in ICON_SIZES:
        common.save_png(out, icon_path(folder), icon(s))


def build_index(out, files):
    common.write_text(out, INDEX, "".join(f + "\n" for f in files))


def plan():
    return [common.Task("desktop", "desktopfiles", "build_icons", (),
                        [icon_path(f) for f, _ in ICON_SIZES])]


def late_plan(all_outputs):
    """The index names every file of the game's folder, so it is planned after the others."""
    game = tuple(sorted(o for o in all_outputs if not o.startswith(DESKTOP_DIR + "/")))
    return [common.Task("desktop", "desktopfiles", "build_index", (game,), [INDEX])]
