"""Particle files in the public particle-designer plist layout, with their textures."""

import base64
import gzip
from xml.sax.saxutils import escape

from PIL import Image

import common
import drawn

GL_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA = 770, 1, 771


def texture(kind):
    if kind == "star":
        return drawn.star_sprite(64, (255, 245, 200))
    if kind == "follow":
        return drawn.star_sprite(48, (255, 255, 255))
    if kind == "bubble":
        return drawn.bubble(64)
    return drawn.glow_dot(64, (255, 255, 255))


def _plist_value(v):
    if isinstance(v, bool):
        return "<true/>" if v else "<false/>"
    if isinstance(v, int):
        return f"<integer>{v}</integer>"
    if isinstance(v, float):
        return f"<real>{v:g}</real>"
    return f"<string>{escape(v)}</string>"


def plist_dict(d):
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             '<!DOCTYPE plist PUBLIC "-//Apple//DTD PLIST 1.0//EN" '
             '"http://www.apple.com/DTDs/PropertyList-1.0.dtd">',
             '<plist version="1.0">', "<dict>"]
    for k in sorted(d):
        lines.append(f"\t<key>{escape(k)}</key>")
        lines.append("\t" + _plist_value(d[k]))
    lines += ["</dict>", "</plist>", ""]
    return "\n".join(lines)


def emitter(**kw):
    base = {
        "maxParticles": 150, "duration": -1.0, "emitterType": 0,
        "gravityx": 0.0, "gravityy": 0.0, "speed": 100.0, "speedVariance": 30.0,
        "angle": 90.0, "angleVariance": 360.0, "particleLifespan": 1.0,
        "particleLifespanVariance": 0.3, "startParticleSize": 40.0,
        "startParticleSizeVariance": 10.0, "finishParticleSize": 10.0,
        "finishParticleSizeVariance": 0.0, "rotationStart": 0.0, "rotationStartVariance": 0.0,
        "rotationEnd": 0.0, "rotationEndVariance": 0.0,
        "sourcePositionVariancex": 0.0, "sourcePositionVariancey": 0.0,
        "radialAcceleration": 0.0, "radialAccelVariance": 0.0,
        "tangentialAcceleration": 0.0, "tangentialAccelVariance": 0.0,
        "maxRadius": 0.0, "maxRadiusVariance": 0.0, "minRadius": 0.0, "minRadiusVariance": 0.0,
        "rotatePerSecond": 0.0, "rotatePerSecondVariance": 0.0,
        "blendFuncSource": GL_SRC_ALPHA, "blendFuncDestination": GL_ONE,
        "configName": "", "sourcePositionx": 0.0, "sourcePositiony": 0.0,
    }
    for c in ("start", "finish"):
        for ch in ("Red", "Green", "Blue", "Alpha"):
            base[f"{c}Color{ch}"] = 1.0
            base[f"{c}Color{ch}Variance"] = 0.0
    base.update(kw)
    return base


PARTICLES = {
    # Placement burst: yellow-white stars flying out (the scenes override count, life, speed).
    "Praticle/particle_texture6.plist": ("Praticle/particle_texture.png", "star", dict(
        configName="placement_burst", maxParticles=150, duration=0.4, speed=400.0,
        speedVariance=120.0, particleLifespan=0.4, particleLifespanVariance=0.15,
        startParticleSize=46.0, startParticleSizeVariance=16.0, finishParticleSize=20.0,
        rotationStart=0.0, rotationStartVariance=180.0, rotationEnd=360.0,
        rotationEndVariance=180.0, gravityy=-300.0, startColorGreen=1.0, startColorBlue=0.3,
        finishColorRed=1.0, finishColorGreen=0.6, finishColorBlue=0.2, finishColorAlpha=0.0)),
    # Sparkle trail circling the play button.
    "Praticle/particle_follow.plist": ("Praticle/particle_follow.png", "follow", dict(
        configName="follow_sparkle", maxParticles=60, duration=-1.0, speed=20.0,
        speedVariance=10.0, particleLifespan=0.9, particleLifespanVariance=0.3,
        startParticleSize=34.0, startParticleSizeVariance=10.0, finishParticleSize=4.0,
        sourcePositionVariancex=6.0, sourcePositionVariancey=6.0, startColorRed=1.0,
        startColorGreen=0.95, startColorBlue=0.6, startColorAlpha=1.0,
        startColorBlueVariance=0.3, finishColorRed=1.0, finishColorGreen=0.6,
        finishColorBlue=1.0, finishColorAlpha=0.0)),
    # Bubble pop: a ring of small droplets.
    "Par2/particle.plist": ("Par2/texture.png", "bubble", dict(
        configName="bubble_pop", maxParticles=40, duration=1.0, speed=260.0,
        speedVariance=60.0, particleLifespan=1.0, particleLifespanVariance=0.2,
        startParticleSize=36.0, startParticleSizeVariance=12.0, finishParticleSize=8.0,
        gravityy=-200.0, blendFuncSource=GL_SRC_ALPHA, blendFuncDestination=GL_ONE_MINUS_SRC_ALPHA,
        startColorRed=0.85, startColorGreen=0.95, startColorBlue=1.0, startColorAlpha=1.0,
        finishColorAlpha=0.0)),
}


def build_particle(out, plist):
    tex_rel, kind, params = PARTICLES[plist]
    im = texture(kind)
    png = common.png_bytes(im)
    common.write_bytes(out, tex_rel, png)
    d = emitter(**params)
    d["textureFileName"] = tex_rel.rsplit("/", 1)[1]
    # mtime=0 keeps the gzip header free of timestamps.
    d["textureImageData"] = base64.b64encode(gzip.compress(png, 9, mtime=0)).decode("ascii")
    common.write_text(out, plist, plist_dict(d))


def plan():
    return [common.Task("particles", "particles", "build_particle", (p,), [p, t])
            for p, (t, _, _) in sorted(PARTICLES.items())]
