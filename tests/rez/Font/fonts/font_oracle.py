#!/usr/bin/env python3
"""Expected outlines, character map and metrics of a font, as fontTools reads
it, for the font loader's conformance tests.

    font_oracle.py expect FONT OUT

TrueType glyphs come from glyf's getCoordinates (composites flattened with
their transforms), CFF glyphs from T2CharString.draw into a recording pen;
both are put through the loader's contour construction (implied midpoints
and the closing segment for TrueType; the closing line for CFF) in font
units. OUT is little-endian binary:

    'FOR1' u32 numGlyphs u32 unitsPerEm u32 degree (2 TrueType, 3 CFF)
    65536 x u16     glyph of each code by the (3,1) subtable (0 when unmapped)
    u32 hasVertical, numGlyphs x (i32 advance, i32 lsb), then the same for
    vmtx when hasVertical
    per glyph: u32 contours, per contour u32 segments and the segments'
    (degree + 1) x 2 doubles
"""
import struct
import sys

from fontTools.ttLib import TTFont


def midpoint(a, b):
    return ((a[0] + b[0]) * 0.5, (a[1] + b[1]) * 0.5)


def truetype_contour(points, on):
    """The loader's construction: quadratic segments (P0, P1, P2)."""
    n = len(points)
    segs = []
    if on[0]:
        p0, p1 = points[0], None
    else:
        last = points[n - 1]
        p0 = last if on[n - 1] else midpoint(last, points[0])
        p1 = points[0]
    start = p0
    for k in range(1, n):
        q = points[k]
        if on[k]:
            segs.append((p0, p1 if p1 is not None else p0, q))
            p0, p1 = q, None
        elif p1 is None:
            p1 = q
        else:
            m = midpoint(p1, q)
            segs.append((p0, p1, m))
            p0, p1 = m, q
    segs.append((p0, p1 if p1 is not None else p0, start))
    return segs


def truetype_glyph(font, name):
    glyf = font['glyf']
    coords, ends, flags = glyf[name].getCoordinates(glyf)
    contours = []
    first = 0
    for end in ends:
        pts = [tuple(float(v) for v in coords[i]) for i in range(first, end + 1)]
        on = [bool(flags[i] & 1) for i in range(first, end + 1)]
        if pts:
            contours.append(truetype_contour(pts, on))
        first = end + 1
    return contours


class Recorder:
    """Turns pen calls into the loader's cubic contours."""

    def __init__(self):
        self.contours = []
        self.current = []
        self.point = (0.0, 0.0)

    def close(self):
        if not self.current:
            return
        first = self.current[0][0]
        last = self.current[-1][-1]
        if last != first:
            self.current.append((last, last, last, first))
        self.contours.append(self.current)
        self.current = []

    def moveTo(self, p):
        self.close()
        self.point = (float(p[0]), float(p[1]))

    def lineTo(self, p):
        q = (float(p[0]), float(p[1]))
        self.current.append((self.point, self.point, self.point, q))
        self.point = q

    def curveTo(self, *pts):
        assert len(pts) == 3
        a, b, c = [(float(x), float(y)) for x, y in pts]
        self.current.append((self.point, a, b, c))
        self.point = c

    def qCurveTo(self, *pts):
        raise ValueError('quadratic curve in a CFF glyph')

    def closePath(self):
        self.close()

    def endPath(self):
        self.close()

    def addComponent(self, name, transform):
        raise ValueError('component in a CFF glyph')


def cff_glyph(font, name):
    cff = font['CFF '].cff
    top = cff.topDictIndex[0]
    cs = top.CharStrings[name]
    pen = Recorder()
    cs.draw(pen)
    pen.close()
    return pen.contours


def metrics(font, tag, order):
    table = font[tag].metrics if tag in font else None
    out = []
    for name in order:
        adv, sb = table[name] if table and name in table else (0, 0)
        out.append((int(adv), int(sb)))
    return out


def expect(path, out):
    font = TTFont(path)
    order = font.getGlyphOrder()
    index = {name: i for i, name in enumerate(order)}
    cff = 'CFF ' in font
    degree = 3 if cff else 2
    blob = bytearray(b'FOR1')
    blob += struct.pack('<III', len(order), font['head'].unitsPerEm, degree)
    cmap = None
    for sub in font['cmap'].tables:
        if sub.platformID == 3 and sub.platEncID == 1 and sub.format == 4:
            cmap = sub.cmap
            break
    for code in range(65536):
        g = index.get(cmap.get(code), 0) if cmap else 0
        blob += struct.pack('<H', g)
    vertical = 'vhea' in font and 'vmtx' in font
    blob += struct.pack('<I', 1 if vertical else 0)
    for adv, sb in metrics(font, 'hmtx', order):
        blob += struct.pack('<ii', adv, sb)
    if vertical:
        for adv, sb in metrics(font, 'vmtx', order):
            blob += struct.pack('<ii', adv, sb)
    for name in order:
        contours = cff_glyph(font, name) if cff else truetype_glyph(font, name)
        blob += struct.pack('<I', len(contours))
        for c in contours:
            blob += struct.pack('<I', len(c))
            for seg in c:
                for p in seg:
                    blob += struct.pack('<dd', p[0], p[1])
    with open(out, 'wb') as f:
        f.write(blob)


if __name__ == '__main__':
    if len(sys.argv) == 4 and sys.argv[1] == 'expect':
        expect(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
