#!/usr/bin/python3
"""Makes every picture that Velmora carries inside the program.

    /usr/bin/python3 assets/make_assets.py [--preview DIR]

writes, next to this script:

    panorama_2048.jpg   the 360-degree panorama, equirectangular, 2048 x 2048
    panorama_1024.jpg   the same, scaled down to 1024 x 1024
    banner_medium.jpg   610 x 80, "medium quality" notice
    banner_low.jpg      610 x 80, "low quality" notice
    help.jpg            650 x 286 progressive JPEG, the chart of the keys
    icon.ico            48 x 48, one 24-bit image with its AND mask

Everything is drawn from code with fixed random seeds, so running it again
gives the same pictures. --preview DIR also writes PNG views of the panorama
as the viewer shows them, for looking at the result.

It needs Debian's python3-pil and python3-numpy and the Liberation fonts:
    sudo apt-get install python3-pil python3-numpy fonts-liberation

The panorama's geometry follows the viewer's sphere: column x is longitude
360 * (x + 0.5) / W degrees, growing towards the right as seen from inside;
row y is latitude 90 - 180 * (y + 0.5) / H degrees, so the top row is the
zenith and the middle of the picture is the horizon. The view starts at
longitude 270 (three quarters across), where the lighthouse stands. The sun
sets at longitude 228, to the left of it. Every feature is a function of the
direction on the sphere, so the left and right edges meet without a seam;
the top and bottom rows, which the sphere squeezes into its poles, are plain
sky and plain ground.
"""

import argparse
import math
import os
import struct
import sys

try:
    import numpy as np
    from PIL import Image, ImageDraw, ImageFilter, ImageFont
except ImportError:
    sys.exit("make_assets.py needs python3-numpy and python3-pil:\n"
             "  sudo apt-get install python3-pil python3-numpy fonts-liberation")

HERE = os.path.dirname(os.path.abspath(__file__))
FONT_DIR = "/usr/share/fonts/truetype/liberation"

SUN_LON, SUN_LAT = 228.0, 4.5
LIGHTHOUSE_LON = 270.0
EYE_HEIGHT = 3.0  # metres above the lake, for the water and the shore


def font(name, size):
    path = os.path.join(FONT_DIR, name)
    if not os.path.exists(path):
        sys.exit("missing font %s: sudo apt-get install fonts-liberation" % path)
    return ImageFont.truetype(path, size)


# ---------------------------------------------------------------- helpers

def smoothstep(e0, e1, x):
    t = np.clip((x - e0) / (e1 - e0), 0.0, 1.0)
    return t * t * (3.0 - 2.0 * t)


def mix(a, b, t):
    """a + (b - a) t; t may be a field of weights for a field (or a single
    value) of colours, in which case it weighs all three channels alike."""
    a, b, t = (np.asarray(v, np.float32) for v in (a, b, t))
    colour = max(a.ndim, b.ndim) == t.ndim + 1 or (t.ndim > 0 and max(a.ndim, b.ndim) == 1)
    if colour:
        t = t[..., None]
    return a * (1 - t) + b * t


def wrap180(d):
    return (d + 180.0) % 360.0 - 180.0


class Noise:
    """Value noise on an integer lattice, with a fixed seed, in 2-D and 3-D."""

    def __init__(self, seed):
        rng = np.random.default_rng(seed)
        self.perm = np.concatenate([rng.permutation(256)] * 2).astype(np.int32)
        self.vals = rng.random(256).astype(np.float32)

    def _h2(self, ix, iy):
        return self.vals[self.perm[(self.perm[ix & 255] + iy) & 255]]

    def _h3(self, ix, iy, iz):
        return self.vals[self.perm[(self.perm[(self.perm[ix & 255] + iy) & 255] + iz) & 255]]

    def n2(self, x, y):
        xi, yi = np.floor(x), np.floor(y)
        fx, fy = (x - xi).astype(np.float32), (y - yi).astype(np.float32)
        xi, yi = xi.astype(np.int64), yi.astype(np.int64)
        ux, uy = fx * fx * (3 - 2 * fx), fy * fy * (3 - 2 * fy)
        a = self._h2(xi, yi) * (1 - ux) + self._h2(xi + 1, yi) * ux
        b = self._h2(xi, yi + 1) * (1 - ux) + self._h2(xi + 1, yi + 1) * ux
        return a * (1 - uy) + b * uy

    def n3(self, x, y, z):
        xi, yi, zi = np.floor(x), np.floor(y), np.floor(z)
        fx, fy, fz = [(v - i).astype(np.float32) for v, i in ((x, xi), (y, yi), (z, zi))]
        xi, yi, zi = xi.astype(np.int64), yi.astype(np.int64), zi.astype(np.int64)
        ux, uy, uz = [f * f * (3 - 2 * f) for f in (fx, fy, fz)]
        out = 0
        for dz, wz in ((0, 1 - uz), (1, uz)):
            for dy, wy in ((0, 1 - uy), (1, uy)):
                a = self._h3(xi, yi + dy, zi + dz) * (1 - ux) + self._h3(xi + 1, yi + dy, zi + dz) * ux
                out = out + a * wy * wz
        return out

    def fbm2(self, x, y, octaves, footprint=None, gain=0.5, lacunarity=2.03):
        """Fractal sum, about 0..1. footprint (same units as x, y) is the size
        of one pixel there: octaves finer than the pixels fade to their mean."""
        total, amp, norm, f = 0.0, 1.0, 0.0, 1.0
        for o in range(octaves):
            n = self.n2(x * f + o * 17.3, y * f - o * 9.1)
            if footprint is not None:
                w = np.clip(2.0 - 4.0 * footprint * f, 0.0, 1.0)
                n = n * w + 0.5 * (1 - w)
            total = total + amp * n
            norm += amp
            amp *= gain
            f *= lacunarity
        return total / norm

    def fbm3(self, x, y, z, octaves, gain=0.5, lacunarity=2.03):
        total, amp, norm, f = 0.0, 1.0, 0.0, 1.0
        for o in range(octaves):
            total = total + amp * self.n3(x * f + o * 5.7, y * f - o * 3.3, z * f + o * 1.9)
            norm += amp
            amp *= gain
            f *= lacunarity
        return total / norm


def ridge_profile(lon, seed, kmax, rough=1.0):
    """A periodic ridge line over longitude (degrees), spread over 0..1, with
    sharp crests: a sum of folded sines of whole frequencies."""
    rng = np.random.default_rng(seed)
    phases = rng.uniform(0, math.pi, kmax)
    amps = np.arange(1, kmax + 1) ** (-1.05 * rough)

    def raw(l):
        r = np.radians(l)
        out = np.zeros_like(r, dtype=np.float64)
        for k in range(1, kmax + 1):
            out += amps[k - 1] * (1.0 - np.abs(np.sin(k * r / 2.0 + phases[k - 1])))
        return out

    grid = raw(np.arange(0, 360, 360 / 8192))
    lo, hi = grid.min(), grid.max()
    return np.clip((raw(np.asarray(lon, np.float64)) - lo) / (hi - lo), 0.0, 1.0)


def bump(lon, centre, half_width, power=1.0):
    """1 at centre, falling to 0 at centre +- half_width (degrees, wrapped)."""
    d = np.abs(wrap180(lon - centre)) / half_width
    return np.clip(1.0 - d, 0.0, 1.0) ** power


def soft_range(lon, start, end, edge):
    """About 1 inside [start, end] (degrees, may wrap), 0 outside, soft edges."""
    span = (end - start) % 360.0
    d = (lon - start) % 360.0
    inside = smoothstep(0, edge, d) * smoothstep(0, edge, span - d)
    return np.where(d <= span, inside, 0.0)


# ---------------------------------------------------------------- panorama

class Canvas:
    """Colour and coverage of a patch of samples, painted shape over shape."""

    def __init__(self, shape):
        self.rgb = np.zeros(shape + (3,), np.float32)
        self.alpha = np.zeros(shape, np.float32)

    def put(self, mask, colour):
        colour = np.broadcast_to(np.asarray(colour, np.float32), self.rgb.shape)
        self.rgb = np.where(mask[..., None], colour, self.rgb)
        self.alpha = np.where(mask, 1.0, self.alpha).astype(np.float32)


class Panorama:
    def __init__(self, size):
        self.W = self.H = size
        self.dlon = 360.0 / self.W
        self.dlat = 180.0 / self.H
        x = (np.arange(self.W) + 0.5) * self.dlon
        y = 90.0 - (np.arange(self.H) + 0.5) * self.dlat
        self.lon1 = x.astype(np.float64)
        self.lon, self.lat = np.meshgrid(x.astype(np.float32), y.astype(np.float32))
        self.noise = Noise(7)
        self.cloud_noise = Noise(11)
        self.water_noise = Noise(23)
        self.ground_noise = Noise(31)
        self.rock_noise = Noise(43)

    def row_of(self, lat):
        return (90.0 - lat) / self.dlat - 0.5

    # -- sky

    def sky(self):
        lon, lat = self.lon, self.lat
        e = np.clip(lat, 0, 90)
        lr, la = np.radians(lon), np.radians(lat)
        d = np.stack([np.cos(la) * np.cos(lr), np.sin(la), np.cos(la) * np.sin(lr)], -1)
        sr, sa = math.radians(SUN_LON), math.radians(SUN_LAT)
        sun = np.array([math.cos(sa) * math.cos(sr), math.sin(sa), math.cos(sa) * math.sin(sr)], np.float32)
        gamma = np.degrees(np.arccos(np.clip(d @ sun, -1, 1)))
        daz = np.radians(wrap180(lon - SUN_LON))
        warm = ((1 + np.cos(daz)) / 2) ** 1.6
        away = ((1 - np.cos(daz)) / 2) ** 2
        high = smoothstep(38, 86, lat)  # near the zenith only height counts

        horizon = mix([0.80, 0.56, 0.62], [1.00, 0.64, 0.30], warm)
        middle = mix([0.44, 0.47, 0.68], [0.88, 0.58, 0.46], warm)
        zenith = np.array([0.20, 0.28, 0.52], np.float32)
        middle = mix(middle, [0.30, 0.37, 0.60], high)
        t1 = (np.clip(e / 24.0, 0, 1)) ** 0.65
        t2 = np.clip((e - 24.0) / 66.0, 0, 1)
        col = mix(horizon, middle, t1)
        col = np.where((e > 24)[..., None], mix(middle, zenith, t2), col)

        # the earth's shadow and the pink band above it, opposite the sun
        shadow = away * (1 - smoothstep(0, 7, e))
        col = mix(col, col * np.array([0.78, 0.80, 0.95], np.float32), shadow * 0.6)
        col += (away * np.exp(-((e - 11) / 6.5) ** 2))[..., None] * np.array([0.10, 0.03, 0.05], np.float32)

        # glow around the sun
        glow = (0.55 * np.exp(-gamma / 5.5) + 0.28 * np.exp(-gamma / 20.0)) * (1 - high)
        col += glow[..., None] * np.array([1.0, 0.72, 0.38], np.float32)
        self.gamma, self.warm, self.away = gamma, warm, away

        # clouds on a plane high above, seen in perspective
        la_safe = np.maximum(la, math.radians(0.3))
        k = np.cos(la_safe) / np.sin(la_safe)
        cx, cz = k * np.cos(lr) * 0.7, k * np.sin(lr) * 1.0
        fp = np.maximum(math.radians(self.dlat) / np.sin(la_safe) ** 2, k * math.radians(self.dlon)) * 1.0
        base = 0.55
        dens = self.cloud_noise.fbm2(cx * base + 3.1, cz * base - 1.7, 7, footprint=fp * base)
        # a little towards the sun, for the light on the clouds
        sx, sz = math.cos(sr) * 0.7, math.sin(sr)
        n = math.hypot(sx, sz)
        dens2 = self.cloud_noise.fbm2((cx + 0.10 * sx / n) * base + 3.1, (cz + 0.10 * sz / n) * base - 1.7, 7,
                                      footprint=fp * base)
        fade = smoothstep(1.0, 6.0, lat) * (1 - smoothstep(48, 70, lat))
        cover = smoothstep(0.47, 0.68, dens) * fade
        core = smoothstep(0.58, 0.80, dens)
        lit = np.clip((dens - dens2) * 9.0 + 0.45, 0, 1)
        lit_col = mix([1.00, 0.72, 0.64], [1.00, 0.80, 0.48], warm)
        shd_col = mix([0.50, 0.43, 0.58], [0.56, 0.36, 0.38], warm)
        ccol = mix(shd_col, lit_col, lit)
        ccol = mix(ccol, ccol * 0.92 + np.array([0.0, 0.02, 0.06], np.float32), high)
        rim = (1 - core) * cover * np.exp(-gamma / 14.0)
        ccol += rim[..., None] * np.array([0.9, 0.6, 0.25], np.float32)
        col = mix(col, ccol, cover * 0.92)

        # the sun, low over the lake; thin clouds may cross it
        disc = 1 - smoothstep(1.05, 1.35, gamma)
        corona = np.exp(-gamma / 1.6) * 0.55
        before = col.copy()
        col += corona[..., None] * np.array([1.0, 0.85, 0.55], np.float32) * (1 - cover[..., None] * 0.5)
        col = mix(col, [1.0, 0.96, 0.86], disc * (1 - 0.45 * cover))
        # the water shows no clean picture of the sun, only its glitter
        self.sun_only = (col - before).astype(np.float32)
        return col.astype(np.float32)

    # -- ridges, hills and the things on the water

    def layer(self, img, profile_fn, colour_fn, ss=4):
        """Lays a land silhouette over img. profile_fn(lon) gives the top of the
        land in degrees at each longitude; it is sampled ss times a column, so
        narrow crests and tree tops come out smooth."""
        sub = (np.arange(self.W * ss) + 0.5) * (self.dlon / ss)
        prof = profile_fn(sub).reshape(self.W, ss)
        top = prof.max()
        rows = np.arange(0, int(math.ceil(self.row_of(-0.01))) + 1)
        rows = rows[self.row_of(top + 0.5) - 1 <= rows]
        lat = (90.0 - (rows + 0.5) * self.dlat)[:, None, None]
        cov = smoothstep(-0.5, 0.5, (prof[None, :, :] - lat) / self.dlat).mean(axis=2)
        cov = np.where(lat[:, :, 0] < 0, 0.0, cov)
        colour = colour_fn(self.lon[rows], self.lat[rows], np.repeat(prof.mean(axis=1)[None, :], len(rows), 0))
        img[rows] = mix(img[rows], colour, cov.astype(np.float32))

    def mountains(self, img):
        n3 = self.noise

        def far(lon):
            massif = smoothstep(0.25, 0.75, ridge_profile(lon, 97, 6, 1.4))
            detail = ridge_profile(lon, 101, 64, 0.95)
            p = 0.8 + massif * (1.5 + 6.0 * detail ** 1.4)
            # keep the horizon low under the sun and behind the lighthouse
            p *= 0.25 + 0.75 * soft_range(lon, 286, 188, 22)
            peak = bump(lon, 108, 15, 1.2) * (10.5 + 4.0 * ridge_profile(lon, 103, 90, 0.8))
            return np.maximum(p, peak)

        def far_colour(lon, lat, prof):
            r = np.radians(lon)
            tex = n3.fbm3(np.cos(r) * 40, np.sin(r) * 40, lat * 0.9, 4)
            base = mix([0.56, 0.50, 0.66], [0.74, 0.56, 0.56], self.warm_rows(lon))
            c = mix(base, base * 0.86, tex)
            # alpenglow on the snow of the high peak, lit by the low sun behind us
            snow = smoothstep(6.0, 7.2, lat + (tex - 0.5) * 3.0) * (prof > 6.5)
            side = np.clip(0.5 + (tex - 0.5) * 3 + 0.25 * np.sign(wrap180(lon - 108)), 0, 1)
            snow_col = mix([0.80, 0.66, 0.74], [1.00, 0.80, 0.78], side)
            c = mix(c, snow_col, snow)
            haze = np.exp(-np.clip(lat, 0, None) / 1.6)
            return mix(c, self.horizon_rows(lon), 0.45 * haze)

        def mid(lon):
            p = 0.6 + 4.2 * ridge_profile(lon, 107, 40, 1.15) ** 1.3
            return p * soft_range(lon, 290, 186, 20) * (0.4 + 0.6 * soft_range(lon, 20, 175, 30))

        def mid_colour(lon, lat, prof):
            r = np.radians(lon)
            tex = n3.fbm3(np.cos(r) * 60 + 9, np.sin(r) * 60, lat * 1.4, 4)
            base = mix([0.35, 0.31, 0.46], [0.46, 0.33, 0.40], self.warm_rows(lon))
            c = mix(base, base * 0.82, tex)
            haze = np.exp(-np.clip(lat, 0, None) / 1.0)
            return mix(c, self.horizon_rows(lon), 0.35 * haze)

        self.layer(img, far, far_colour)
        self.layer(img, mid, mid_colour)

    def forest(self, img):
        rng = np.random.default_rng(211)
        n3 = self.noise

        def hills(lon):
            h = 0.4 + 2.4 * ridge_profile(lon, 113, 12, 1.3)
            env = soft_range(lon, 286, 62, 18) * (0.55 + 0.45 * bump(lon, 330, 45))
            rolling = soft_range(lon, 55, 168, 20) * (0.6 + 1.6 * ridge_profile(lon, 127, 10, 1.6))
            return np.maximum(h * env, rolling)

        def with_trees(lon):
            base = hills(lon)
            top = base.copy()
            centres = []
            c = 286.0
            while c < 420.0:
                centres.append(c % 360.0)
                c += rng.uniform(0.18, 0.55)
            for c in centres:
                sel = np.abs(wrap180(lon - c)) < 1.2
                if not np.any(sel):
                    continue
                b = hills(np.array([c]))[0]
                if b < 0.35:
                    continue
                h = rng.uniform(0.6, 1.5) * min(1.0, b / 1.5)
                hw = h * rng.uniform(0.22, 0.32)
                d = np.abs(wrap180(lon[sel] - c))
                tree = b + h - d / hw * h
                top[sel] = np.maximum(top[sel], tree)
            return top

        def colour(lon, lat, prof):
            r = np.radians(lon)
            tex = n3.fbm3(np.cos(r) * 150, np.sin(r) * 150, lat * 3.0, 3)
            forest = np.array([0.10, 0.15, 0.14], np.float32)
            meadow = np.array([0.22, 0.25, 0.17], np.float32)
            is_forest = soft_range(lon, 284, 64, 6)
            c = mix(meadow, forest, is_forest)
            c = mix(c, c * 0.7, tex)
            rim = np.exp(-np.clip(prof - lat, 0, None) / 0.25) * 0.25
            c = c + rim[..., None] * np.array([0.35, 0.22, 0.18], np.float32)
            haze = np.exp(-np.clip(lat, 0, None) / 0.6)
            return mix(c, self.horizon_rows(lon), 0.18 * haze)

        self.layer(img, with_trees, colour)

    def warm_rows(self, lon):
        daz = np.radians(wrap180(lon - SUN_LON))
        return ((1 + np.cos(daz)) / 2) ** 1.6

    def horizon_rows(self, lon):
        return mix([0.80, 0.56, 0.62], [1.00, 0.64, 0.30], self.warm_rows(lon))

    def patch(self, img, lon0, lon1, lat0, lat1, shader, ss=4):
        """Draws shader over the box of longitudes lon0..lon1 and latitudes
        lat0..lat1 (degrees), ss x ss samples a pixel. shader(u, v) gets the
        longitude relative to the lighthouse and the latitude of each sample
        and gives colour and coverage."""
        c0, c1 = int(math.floor(lon0 / self.dlon)), int(math.ceil(lon1 / self.dlon))
        r0, r1 = int(math.floor(self.row_of(lat1))), int(math.ceil(self.row_of(lat0)))
        cols = (np.arange(c0 * ss, c1 * ss) + 0.5) / ss * self.dlon
        rows = 90.0 - (np.arange(r0 * ss, r1 * ss) + 0.5) / ss * self.dlat
        u, v = np.meshgrid(cols.astype(np.float32), rows.astype(np.float32))
        rgb, alpha = shader(u, v)
        h, w = r1 - r0, c1 - c0
        alpha = alpha.astype(np.float32)
        prem = (rgb * alpha[..., None]).reshape(h, ss, w, ss, 3).mean(axis=(1, 3))
        a = alpha.reshape(h, ss, w, ss).mean(axis=(1, 3))
        idx = np.arange(c0, c1) % self.W
        region = img[r0:r1][:, idx]
        img[r0:r1, idx] = region * (1 - a[..., None]) + prem

    def lighthouse(self, img):
        rn = self.rock_noise

        def island_top(u):
            up = smoothstep(-15.0, -4.0, u) ** 0.8
            down = 1 - smoothstep(9.5, 17.0, u)
            jag = (rn.n2(u * 2.1, 3.3) - 0.5) * 0.55 + (rn.n2(u * 6.3, 7.1) - 0.5) * 0.25
            flat = smoothstep(-3.6, -2.6, u) * (1 - smoothstep(10.0, 11.0, u))
            return np.maximum(0.0, (1.55 + jag * (1 - flat)) * up * down)

        def shader(lon, v):
            # drawn in degrees at 1 / scale of its size on the sphere
            u = (lon - LIGHTHOUSE_LON) / scale
            v = v / scale
            canvas = Canvas(u.shape)
            put = canvas.put

            # rocks of the island, lit from the sun on the left
            top = island_top(u)
            tex = rn.fbm2(u * 1.7, v * 3.0, 4)
            rock = mix([0.33, 0.25, 0.24], [0.16, 0.13, 0.15], np.clip((u + 14) / 30 + (tex - 0.5), 0, 1))
            rock = rock + (np.exp(-np.clip(top - v, 0, None) / 0.3) * 0.20)[..., None] * np.array(
                [0.9, 0.55, 0.3], np.float32) * (u < 4)[..., None]
            put((v < top) & (v >= 0), rock)

            # the tower: five red and white bands, tapering, lit from the left
            base, crown = 1.45, 15.0
            half = 1.55 - (v - base) / (crown - base) * 0.5
            across = np.clip((u + half) / (2 * half), 0, 1)
            shade = (1.08 - 0.55 * across ** 1.3)[..., None]
            band = np.floor((v - base) / ((crown - base) / 5.0)).astype(np.int32)
            tower_col = np.where((band % 2 == 0)[..., None], np.array([0.80, 0.12, 0.11], np.float32),
                                 np.array([0.96, 0.94, 0.90], np.float32)) * shade
            put((np.abs(u) < half) & (v >= base - 0.2) & (v < crown), tower_col)
            # door and two small windows
            put((np.abs(u + 0.05) < 0.28) & (v >= base) & (v < base + 1.15), np.array([0.10, 0.08, 0.08]))
            put((np.abs(u + 0.1) < 0.17) & (np.abs(v - 5.3) < 0.33), np.array([0.12, 0.12, 0.16]))
            put((np.abs(u + 0.1) < 0.15) & (np.abs(v - 10.9) < 0.30), np.array([0.12, 0.12, 0.16]))
            # gallery with its railing
            put((np.abs(u) < 1.45) & (v >= crown) & (v < crown + 0.35), np.array([0.13, 0.13, 0.15]))
            rail = (np.abs(u) < 1.35) & (v >= crown + 0.35) & (v < crown + 1.0) & (
                (np.abs(v - (crown + 0.95)) < 0.06) | (np.abs(((u + 1.35) % 0.45) - 0.05) < 0.05))
            put(rail, np.array([0.13, 0.13, 0.15]))
            # lantern room, lit, with its bars
            lantern = (np.abs(u) < 0.78) & (v >= crown + 0.35) & (v < crown + 2.3)
            glow = mix([1.0, 0.95, 0.70], [1.0, 0.78, 0.40], np.clip(np.abs(u) / 0.78, 0, 1))
            put(lantern, glow)
            bars = lantern & ((np.abs(u) < 0.05) | (np.abs(np.abs(u) - 0.5) < 0.05))
            put(bars, np.array([0.12, 0.11, 0.12]))
            # the cap and its ball
            cap_h = 1.5
            cap = (v >= crown + 2.3) & (v < crown + 2.3 + cap_h) & (
                np.abs(u) < 0.9 * np.clip(1 - (v - crown - 2.3) / cap_h, 0, 1) ** 0.8)
            put(cap, np.array([0.42, 0.07, 0.07]) * (1.05 - 0.4 * np.clip((u + 0.9) / 1.8, 0, 1))[..., None])
            put((u ** 2 + ((v - crown - 3.95) * 0.5) ** 2) < 0.16 ** 2, np.array([0.2, 0.2, 0.2]))

            # the keeper's house to the right: white walls, red gable roof
            x0, x1, wb, wt, apex = 4.2, 9.3, 1.35, 3.3, 5.0
            mid_x = (x0 + x1) / 2
            wall_shade = (1.0 - 0.35 * np.clip((u - x0) / (x1 - x0), 0, 1))[..., None]
            put((u >= x0) & (u < x1) & (v >= wb) & (v < wt), np.array([0.90, 0.86, 0.80]) * wall_shade)
            roof = (v >= wt - 0.05) & (v < apex) & (np.abs(u - mid_x) < (x1 - x0) / 2 * 1.12 * (apex - v) / (apex - wt + 0.05))
            put(roof, np.array([0.62, 0.17, 0.12]) * (1.05 - 0.3 * (u > mid_x))[..., None])
            put((u >= 8.0) & (u < 8.5) & (v >= 4.0) & (v < 5.6), np.array([0.30, 0.20, 0.18]))
            put((u >= 4.9) & (u < 6.0) & (v >= 1.95) & (v < 2.75), np.array([1.0, 0.80, 0.42]))
            put((u >= 7.2) & (u < 7.9) & (v >= wb) & (v < 2.8), np.array([0.28, 0.17, 0.12]))
            return canvas.rgb, canvas.alpha

        lo, scale = LIGHTHOUSE_LON, 1.25
        self.patch(img, lo - 16 * scale, lo + 18 * scale, 0.0, 19.0 * scale, shader)

    def beam(self, img):
        """The lamp's beam, reaching out to the right of the lighthouse."""
        d = (self.lon - LIGHTHOUSE_LON)
        on = (d > 0.8) & (d < 60)
        dd = np.where(on, d, 1.0)
        centre = 16.3 * 1.25 + 0.06 * dd
        width = 0.35 + 0.085 * dd
        a = np.exp(-((self.lat - centre) / width) ** 2) * np.exp(-dd / 20.0) * 0.42 * smoothstep(0.8, 3.0, dd)
        a = np.where(on, a, 0.0)
        img += a[..., None] * np.array([1.0, 0.92, 0.70], np.float32)

    def boat(self, img):
        def shader(lon, v):
            u = lon - 243.0
            canvas = Canvas(u.shape)
            put = canvas.put

            hull = (v >= 0.0) & (v < 0.42) & (u > -1.25 + (0.42 - v) * 0.9) & (u < 1.05 - (0.42 - v) * 0.5)
            put(hull, np.array([0.10, 0.08, 0.10]))
            put((np.abs(u - 0.15) < 0.045) & (v >= 0.4) & (v < 4.3), np.array([0.12, 0.10, 0.10]))
            # mainsail to the right of the mast, jib to the left: not the same both ways
            main = (u > 0.22) & (v > 0.55) & (v < 4.1) & (u < 0.22 + 1.2 * (4.1 - v) / 3.55)
            put(main, mix([0.98, 0.86, 0.70], [0.80, 0.62, 0.52], np.clip((u - 0.22) / 1.2, 0, 1)))
            jib = (u < 0.08) & (v > 0.55) & (v < 3.7) & (u > 0.08 - 0.9 * (3.7 - v) / 3.15)
            put(jib, np.array([1.0, 0.88, 0.66]))
            return canvas.rgb, canvas.alpha

        self.patch(img, 241.0, 245.0, 0.0, 4.6, shader)

    def birds(self, img):
        rng = np.random.default_rng(307)
        flock = [(252.0 + rng.uniform(-3.5, 5.5), 10.5 + rng.uniform(-1.5, 3.5), rng.uniform(0.35, 0.6))
                 for _ in range(7)]

        def shader(lon, v):
            rgb = np.zeros(lon.shape + (3,), np.float32) + np.array([0.16, 0.12, 0.16], np.float32)
            alpha = np.zeros(lon.shape, np.float32)
            for bx, by, span in flock:
                dx = lon - bx
                # each wing a shallow arc, the tips higher than the body
                y = by + 0.55 * span * (np.abs(dx) / span) ** 0.8 * (2 - np.abs(dx) / span) * 0.5
                thick = 0.075 * (1.2 - np.abs(dx) / span)
                m = (np.abs(dx) < span) & (np.abs(v - y) < thick)
                alpha = np.maximum(alpha, m.astype(np.float32))
            return rgb, alpha

        self.patch(img, 246.0, 260.0, 8.0, 15.5, shader)

    # -- water and shore

    def below(self, above):
        """Everything under the horizon: the lake with the scene mirrored in
        it, a jetty, and the grassy point we stand on."""
        lon, lat = self.lon, self.lat
        lr = np.radians(lon)
        depth = np.radians(np.maximum(-lat, 0.02))
        h = EYE_HEIGHT
        dist = h / np.tan(depth)  # where the ray meets the lake's plane
        gx, gz = dist * np.cos(lr), dist * np.sin(lr)
        fp = np.maximum(dist * math.radians(self.dlon), h * math.radians(self.dlat) / np.sin(depth) ** 2)
        ring = (np.cos(lr) * 46.0, np.sin(lr) * 46.0)  # longitude as a circle, for seamless image noise

        # water: the scene above, mirrored and broken up by small waves; far
        # off, where single waves are finer than a pixel, streaks instead
        wn = self.water_noise
        n1 = wn.fbm2(gx * 0.45, gz * 0.45, 6, footprint=fp * 0.45) - 0.5
        n2 = wn.fbm2(gx * 0.45 + 41.0, gz * 0.45 - 13.0, 6, footprint=fp * 0.45) - 0.5
        streak = wn.fbm3(ring[0], ring[1], np.sqrt(-np.minimum(lat, 0)) * 38.0, 4) - 0.5
        far = np.exp(lat / 2.5)
        daz = wrap180(lon - SUN_LON)
        path = np.exp(-(daz / (1.3 + 0.30 * -lat)) ** 2) * np.exp(lat / 14.0)
        dlat = n1 * 1.6 + streak * (2.2 + 7.0 * path) * far
        dlon = n2 * 1.4
        src_lat = np.clip(-lat + dlat, 0.0, 89.0)
        src_lon = lon + dlon
        ry = np.clip(self.row_of(src_lat), 0, self.H - 1.001)
        rx = src_lon / self.dlon - 0.5
        y0, x0 = np.floor(ry).astype(np.int64), np.floor(rx).astype(np.int64)
        fy, fx = (ry - y0)[..., None], (rx - x0)[..., None]
        x0w, x1w = x0 % self.W, (x0 + 1) % self.W
        refl = ((above[y0, x0w] * (1 - fx) + above[y0, x1w] * fx) * (1 - fy) +
                (above[y0 + 1, x0w] * (1 - fx) + above[y0 + 1, x1w] * fx) * fy)
        cos_i = np.sin(depth)
        fresnel = (0.02 + 0.98 * (1 - cos_i) ** 5)[..., None]
        body = np.array([0.05, 0.10, 0.13], np.float32)
        water = body * (1 - fresnel) + refl * fresnel * 0.93

        # glitter on the way to the sun
        near_spark = wn.fbm2(gx * 1.6 + 7, gz * 0.8, 4, footprint=fp * 1.6)
        spark = np.clip((mix(near_spark, streak + 0.5, far) - 0.52) * 5.0, 0, 1)
        water += (path * spark * 1.1)[..., None] * np.array([1.0, 0.80, 0.48], np.float32)
        water += (path * 0.10)[..., None] * np.array([1.0, 0.65, 0.35], np.float32)

        # a wooden jetty off to the left, reaching out towards the sun
        deck_h = h - 0.6
        deck_dist = deck_h / np.tan(depth)
        jx, jz = deck_dist * np.cos(lr), deck_dist * np.sin(lr)
        a0 = math.radians(196.0)
        ox, oz = 8.0 * math.cos(a0), 8.0 * math.sin(a0)
        jaz = math.radians(224.0)
        along = (jx - ox) * math.cos(jaz) + (jz - oz) * math.sin(jaz)
        side = -(jx - ox) * math.sin(jaz) + (jz - oz) * math.cos(jaz)
        deck_fp = np.maximum(deck_dist * math.radians(self.dlon), deck_h * math.radians(self.dlat) / np.sin(depth) ** 2)
        on_deck = smoothstep(1.0 + deck_fp, 1.0 - deck_fp, np.abs(side)) * smoothstep(
            30.0 + deck_fp, 30.0 - deck_fp, along) * smoothstep(-6 - deck_fp, -6 + deck_fp, along)
        plank = np.abs(((along / 0.3) % 1.0) - 0.5) * 2
        gap_w = np.clip(1 - deck_fp / 0.3 * 2, 0, 1)
        gaps = 1 - gap_w * smoothstep(0.78, 0.92, plank) * 0.55
        grain = self.ground_noise.fbm2(along * 0.7, side * 5.0, 3, footprint=deck_fp * 5)
        wood = mix([0.34, 0.24, 0.18], [0.52, 0.37, 0.26], grain) * gaps[..., None]
        lit_edge = np.exp(-np.abs(side + 1.0) / 0.12) * 0.25
        wood = wood + lit_edge[..., None] * np.array([1.0, 0.7, 0.4], np.float32)
        water = mix(water, wood, on_deck)

        # the point we stand on: its tip a few metres ahead, the land behind us
        front = math.radians(LIGHTHOUSE_LON)
        radius, tip = 14.0, 5.2
        cx, cz = -(radius - tip) * math.cos(front), -(radius - tip) * math.sin(front)
        rel_x, rel_z = gx - cx, gz - cz
        around = np.arctan2(rel_z, rel_x)
        gn = self.ground_noise
        wiggle = (gn.fbm3(np.cos(around) * 4, np.sin(around) * 4, 0.5, 3, gain=0.4) - 0.5) * 4.0
        inside = radius + wiggle - np.hypot(rel_x, rel_z)  # metres from the water's edge
        land = smoothstep(-fp, fp, inside)
        g1 = gn.fbm2(gx * 0.6, gz * 0.6, 8, footprint=fp * 0.6)
        g2 = gn.fbm2(gx * 14.0 + 5, gz * 14.0, 3, footprint=fp * 14.0)
        grass = mix([0.10, 0.14, 0.06], [0.19, 0.23, 0.10], g1)
        grass = grass * (0.6 + 0.8 * g2)[..., None]
        g3 = gn.fbm2(gx * 12.0 + 5, gz * 12.0, 4, footprint=fp * 12.0)
        pebbles = mix([0.17, 0.15, 0.14], [0.36, 0.31, 0.26], g3)
        pebbles = pebbles * (0.65 + 0.35 * smoothstep(0.0, 0.35, inside))[..., None]  # wet at the edge
        edge = smoothstep(0.7 + 0.5 * g1, 0.3 + 0.5 * g1, inside)
        ground = mix(grass, pebbles, edge)
        ground = ground * (0.85 + 0.25 * self.warm_rows(lon))[..., None]
        plain = np.array([0.15, 0.18, 0.09], np.float32)
        ground = mix(ground, plain, smoothstep(-52, -80, lat))
        return mix(water, ground, land)

    def render(self):
        img = self.sky()
        self.beam(img)
        self.mountains(img)
        self.forest(img)
        self.birds(img)
        self.boat(img)
        self.lighthouse(img)
        under = self.lat < 0
        low = self.below(img - self.sun_only * 0.85)
        img = np.where(under[..., None], low, img)
        return np.clip(img, 0, 1)


def to_image(arr):
    return Image.fromarray((np.clip(arr, 0, 1) * 255 + 0.5).astype(np.uint8), "RGB")


def half_size_wrapped(img):
    """Halves a panorama; the left and right edges are treated as neighbours,
    as they are on the sphere."""
    w, h = img.size
    pad = 16
    wide = Image.new("RGB", (w + 2 * pad, h))
    wide.paste(img.crop((w - pad, 0, w, h)), (0, 0))
    wide.paste(img, (pad, 0))
    wide.paste(img.crop((0, 0, pad, h)), (w + pad, 0))
    small = wide.resize(((w + 2 * pad) // 2, h // 2), Image.LANCZOS)
    return small.crop((pad // 2, 0, pad // 2 + w // 2, h // 2))


def view(pano, yaw, pitch, fov, width, height):
    """What the viewer shows: a perspective view, yaw in degrees of longitude
    at the centre, pitch upwards, fov the vertical field of view."""
    a = np.asarray(pano, np.float32) / 255.0
    H, W = a.shape[:2]
    f = (height / 2) / math.tan(math.radians(fov) / 2)
    xs, ys = np.meshgrid(np.arange(width) - width / 2 + 0.5, height / 2 - np.arange(height) - 0.5)
    d = np.stack([xs, ys, np.full_like(xs, f)], -1)
    d /= np.linalg.norm(d, axis=-1, keepdims=True)
    p = math.radians(pitch)
    y2 = d[..., 1] * math.cos(p) + d[..., 2] * math.sin(p)
    z2 = -d[..., 1] * math.sin(p) + d[..., 2] * math.cos(p)
    lon = np.degrees(np.arctan2(d[..., 0], z2)) + yaw
    lat = np.degrees(np.arcsin(np.clip(y2, -1, 1)))
    x = ((lon % 360) / 360 * W).astype(int) % W
    y = np.clip(((90 - lat) / 180 * H).astype(int), 0, H - 1)
    return to_image(a[y, x])


def make_panorama(preview):
    big = to_image(Panorama(2048).render())
    big.save(os.path.join(HERE, "panorama_2048.jpg"), quality=90, subsampling=0, optimize=True)
    small = half_size_wrapped(big)
    small.save(os.path.join(HERE, "panorama_1024.jpg"), quality=90, subsampling=0, optimize=True)
    if preview:
        big.resize((1024, 1024), Image.LANCZOS).save(os.path.join(preview, "panorama.png"))
        for name, yaw, pitch, fov in (("start", 270, 0, 100), ("sun", 228, 0, 70), ("back", 90, 0, 100),
                                      ("right", 0, 0, 100), ("up", 270, 70, 100), ("down", 270, -70, 100),
                                      ("zoom", 270, 5, 40)):
            view(big, yaw, pitch, fov, 1280, 720).save(os.path.join(preview, "view_%s.png" % name))


# ---------------------------------------------------------------- banners

def rounded_panel(size, top, bottom, radius, border):
    """A dark panel with a vertical gradient, rounded corners and a thin rim."""
    w, h = size
    grad = np.linspace(0, 1, h)[:, None, None]
    arr = (np.array(top, np.float32) * (1 - grad) + np.array(bottom, np.float32) * grad) * np.ones((h, w, 3))
    img = to_image(arr / 255.0)
    mask = Image.new("L", size, 0)
    ImageDraw.Draw(mask).rounded_rectangle((0, 0, w - 1, h - 1), radius, fill=255)
    return img, mask


def fit_font(draw, text, name, size, width):
    while size > 8:
        f = font(name, size)
        if draw.textlength(text, font=f) <= width:
            return f
        size -= 1
    return font(name, size)


def emblem(size):
    """The program's emblem: a sphere with a sunset over water and the
    lighthouse, drawn at 4x and scaled down. Gives RGB and coverage."""
    ss = 4
    n = size * ss
    y, x = np.mgrid[0:n, 0:n].astype(np.float32)
    c = (n - 1) / 2.0
    r = n / 2.0 - 0.6 * ss
    dx, dy = (x - c) / r, (y - c) / r
    d2 = dx * dx + dy * dy
    inside = d2 <= 1.0
    horizon = 0.12
    t = np.clip((dy + 1) / (1 + horizon), 0, 1)
    sky = mix([0.20, 0.28, 0.55], [1.00, 0.62, 0.30], t ** 1.6)
    sun = np.exp(-((dx + 0.38) ** 2 + (dy - 0.02) ** 2) / 0.018)
    sky = sky + sun[..., None] * np.array([1.0, 0.85, 0.55], np.float32)
    depth = np.clip((dy - horizon) / (1 - horizon), 0, 1)
    water = mix([0.95, 0.58, 0.34], [0.08, 0.14, 0.26], depth ** 0.6)
    glitter = np.exp(-((dx + 0.38) / (0.06 + 0.25 * depth)) ** 2) * (1 - depth) * 0.8
    water = water + glitter[..., None] * np.array([1.0, 0.8, 0.5], np.float32)
    col = np.where((dy < horizon)[..., None], sky, water)
    # the lighthouse, right of the centre
    lx = 0.28
    tower = (np.abs(dx - lx) < 0.075 - 0.02 * (horizon - dy)) & (dy < horizon) & (dy > -0.55)
    band = np.floor((horizon - dy) / 0.135).astype(int) % 2 == 0
    col = np.where((tower & band)[..., None], np.array([0.82, 0.12, 0.10], np.float32), col)
    col = np.where((tower & ~band)[..., None], np.array([0.97, 0.95, 0.90], np.float32), col)
    lamp = (np.abs(dx - lx) < 0.055) & (dy <= -0.55) & (dy > -0.66)
    col = np.where(lamp[..., None], np.array([1.0, 0.92, 0.55], np.float32), col)
    roof = (dy <= -0.66) & (dy > -0.78) & (np.abs(dx - lx) < 0.08 * (dy + 0.78) / 0.12)
    col = np.where(roof[..., None], np.array([0.45, 0.08, 0.08], np.float32), col)
    # the curve of the sphere: light from the upper left, a dark rim
    shade = 1.0 - 0.35 * np.clip(d2, 0, 1) ** 2 + 0.12 * np.clip(-(dx + dy) * 0.7, 0, 1)
    col = col * shade[..., None]
    rim = smoothstep(0.80, 1.0, d2)
    col = mix(col, [0.10, 0.12, 0.22], rim * 0.6)
    cov = inside.astype(np.float32)
    img = to_image(np.clip(col, 0, 1)).resize((size, size), Image.LANCZOS)
    alpha = Image.fromarray((cov * 255).astype(np.uint8), "L").resize((size, size), Image.LANCZOS)
    return img, alpha


def make_banner(path, tr_text, en_text, level):
    """A 610 x 80 notice: the emblem, the Turkish line, the English line, and
    three bars that show which of the three qualities is in use."""
    w, h = 610, 80
    panel, mask = rounded_panel((w, h), (30, 36, 62), (14, 16, 30), 10, None)
    img = Image.new("RGB", (w, h), (14, 16, 30))
    img.paste(panel, (0, 0), mask)
    draw = ImageDraw.Draw(img)
    draw.rounded_rectangle((1, 1, w - 2, h - 2), 9, outline=(214, 150, 84), width=1)
    em, em_alpha = emblem(56)
    img.paste(em, (14, 12), em_alpha)
    # quality bars at the right: filled up to the level in use, out of three
    bx = w - 58
    for i in range(3):
        bh = 14 + i * 10
        x0, y1 = bx + i * 15, 62
        filled = i < level
        draw.rounded_rectangle((x0, y1 - bh, x0 + 9, y1), 2,
                               fill=(240, 170, 90) if filled else (60, 64, 90),
                               outline=None)
    text_x, text_w = 84, bx - 84 - 14
    f1 = fit_font(draw, tr_text, "LiberationSans-Bold.ttf", 18, text_w)
    f2 = fit_font(draw, en_text, "LiberationSans-Italic.ttf", 16, text_w)
    draw.text((text_x, 17), tr_text, font=f1, fill=(250, 236, 214))
    draw.text((text_x, 44), en_text, font=f2, fill=(190, 196, 222))
    img.save(path, quality=92, subsampling=0, optimize=True)


def make_banners(preview):
    make_banner(os.path.join(HERE, "banner_medium.jpg"),
                "Orta kalite: ekran kartınız yüksek kaliteyi desteklemiyor olabilir.",
                "Medium quality: your graphics card may not support high quality.", 2)
    make_banner(os.path.join(HERE, "banner_low.jpg"),
                "Düşük kalite: ekran kartınız yüksek kaliteyi desteklemiyor olabilir.",
                "Low quality: your graphics card may not support high quality.", 1)


# ---------------------------------------------------------------- help

HELP_LEFT = [
    (["Fare"], "Görüntüyü çevirir", "Mouse: turns the view"),
    (["Tekerlek"], "Yakınlaştırır, uzaklaştırır", "Wheel: zooms in and out"),
    (["PgUp", "PgDn"], "Görüş açısını daraltır, genişletir", "Page Up / Down: field of view"),
    (["\u2190", "\u2191", "\u2192", "\u2193"], "Görüntüyü döndürür", "Arrow keys: turn the view"),
    (["Home", "End"], "Küreyi büyütür, küçültür", "Home / End: scale"),
    (["F2"], "En geniş görünüm", "Widest view"),
]
HELP_RIGHT = [
    (["F1", "Esc"], "Yardımı gösterir", "Shows this help"),
    (["F9"], "Yardımı gizler", "Hides this help"),
    (["F3"], "Işığı kapatır", "Light off"),
    (["F4", "\u2026", "F8"], "Işık ayarları", "Light presets"),
    (["F10"], "Çıkış", "Exit"),
    (["Esc"], "Yardım açıkken: çıkış", "With the help shown: exit"),
]


MOUSE_WORDS = ("Fare", "Tekerlek")


def key_cap(draw, x, y, label, f, dry=False):
    """Draws one key (the mouse and its wheel as a rounder, warmer cap);
    gives the x after it."""
    tw = draw.textlength(label, font=f)
    w = max(24, int(tw) + 12)
    if not dry:
        mouse = label in MOUSE_WORDS
        face, edge, under = ((255, 236, 212), (214, 150, 84), (220, 170, 120)) if mouse else (
            (246, 244, 238), (150, 152, 170), (168, 170, 186))
        radius = 10 if mouse else 4
        draw.rounded_rectangle((x, y + 2, x + w, y + 24), radius, fill=under)
        draw.rounded_rectangle((x, y, x + w, y + 21), radius, fill=face, outline=edge)
        draw.text((x + w / 2, y + 11), label, font=f, fill=(30, 34, 60), anchor="mm")
    return x + w + 4


def make_help(preview):
    """650 x 286: the keys in two columns, Turkish first, English under it.
    The information dialog shows only the top 239 rows and the left 645
    columns of it, so everything that matters lies there; the line at the
    bottom is extra."""
    w, h = 650, 286
    grad = np.linspace(0, 1, h)[:, None, None]
    top, bottom = np.array([250, 247, 240], np.float32), np.array([236, 232, 222], np.float32)
    img = to_image((top * (1 - grad) + bottom * grad) * np.ones((h, w, 3)) / 255.0)
    draw = ImageDraw.Draw(img)
    em, em_alpha = emblem(26)
    img.paste(em, (12, 6), em_alpha)
    title = font("LiberationSans-Bold.ttf", 17)
    sub = font("LiberationSans-Italic.ttf", 13)
    draw.text((46, 9), "Tuşlar ve fare", font=title, fill=(40, 44, 80))
    draw.text((46 + draw.textlength("Tuşlar ve fare", font=title) + 10, 12), "Keys and mouse", font=sub,
              fill=(110, 114, 140))
    draw.line((12, 38, w - 12, 38), fill=(214, 150, 84), width=2)
    keyf = font("LiberationSans-Bold.ttf", 11)
    trf = font("LiberationSans-Bold.ttf", 13)
    enf = font("LiberationSans-Italic.ttf", 11)
    row_h = 33
    for col, items in enumerate((HELP_LEFT, HELP_RIGHT)):
        x0 = 12 + col * 330
        widest = 0
        for keys, _, _ in items:
            x = x0
            for k in keys:
                x = key_cap(draw, x, 0, k, keyf, dry=True)
            widest = max(widest, x - x0)
        for i, (keys, tr, en) in enumerate(items):
            y = 44 + i * row_h
            x = x0
            for k in keys:
                x = key_cap(draw, x, y + 3, k, keyf)
            tx = x0 + widest + 6
            draw.text((tx, y + 1), tr, font=trf, fill=(34, 38, 64))
            draw.text((tx, y + 16), en, font=enf, fill=(100, 104, 130))
    draw.line((333, 46, 333, 236), fill=(214, 206, 190), width=1)
    draw.line((12, 246, w - 12, 246), fill=(214, 206, 190), width=1)
    foot = font("LiberationSans-Regular.ttf", 12)
    draw.text((w / 2, 266), "Velmora Ekran Koruyucusu  \u00b7  Ver. 1.0.0.3", font=foot, fill=(120, 110, 100),
              anchor="mm")
    img.save(os.path.join(HERE, "help.jpg"), quality=92, subsampling=0, optimize=True, progressive=True)
    if preview:
        img.resize((w * 2, h * 2), Image.LANCZOS).save(os.path.join(preview, "help_2x.png"))


# ---------------------------------------------------------------- icon

def make_icon(preview):
    """48 x 48, one 24-bit image: the directory, one entry, a BITMAPINFOHEADER
    with the height doubled for the mask, the colour rows bottom-up, then the
    AND mask (a set bit is transparent), rows padded to 4 bytes."""
    size = 48
    em, alpha = emblem(size)
    rgb = np.asarray(em, np.uint8)
    a = np.asarray(alpha, np.uint8)
    opaque = a >= 128
    # edge pixels that stay keep a colour close to the rim, so the cut
    # through the soft edge does not show a halo
    bg = np.array([24, 28, 52], np.float32)
    cov = (a.astype(np.float32) / 255.0)[..., None]
    rgb = np.where(opaque[..., None], np.clip(rgb * cov + bg * (1 - cov), 0, 255), 0).astype(np.uint8)
    xor = rgb[::-1, :, ::-1].reshape(size, size * 3)  # bottom-up, B G R
    row = size * 3
    assert row % 4 == 0
    mask_row = (size + 31) // 32 * 4
    mask = np.zeros((size, mask_row), np.uint8)
    bits = np.packbits(~opaque[::-1], axis=1)
    mask[:, :bits.shape[1]] = bits
    image = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 24, 0, row * size + mask_row * size, 0, 0, 0, 0)
    image += xor.tobytes() + mask.tobytes()
    head = struct.pack("<HHH", 0, 1, 1)
    entry = struct.pack("<BBBBHHII", size, size, 0, 0, 1, 24, len(image), 6 + 16)
    data = head + entry + image
    assert len(data) == 7358, len(data)
    with open(os.path.join(HERE, "icon.ico"), "wb") as f:
        f.write(data)
    if preview:
        show = Image.fromarray(rgb, "RGB").resize((192, 192), Image.NEAREST)
        show.save(os.path.join(preview, "icon_4x.png"))


# ---------------------------------------------------------------- main

def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--preview", help="folder for PNG previews")
    ap.add_argument("--only", help="panorama, banners, help or icon")
    args = ap.parse_args()
    if args.preview:
        os.makedirs(args.preview, exist_ok=True)
    parts = {"panorama": lambda: make_panorama(args.preview), "banners": lambda: make_banners(args.preview),
             "help": lambda: make_help(args.preview), "icon": lambda: make_icon(args.preview)}
    for name, fn in parts.items():
        if args.only in (None, name):
            fn()


if __name__ == "__main__":
    main()
