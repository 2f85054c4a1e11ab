"""Habitat scenes drawn with simple shapes: sky, savanna, forest, sea, farm, ice, desert..."""

import math
import random

from PIL import Image, ImageDraw, ImageFilter

import common
from common import darker, lighter, mix, rgba

SS = 2  # supersampling of the shape layer


class Painter:
    def __init__(self, w, h, seed):
        self.w, self.h = w, h
        self.W, self.H = w * SS, h * SS
        self.im = Image.new("RGBA", (self.W, self.H), (0, 0, 0, 255))
        self.rnd = random.Random(seed)

    # coordinates are in output pixels with y down; fractions of the size where < 2
    def X(self, v):
        return v * SS

    def layer(self):
        return Image.new("RGBA", (self.W, self.H), (0, 0, 0, 0))

    def put(self, lay):
        self.im.alpha_composite(lay)

    def sky(self, top, bottom, horizon=1.0):
        g = common.vgradient(self.W, int(self.H * horizon), top, bottom)
        self.im.paste(g, (0, 0))
        if horizon < 1.0:
            self.im.paste(Image.new("RGBA", (self.W, self.H - g.height), rgba(bottom)), (0, g.height))

    def sun(self, x, y, r, color=(255, 226, 90)):
        lay = self.layer()
        glow = common.radial(int(r * 6 * SS), int(r * 6 * SS), rgba(color, 150), rgba(color, 0))
        common.paste_center(lay, glow, x * SS, y * SS)
        d = ImageDraw.Draw(lay)
        d.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=rgba(color))
        d.ellipse([(x - r * 0.7) * SS, (y - r * 0.75) * SS, (x + r * 0.2) * SS, (y - r * 0.1) * SS],
                  fill=rgba(lighter(color, 0.5), 120))
        self.put(lay)

    def moon(self, x, y, r):
        lay = self.layer()
        glow = common.radial(int(r * 5 * SS), int(r * 5 * SS), (255, 250, 210, 90), (255, 250, 210, 0))
        common.paste_center(lay, glow, x * SS, y * SS)
        d = ImageDraw.Draw(lay)
        d.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=(255, 246, 200, 255))
        for dx, dy, rr in ((-0.3, -0.2, 0.18), (0.25, 0.2, 0.12), (0.05, 0.45, 0.1)):
            cx, cy, q = x + dx * r, y + dy * r, rr * r
            d.ellipse([(cx - q) * SS, (cy - q) * SS, (cx + q) * SS, (cy + q) * SS],
                      fill=(238, 226, 170, 255))
        self.put(lay)

    def stars(self, n, ymax):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for _ in range(n):
            x, y = self.rnd.uniform(0, self.w), self.rnd.uniform(0, ymax)
            r = self.rnd.uniform(2, 5)
            d.polygon([(px * SS, py * SS) for px, py in common.star_points(x, y, r * 1.6, r * 0.6)],
                      fill=(255, 250, 200, self.rnd.randint(160, 255)))
        self.put(lay)

    def cloud(self, x, y, s, color=(255, 255, 255)):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        blobs = [(-0.9, 0.1, 0.45), (-0.4, -0.25, 0.6), (0.25, -0.35, 0.7), (0.85, 0.0, 0.5),
                 (0.0, 0.15, 0.55)]
        for dx, dy, r in blobs:
            cx, cy, q = x + dx * s, y + dy * s + s * 0.08, r * s
            d.ellipse([(cx - q) * SS, (cy - q) * SS, (cx + q) * SS, (cy + q) * SS],
                      fill=rgba(darker(color, 0.12), 255))
        for dx, dy, r in blobs:
            cx, cy, q = x + dx * s, y + dy * s, r * s
            d.ellipse([(cx - q) * SS, (cy - q) * SS, (cx + q) * SS, (cy + q) * SS], fill=rgba(color))
        self.put(lay)

    def hills(self, base, amp, color, waves=2.0, phase=0.0, outline=True):
        """A band of rolling hills from y = base (fraction of h) down to the bottom."""
        pts = []
        n = 60
        for i in range(n + 1):
            x = self.w * i / n
            y = self.h * base - amp * (0.6 * math.sin(phase + i / n * math.pi * waves) +
                                       0.4 * math.sin(phase * 1.7 + i / n * math.pi * waves * 2.3))
            pts.append((x, y))
        top = min(p[1] for p in pts)
        lay = self.layer()
        mask = Image.new("L", (self.W, self.H), 0)
        poly = [(x * SS, y * SS) for x, y in pts] + [(self.W, self.H), (0, self.H)]
        ImageDraw.Draw(mask).polygon(poly, fill=255)
        g = common.vgradient(self.W, self.H - int(top * SS), lighter(color, 0.18), darker(color, 0.18))
        fill = Image.new("RGBA", (self.W, self.H), rgba(darker(color, 0.18)))
        fill.paste(g, (0, int(top * SS)))
        lay = common.fill_with(mask, fill)
        if outline:
            ImageDraw.Draw(lay).line([(x * SS, y * SS) for x, y in pts],
                                     fill=rgba(lighter(color, 0.35)), width=3 * SS)
        self.put(lay)
        return pts

    def ground_y(self, pts, x):
        i = min(len(pts) - 1, max(0, int(round(x / self.w * (len(pts) - 1)))))
        return pts[i][1]

    def tree(self, x, y, s, color=(88, 170, 70), kind="round"):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        tw = s * 0.16
        d.rounded_rectangle([(x - tw) * SS, (y - s * 0.9) * SS, (x + tw) * SS, y * SS],
                            radius=tw * SS * 0.5, fill=(140, 92, 58, 255))
        if kind == "round":
            for dx, dy, r, c in ((0, -1.15, 0.55, darker(color, 0.15)), (-0.3, -1.0, 0.38, color),
                                 (0.3, -1.05, 0.4, color), (0.0, -1.35, 0.4, lighter(color, 0.12))):
                cx, cy, q = x + dx * s, y + dy * s, r * s
                d.ellipse([(cx - q) * SS, (cy - q) * SS, (cx + q) * SS, (cy + q) * SS], fill=rgba(c))
        elif kind == "pine":
            for i in range(3):
                yb = y - s * (0.5 + i * 0.42)
                wv = s * (0.6 - i * 0.14)
                d.polygon([((x - wv) * SS, yb * SS), ((x + wv) * SS, yb * SS),
                           (x * SS, (yb - s * 0.65) * SS)], fill=rgba(darker(color, 0.1 * i)))
        elif kind == "acacia":
            d.polygon([((x - tw) * SS, (y - s * 0.85) * SS), ((x - s * 0.4) * SS, (y - s * 1.1) * SS),
                       ((x - s * 0.3) * SS, (y - s * 1.15) * SS), (x * SS, (y - s * 0.95) * SS)],
                      fill=(140, 92, 58, 255))
            d.ellipse([(x - s * 0.85) * SS, (y - s * 1.35) * SS, (x + s * 0.85) * SS, (y - s * 1.0) * SS],
                      fill=rgba(color))
            d.ellipse([(x - s * 0.6) * SS, (y - s * 1.45) * SS, (x + s * 0.5) * SS, (y - s * 1.15) * SS],
                      fill=rgba(lighter(color, 0.12)))
        elif kind == "palm":
            d.line([(x * SS, y * SS), ((x + s * 0.15) * SS, (y - s * 0.6) * SS),
                    ((x + s * 0.05) * SS, (y - s * 1.2) * SS)], fill=(150, 104, 64, 255),
                   width=int(tw * 1.6 * SS), joint="curve")
            cx, cy = x + s * 0.05, y - s * 1.2
            for a in range(0, 360, 60):
                ang = math.radians(a + 15)
                ex, ey = cx + math.cos(ang) * s * 0.7, cy + math.sin(ang) * s * 0.35 + s * 0.12
                d.line([(cx * SS, cy * SS), ((cx + ex) / 2 * SS, ((cy + ey) / 2 - s * 0.12) * SS),
                        (ex * SS, ey * SS)], fill=rgba(color), width=int(s * 0.14 * SS), joint="curve")
        self.put(lay)

    def bush(self, x, y, s, color):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for dx, r in ((-0.5, 0.45), (0.0, 0.6), (0.5, 0.45)):
            cx, q = x + dx * s, r * s
            d.ellipse([(cx - q) * SS, (y - q * 1.2) * SS, (cx + q) * SS, (y + q * 0.4) * SS],
                      fill=rgba(color))
        self.put(lay)

    def flowers(self, n, ytop, ybot, colors):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for _ in range(n):
            x, y = self.rnd.uniform(0, self.w), self.rnd.uniform(ytop, ybot)
            r = self.rnd.uniform(5, 9) * (0.6 + 0.6 * (y - ytop) / max(1, ybot - ytop))
            c = self.rnd.choice(colors)
            d.line([(x * SS, y * SS), (x * SS, (y + r * 2) * SS)], fill=(70, 140, 60, 255), width=2 * SS)
            for k in range(5):
                a = math.radians(k * 72)
                px, py = x + math.cos(a) * r * 0.7, y + math.sin(a) * r * 0.7
                d.ellipse([(px - r * 0.55) * SS, (py - r * 0.55) * SS, (px + r * 0.55) * SS,
                           (py + r * 0.55) * SS], fill=rgba(c))
            d.ellipse([(x - r * 0.35) * SS, (y - r * 0.35) * SS, (x + r * 0.35) * SS,
                       (y + r * 0.35) * SS], fill=(255, 220, 80, 255))
        self.put(lay)

    def grass_tufts(self, n, ytop, ybot, color):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        for _ in range(n):
            x, y = self.rnd.uniform(0, self.w), self.rnd.uniform(ytop, ybot)
            s = self.rnd.uniform(8, 16)
            for k in (-1, 0, 1):
                d.line([(x * SS, y * SS), ((x + k * s * 0.5) * SS, (y - s) * SS)],
                       fill=rgba(color), width=2 * SS)
        self.put(lay)

    def water(self, top, colors, waves=True):
        lay = self.layer()
        lay.paste(common.vgradient(self.W, self.H - int(top * self.H), colors[0], colors[1]),
                  (0, int(top * self.H)))
        if waves:
            d = ImageDraw.Draw(lay)
            for row in range(5):
                y = top * self.h + 14 + row * (self.h * (1 - top)) / 5.5
                for i in range(0, self.w, 60):
                    x = i + (row % 2) * 30 + self.rnd.uniform(-6, 6)
                    d.arc([x * SS, (y - 6) * SS, (x + 30) * SS, (y + 6) * SS], 200, 340,
                          fill=(255, 255, 255, 120), width=2 * SS)
        self.put(lay)

    def mountains(self, base, color, snow=True, n=4):
        lay = self.layer()
        d = ImageDraw.Draw(lay)
        step = self.w / (n - 0.5)
        for i in range(n):
            cx = step * i + self.rnd.uniform(-40, 40)
            hgt = self.h * self.rnd.uniform(0.28, 0.42)
            wd = step * self.rnd.uniform(0.7, 0.95)
            yb = self.h * base
            peak = (cx, yb - hgt)
            d.polygon([((cx - wd) * SS, yb * SS), (peak[0] * SS, peak[1] * SS), ((cx + wd) * SS, yb * SS)],
                      fill=rgba(color if i % 2 else darker(color, 0.1)))
            d.polygon([(peak[0] * SS, peak[1] * SS), ((cx + wd) * SS, yb * SS), (cx * SS, yb * SS)],
                      fill=rgba(darker(color, 0.18)))
            if snow:
                f = 0.28
                sx, sy = peak[0], peak[1]
                d.polygon([((sx - wd * f) * SS, (sy + hgt * f) * SS), (sx * SS, sy * SS),
                           ((sx + wd * f) * SS, (sy + hgt * f) * SS),
                           ((sx + wd * f * 0.4) * SS, (sy + hgt * f * 0.8) * SS),
                           (sx * SS, (sy + hgt * f * 1.1) * SS),
                           ((sx - wd * f * 0.5) * SS, (sy + hgt * f * 0.85) * SS)], fill=(255, 255, 255, 255))
        self.put(lay)

    def result(self):
        return self.im.resize((self.w, self.h), common.LANCZOS)


# ------------------------------------------------------------- the habitats

def _clouds(p, n, ymax, s=(40, 70)):
    for i in range(n):
        p.cloud(p.w * (i + 0.5) / n + p.rnd.uniform(-60, 60), p.rnd.uniform(ymax * 0.25, ymax),
                p.rnd.uniform(*s))


def savanna(p):
    p.sky((255, 196, 120), (255, 236, 180), 0.62)
    p.sun(p.w * 0.78, p.h * 0.22, p.h * 0.09, (255, 150, 60))
    _clouds(p, 2, p.h * 0.25, (30, 45))
    p.hills(0.60, 12, (214, 178, 92), 1.5, p.rnd.uniform(0, 6))
    p.tree(p.w * 0.14, p.h * 0.62, p.h * 0.2, (120, 160, 60), "acacia")
    p.tree(p.w * 0.86, p.h * 0.64, p.h * 0.24, (110, 150, 55), "acacia")
    pts = p.hills(0.72, 10, (232, 196, 100), 2.2, p.rnd.uniform(0, 6))
    p.grass_tufts(40, p.h * 0.74, p.h * 0.98, (176, 140, 60))


def forest(p):
    p.sky((140, 206, 250), (214, 240, 255), 0.6)
    p.sun(p.w * 0.2, p.h * 0.16, p.h * 0.07)
    _clouds(p, 3, p.h * 0.25)
    p.hills(0.55, 25, (110, 170, 90), 2, p.rnd.uniform(0, 6))
    for i in range(7):
        x = p.w * (i + 0.5) / 7 + p.rnd.uniform(-30, 30)
        p.tree(x, p.h * 0.62, p.h * p.rnd.uniform(0.22, 0.3), (60, 130, 70), "pine")
    pts = p.hills(0.7, 14, (120, 190, 80), 1.6, p.rnd.uniform(0, 6))
    p.tree(p.w * 0.06, p.h * 0.86, p.h * 0.3, (80, 160, 70))
    p.tree(p.w * 0.95, p.h * 0.88, p.h * 0.32, (90, 170, 70))
    p.bush(p.w * 0.3, p.h * 0.9, p.h * 0.08, (70, 150, 60))
    p.flowers(18, p.h * 0.75, p.h * 0.97, [(255, 120, 140), (255, 255, 255), (200, 130, 255)])


def sea(p):
    p.sky((40, 140, 210), (20, 70, 150), 1.0)
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for i in range(6):
        x = p.w * (i + 0.3) / 6
        d.polygon([((x - 30) * SS, 0), ((x + 30) * SS, 0), ((x + 160) * SS, p.H), ((x + 60) * SS, p.H)],
                  fill=(255, 255, 255, 26))
    p.put(lay)
    pts = p.hills(0.84, 10, (236, 208, 140), 2.5, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for i in range(9):
        x = p.rnd.uniform(0, p.w)
        y = p.ground_y(pts, x) + 6
        hgt = p.rnd.uniform(p.h * 0.12, p.h * 0.3)
        col = p.rnd.choice([(60, 170, 90), (90, 190, 110), (230, 110, 120)])
        pts2 = []
        for k in range(12):
            t = k / 11
            pts2.append(((x + math.sin(t * 6 + i) * 10) * SS, (y - t * hgt) * SS))
        d.line(pts2, fill=rgba(col), width=int(10 * SS), joint="curve")
    for _ in range(25):
        x, y, r = p.rnd.uniform(0, p.w), p.rnd.uniform(0, p.h * 0.8), p.rnd.uniform(4, 14)
        d.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], outline=(255, 255, 255, 150),
                  width=2 * SS)
        d.ellipse([(x - r * 0.5) * SS, (y - r * 0.6) * SS, (x - r * 0.1) * SS, (y - r * 0.2) * SS],
                  fill=(255, 255, 255, 160))
    for _ in range(5):
        x = p.rnd.uniform(0, p.w)
        y = p.ground_y(pts, x) + p.rnd.uniform(10, 40)
        d.polygon([(px * SS, py * SS) for px, py in common.star_points(x, y, 14, 6)],
                  fill=(255, 150, 90, 255))
    p.put(lay)


def beach(p):
    p.sky((110, 200, 250), (200, 240, 255), 0.5)
    p.sun(p.w * 0.82, p.h * 0.14, p.h * 0.07)
    _clouds(p, 3, p.h * 0.22)
    p.water(0.45, [(60, 170, 230), (40, 140, 210)])
    pts = p.hills(0.72, 18, (245, 218, 150), 1.2, p.rnd.uniform(0, 6))
    p.tree(p.w * 0.1, p.h * 0.78, p.h * 0.32, (70, 170, 80), "palm")
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(7):
        x, y = p.rnd.uniform(0, p.w), p.rnd.uniform(p.h * 0.8, p.h * 0.97)
        c = p.rnd.choice([(255, 170, 150), (255, 230, 200), (250, 200, 120)])
        d.pieslice([(x - 12) * SS, (y - 12) * SS, (x + 12) * SS, (y + 12) * SS], 180, 360, fill=rgba(c))
    p.put(lay)


def farm(p):
    p.sky((130, 200, 250), (220, 244, 255), 0.6)
    p.sun(p.w * 0.85, p.h * 0.15, p.h * 0.07)
    _clouds(p, 3, p.h * 0.25)
    p.hills(0.55, 24, (130, 200, 90), 1.8, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    bx, by, bw, bh = p.w * 0.12, p.h * 0.62, p.w * 0.13, p.h * 0.2
    d.rectangle([(bx) * SS, (by - bh) * SS, (bx + bw) * SS, by * SS], fill=(210, 60, 50, 255))
    d.polygon([((bx - bw * 0.08) * SS, (by - bh) * SS), ((bx + bw / 2) * SS, (by - bh * 1.55) * SS),
               ((bx + bw * 1.08) * SS, (by - bh) * SS)], fill=(160, 40, 40, 255))
    d.rectangle([(bx + bw * 0.33) * SS, (by - bh * 0.55) * SS, (bx + bw * 0.67) * SS, by * SS],
                fill=(255, 255, 255, 255))
    d.line([((bx + bw * 0.33) * SS, (by - bh * 0.55) * SS), ((bx + bw * 0.67) * SS, by * SS)],
           fill=(210, 60, 50, 255), width=4 * SS)
    d.line([((bx + bw * 0.67) * SS, (by - bh * 0.55) * SS), ((bx + bw * 0.33) * SS, by * SS)],
           fill=(210, 60, 50, 255), width=4 * SS)
    p.put(lay)
    p.tree(p.w * 0.9, p.h * 0.64, p.h * 0.22, (90, 170, 70))
    pts = p.hills(0.72, 8, (140, 210, 90), 1.3, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    fy = p.h * 0.8
    d.rectangle([0, (fy - 34) * SS, p.W, (fy - 26) * SS], fill=(240, 230, 210, 255))
    d.rectangle([0, (fy - 14) * SS, p.W, (fy - 6) * SS], fill=(240, 230, 210, 255))
    for x in range(10, p.w, 70):
        d.rounded_rectangle([x * SS, (fy - 50) * SS, (x + 14) * SS, fy * SS], radius=4 * SS,
                            fill=(250, 242, 226, 255), outline=(200, 180, 150, 255), width=SS)
    p.put(lay)
    p.flowers(20, p.h * 0.84, p.h * 0.98, [(255, 255, 255), (255, 220, 90), (255, 140, 160)])


def ice(p):
    p.sky((120, 180, 240), (220, 240, 255), 0.6)
    _clouds(p, 2, p.h * 0.2)
    p.mountains(0.6, (200, 225, 245), snow=False, n=4)
    p.water(0.6, [(90, 160, 220), (60, 120, 200)])
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(60):
        x, y, r = p.rnd.uniform(0, p.w), p.rnd.uniform(0, p.h), p.rnd.uniform(2, 5)
        d.ellipse([(x - r) * SS, (y - r) * SS, (x + r) * SS, (y + r) * SS], fill=(255, 255, 255, 200))
    p.put(lay)
    p.hills(0.76, 14, (236, 246, 255), 1.4, p.rnd.uniform(0, 6))


def desert(p):
    p.sky((255, 170, 100), (255, 230, 170), 0.6)
    p.sun(p.w * 0.75, p.h * 0.2, p.h * 0.1, (255, 200, 80))
    p.hills(0.58, 30, (236, 180, 100), 1.4, p.rnd.uniform(0, 6))
    p.hills(0.68, 22, (246, 200, 120), 1.8, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for cx, s in ((p.w * 0.1, 1.0), (p.w * 0.9, 0.8)):
        cy = p.h * 0.86
        g = (90, 160, 80, 255)
        d.rounded_rectangle([(cx - 18 * s) * SS, (cy - 150 * s) * SS, (cx + 18 * s) * SS, cy * SS],
                            radius=18 * s * SS, fill=g)
        d.rounded_rectangle([(cx - 55 * s) * SS, (cy - 110 * s) * SS, (cx - 35 * s) * SS, (cy - 55 * s) * SS],
                            radius=10 * s * SS, fill=g)
        d.rectangle([(cx - 50 * s) * SS, (cy - 70 * s) * SS, (cx - 10 * s) * SS, (cy - 55 * s) * SS], fill=g)
        d.rounded_rectangle([(cx + 35 * s) * SS, (cy - 125 * s) * SS, (cx + 55 * s) * SS, (cy - 75 * s) * SS],
                            radius=10 * s * SS, fill=g)
        d.rectangle([(cx + 10 * s) * SS, (cy - 90 * s) * SS, (cx + 50 * s) * SS, (cy - 75 * s) * SS], fill=g)
    p.put(lay)
    p.hills(0.82, 12, (250, 214, 140), 1.1, p.rnd.uniform(0, 6))


def _leaf(d, x, y, ln, ang, col):
    """A pointed leaf from (x, y) along angle ang (radians), with its midrib."""
    pts = []
    for i in range(13):
        t = i / 12
        wv = math.sin(t * math.pi) * ln * 0.22 * (1 - 0.3 * t)
        pts.append((t, wv))
    outline = [(t, w) for t, w in pts] + [(t, -w) for t, w in reversed(pts)]
    ca, sa = math.cos(ang), math.sin(ang)
    poly = [((x + (t * ln) * ca - w * sa) * SS, (y + (t * ln) * sa + w * ca) * SS) for t, w in outline]
    d.polygon(poly, fill=rgba(col))
    d.line([(x * SS, y * SS), ((x + ln * 0.95 * ca) * SS, (y + ln * 0.95 * sa) * SS)],
           fill=rgba(darker(col, 0.3)), width=2 * SS)


def jungle(p):
    p.sky((120, 210, 170), (220, 250, 210), 0.7)
    p.hills(0.58, 20, (60, 150, 90), 2.5, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for x in (p.w * 0.07, p.w * 0.9):
        d.rounded_rectangle([(x - 18) * SS, p.h * 0.1 * SS, (x + 18) * SS, p.h * 0.85 * SS],
                            radius=14 * SS, fill=(120, 84, 50, 255))
    for i in range(6):
        x = p.rnd.uniform(p.w * 0.15, p.w * 0.85)
        pts = [((x + 10 * math.sin(t / 3.0)) * SS, t * p.h / 40 * SS) for t in range(0, 16)]
        d.line(pts, fill=(70, 140, 50, 255), width=4 * SS, joint="curve")
        for t in range(3, 15, 4):
            _leaf(d, pts[t][0] / SS, pts[t][1] / SS, 26, math.radians(30 if t % 8 else 150),
                  (90, 180, 70))
    cols = [(40, 150, 70), (60, 180, 80), (30, 125, 60), (90, 200, 90)]
    for cx, cy, base in ((0, -10, 0), (p.w, -10, 180), (0, p.h * 0.55, 0), (p.w, p.h * 0.5, 180)):
        for k in range(9):
            ang = math.radians(base + (k - 4) * 14 + p.rnd.uniform(-5, 5) + (20 if cy < 0 else 0) *
                               (1 if base == 0 else -1))
            _leaf(d, cx, cy, p.rnd.uniform(p.h * 0.25, p.h * 0.42), ang, p.rnd.choice(cols))
    p.put(lay)
    p.hills(0.8, 12, (90, 180, 80), 1.6, p.rnd.uniform(0, 6))
    p.flowers(14, p.h * 0.84, p.h * 0.98, [(255, 90, 120), (255, 170, 60), (250, 240, 90)])


def pond(p):
    p.sky((140, 210, 250), (220, 245, 255), 0.55)
    p.sun(p.w * 0.15, p.h * 0.15, p.h * 0.07)
    _clouds(p, 3, p.h * 0.25)
    p.hills(0.55, 18, (120, 190, 90), 1.5, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    d.ellipse([p.w * 0.08 * SS, p.h * 0.6 * SS, p.w * 0.92 * SS, p.h * 1.05 * SS], fill=(80, 170, 220, 255))
    d.ellipse([p.w * 0.12 * SS, p.h * 0.63 * SS, p.w * 0.88 * SS, p.h * 1.02 * SS], fill=(110, 195, 235, 255))
    for _ in range(7):
        x, y = p.rnd.uniform(p.w * 0.15, p.w * 0.85), p.rnd.uniform(p.h * 0.7, p.h * 0.95)
        r = p.rnd.uniform(18, 30)
        d.pieslice([(x - r) * SS, (y - r * 0.55) * SS, (x + r) * SS, (y + r * 0.55) * SS], 20, 340,
                   fill=(70, 170, 80, 255))
    for x in (p.w * 0.05, p.w * 0.09, p.w * 0.93, p.w * 0.96):
        for k in range(4):
            xx = x + k * 8
            d.line([(xx * SS, p.h * 0.9 * SS), ((xx + 5) * SS, p.h * 0.62 * SS)], fill=(90, 150, 60, 255),
                   width=4 * SS)
            d.rounded_rectangle([(xx + 1) * SS, p.h * 0.6 * SS, (xx + 9) * SS, p.h * 0.68 * SS],
                                radius=4 * SS, fill=(150, 100, 60, 255))
    p.put(lay)


def meadow(p):
    p.sky((130, 205, 255), (225, 246, 255), 0.6)
    p.sun(p.w * 0.8, p.h * 0.17, p.h * 0.08)
    _clouds(p, 3, p.h * 0.25)
    p.hills(0.58, 26, (140, 210, 100), 1.6, p.rnd.uniform(0, 6))
    p.hills(0.7, 16, (120, 200, 80), 2.2, p.rnd.uniform(0, 6))
    p.flowers(70, p.h * 0.72, p.h * 0.98, [(255, 110, 140), (255, 255, 255), (255, 210, 70),
                                           (190, 130, 255), (255, 150, 80)])


def night(p):
    p.sky((20, 30, 80), (70, 70, 150), 0.65)
    p.stars(70, p.h * 0.6)
    p.moon(p.w * 0.8, p.h * 0.18, p.h * 0.08)
    p.hills(0.62, 24, (40, 70, 110), 1.5, p.rnd.uniform(0, 6), outline=False)
    for i in range(6):
        x = p.w * (i + 0.5) / 6 + p.rnd.uniform(-30, 30)
        p.tree(x, p.h * 0.68, p.h * p.rnd.uniform(0.2, 0.28), (30, 70, 70), "pine")
    p.hills(0.78, 12, (50, 90, 90), 1.8, p.rnd.uniform(0, 6), outline=False)


def mountain(p):
    p.sky((110, 180, 245), (215, 238, 255), 0.62)
    _clouds(p, 3, p.h * 0.22, (30, 50))
    p.mountains(0.62, (140, 150, 190), snow=True, n=4)
    p.hills(0.66, 16, (130, 190, 100), 1.4, p.rnd.uniform(0, 6))
    p.tree(p.w * 0.08, p.h * 0.74, p.h * 0.2, (60, 130, 70), "pine")
    p.tree(p.w * 0.93, p.h * 0.76, p.h * 0.22, (60, 130, 70), "pine")
    p.hills(0.8, 10, (150, 205, 110), 1.6, p.rnd.uniform(0, 6))
    p.flowers(16, p.h * 0.84, p.h * 0.98, [(255, 255, 255), (255, 210, 70)])


def sky(p):
    p.sky((100, 180, 255), (225, 245, 255), 1.0)
    p.sun(p.w * 0.85, p.h * 0.18, p.h * 0.08)
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    cx, cy, r = p.w * 0.3, p.h * 1.0, p.h * 0.75
    for i, c in enumerate([(255, 90, 90), (255, 170, 70), (255, 230, 80), (110, 210, 110),
                           (90, 170, 240), (170, 120, 230)]):
        rr = r - i * 18
        d.arc([(cx - rr) * SS, (cy - rr) * SS, (cx + rr) * SS, (cy + rr) * SS], 180, 360,
              fill=rgba(c, 150), width=18 * SS)
    p.put(lay)
    _clouds(p, 5, p.h * 0.85, (40, 80))


def bamboo(p):
    p.sky((170, 225, 190), (230, 250, 220), 0.7)
    p.hills(0.65, 18, (110, 180, 100), 1.8, p.rnd.uniform(0, 6))
    lay = p.layer()
    d = ImageDraw.Draw(lay)
    for _ in range(18):
        x = p.rnd.choice([p.rnd.uniform(0, p.w * 0.3), p.rnd.uniform(p.w * 0.7, p.w)])
        wdt = p.rnd.uniform(12, 22)
        col = p.rnd.choice([(110, 180, 80), (90, 160, 70), (130, 200, 90)])
        d.rectangle([(x - wdt / 2) * SS, 0, (x + wdt / 2) * SS, p.H], fill=rgba(col))
        y = p.rnd.uniform(0, 60)
        while y < p.h:
            d.rectangle([(x - wdt / 2 - 2) * SS, y * SS, (x + wdt / 2 + 2) * SS, (y + 5) * SS],
                        fill=rgba(darker(col, 0.25)))
            if p.rnd.random() < 0.4:
                s = p.rnd.choice([-1, 1])
                d.polygon([(x * SS, y * SS), ((x + s * 50) * SS, (y - 18) * SS), ((x + s * 56) * SS, (y - 8) * SS)],
                          fill=(80, 160, 70, 255))
            y += p.rnd.uniform(70, 110)
    p.put(lay)
    p.hills(0.82, 10, (120, 190, 90), 1.4, p.rnd.uniform(0, 6))


PAINTERS = {"savanna": savanna, "forest": forest, "sea": sea, "beach": beach, "farm": farm,
            "ice": ice, "desert": desert, "jungle": jungle, "pond": pond, "meadow": meadow,
            "night": night, "mountain": mountain, "sky": sky, "bamboo": bamboo}


def scene(kind, w, h, seed):
    p = Painter(w, h, seed)
    PAINTERS[kind](p)
    return p.result()


def seed_of(text):
    """A stable seed from a name (Python's hash() is salted per process)."""
    import zlib
    return zlib.crc32(text.encode("utf-8"))
