#!/usr/bin/env python3
"""Fixture fonts for the font loader's tests, made with fontTools at build
time, each with its expected data (font_oracle.py) where fontTools can read
it:

    font_fixtures.py OUTDIR

TrueType fonts come from FontBuilder with hand-made glyf records (every
contour construction rule, every composite form). CFF fonts are assembled
here byte by byte (a small CFF writer) inside tables that FontBuilder makes,
so that every Type 2 operator, subroutine bias, width form and FDSelect
format appears exactly as written, and so that the faulty fonts of the
hostile-input tests can say precisely what is wrong with them.
"""
import os
import struct
import sys

from fontTools.fontBuilder import FontBuilder
from fontTools.ttLib import TTFont
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates
from fontTools.ttLib.tables import ttProgram

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import font_oracle  # noqa: E402

OUT = sys.argv[1] if len(sys.argv) > 1 else '.'

# ---------------------------------------------------------------- TrueType


def simple(contours):
    """contours: lists of (x, y, on)."""
    g = Glyph()
    coords, flags, ends = [], [], []
    for c in contours:
        for x, y, on in c:
            coords.append((x, y))
            flags.append(1 if on else 0)
        ends.append(len(coords) - 1)
    g.coordinates = GlyphCoordinates(coords)
    g.flags = bytearray(flags)
    g.endPtsOfContours = ends
    g.numberOfContours = len(contours)
    g.program = ttProgram.Program()
    g.program.fromBytecode(b'')
    return g


def composite(parts):
    """parts: (glyphName, dx, dy, transform or None)."""
    g = Glyph()
    g.numberOfContours = -1
    g.components = []
    for name, dx, dy, t in parts:
        c = GlyphComponent()
        c.glyphName = name
        c.x, c.y = dx, dy
        c.flags = 0x0002  # offsets, not point numbers
        if t is not None:
            c.transform = t
        g.components.append(c)
    return g


def truetype_rules():
    glyphs = {
        '.notdef': simple([[(0, 0, 1), (500, 0, 1), (500, 700, 1), (0, 700, 1)]]),
        'space': Glyph(),
        # An on-curve square: four straight segments.
        'square': simple([[(100, 100, 1), (400, 100, 1), (400, 400, 1), (100, 400, 1)]]),
        # on, off, off, on: one implied midpoint.
        'onoffoffon': simple([[(0, 0, 1), (100, 300, 0), (300, 300, 0), (400, 0, 1)]]),
        # Only off-curve points: every segment ends at a midpoint.
        'alloff': simple([[(0, 0, 0), (400, 0, 0), (400, 400, 0), (0, 400, 0)]]),
        # First point off, last on: the contour starts at the last point.
        'firstoff': simple([[(200, 400, 0), (400, 200, 1), (200, 0, 0), (0, 200, 1)]]),
        # First and last off: the start is their midpoint.
        'firstlastoff': simple([[(200, 400, 0), (400, 200, 1), (200, 0, 0), (0, 200, 0)]]),
        # A single point, and two contours, one with long byte/word deltas.
        'dot': simple([[(250, 250, 1)]]),
        'two': simple([[(0, 0, 1), (1000, 0, 1), (1000, 1000, 1)], [(-300, -2, 1), (-1, 700, 0), (255, -256, 1)]]),
        # Repeated flags: many points with the same flag byte.
        'repeat': simple([[(i * 10, (i % 2) * 20, 1) for i in range(40)]]),
    }
    order = list(glyphs)
    glyphs['offset_scale'] = composite([('square', 10, -20, [[0.5, 0], [0, 0.5]])])
    glyphs['bytes'] = composite([('square', -1, 2, None)])
    glyphs['words'] = composite([('onoffoffon', 1000, -2000, None)])
    glyphs['xyscale'] = composite([('onoffoffon', 0, 0, [[1.5, 0], [0, -0.75]])])
    glyphs['twobytwo'] = composite([('firstoff', 30, 40, [[0.5, 0.25], [-0.125, 1.0]])])
    glyphs['many'] = composite([('square', 0, 0, None), ('dot', 600, 0, None), ('alloff', 0, 600, [[-1, 0], [0, 1]])])
    glyphs['nested'] = composite([('twobytwo', 100, 0, [[0.5, 0], [0, 0.5]]), ('many', -50, 25, None)])
    glyphs['nested2'] = composite([('nested', 7, 9, [[0, 1], [1, 0]])])
    order += ['offset_scale', 'bytes', 'words', 'xyscale', 'twobytwo', 'many', 'nested', 'nested2']
    fb = FontBuilder(1024, isTTF=True)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: 'space', 0x41: 'square', 0x42: 'onoffoffon', 0x43: 'alloff', 0x44: 'firstoff',
                          0x45: 'firstlastoff', 0x46: 'dot', 0x47: 'two', 0x48: 'repeat', 0x49: 'offset_scale',
                          0x4A: 'bytes', 0x4B: 'words', 0x4C: 'xyscale', 0x4D: 'twobytwo', 0x4E: 'many',
                          0x4F: 'nested', 0x50: 'nested2'})
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics({n: (600 + 10 * i, i) for i, n in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Rules', 'styleName': 'Regular'})
    fb.setupOS2()
    fb.setupPost()
    return fb.font


def chain_font(depth, fanout):
    """A composite chain: each level uses the next 'fanout' times."""
    # A leaf of 100 points, so that the point limit is met before the limit
    # of component references.
    glyphs = {'.notdef': Glyph(), 'leaf': simple([[(i, i % 7, 1) for i in range(100)]])}
    order = ['.notdef', 'leaf']
    below = 'leaf'
    for level in range(depth):
        name = 'level%d' % level
        glyphs[name] = composite([(below, i, 0, None) for i in range(fanout)])
        order.append(name)
        below = name
    fb = FontBuilder(1000, isTTF=True)
    # A glyph that uses itself twice: no cycle may recurse without end.
    glyphs['self'] = composite([('self', 0, 0, None), ('self', 1, 0, None)])
    order.append('self')
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x41: below, 0x42: 'level2', 0x43: 'level4', 0x44: 'self'})
    # Bounds stay as set: fontTools would recompute them by flattening the
    # whole exponential chain.
    for g in glyphs.values():
        g.xMin = g.yMin = 0
        g.xMax = g.yMax = 10
    fb.font.recalcBBoxes = False
    fb.setupGlyf(glyphs, calcGlyphBounds=False)
    fb.setupHorizontalMetrics({n: (500, 0) for n in order})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupPost()
    return fb.font


# ---------------------------------------------------------------- CFF writer

OPS = {'hstem': 1, 'vstem': 3, 'vmoveto': 4, 'rlineto': 5, 'hlineto': 6, 'vlineto': 7, 'rrcurveto': 8,
       'callsubr': 10, 'return': 11, 'endchar': 14, 'hstemhm': 18, 'hintmask': 19, 'cntrmask': 20,
       'rmoveto': 21, 'hmoveto': 22, 'vstemhm': 23, 'rcurveline': 24, 'rlinecurve': 25, 'vvcurveto': 26,
       'hhcurveto': 27, 'callgsubr': 29, 'vhcurveto': 30, 'hvcurveto': 31,
       'hflex': 1234, 'flex': 1235, 'hflex1': 1236, 'flex1': 1237, 'add': 1210, 'dup': 1227, 'and': 1203}


def t2_number(v):
    if isinstance(v, float) and v != int(v):
        return bytes([255]) + struct.pack('>i', int(round(v * 65536)))
    v = int(v)
    if -107 <= v <= 107:
        return bytes([v + 139])
    if 108 <= v <= 1131:
        v -= 108
        return bytes([(v >> 8) + 247, v & 255])
    if -1131 <= v <= -108:
        v = -v - 108
        return bytes([(v >> 8) + 251, v & 255])
    return bytes([28]) + struct.pack('>h', v)


def t2(*program):
    """A charstring from numbers, operator names and raw bytes."""
    out = b''
    for item in program:
        if isinstance(item, bytes):
            out += item
        elif isinstance(item, str):
            code = OPS[item]
            out += bytes([12, code - 1200]) if code >= 1200 else bytes([code])
        else:
            out += t2_number(item)
    return out


def index(items, off_size=None):
    if not items:
        return b'\0\0'
    offsets = [1]
    for it in items:
        offsets.append(offsets[-1] + len(it))
    if off_size is None:
        off_size = 1 if offsets[-1] < 0x100 else 2 if offsets[-1] < 0x10000 else 3 if offsets[-1] < 0x1000000 else 4
    out = struct.pack('>HB', len(items), off_size)
    for o in offsets:
        out += o.to_bytes(off_size, 'big')
    return out + b''.join(items)


def dict_int(v):
    return bytes([29]) + struct.pack('>i', v)


def dict_op(code):
    return bytes([12, code - 1200]) if code >= 1200 else bytes([code])


def build_cff(charstrings, gsubrs=(), fds=None, fdselect=None, top_extra=b'', raw_gsubr_index=None):
    """fds: list of dicts with 'subrs', 'default', 'nominal', 'private_extra'.
    One FD without fdselect makes an ordinary font; fdselect (bytes) makes it
    CID-keyed."""
    if fds is None:
        fds = [{}]
    cid = fdselect is not None
    n = len(charstrings)

    def private(fd):
        body = b''
        if 'default' in fd:
            body += dict_int(fd['default']) + dict_op(20)
        if 'nominal' in fd:
            body += dict_int(fd['nominal']) + dict_op(21)
        body += fd.get('private_extra', b'')
        if fd.get('subrs') is not None:
            body += dict_int(0) + dict_op(19)   # patched below: Subrs right after the DICT
            size = len(body)
            body = body[:-6] + dict_int(size) + dict_op(19)
        return body

    privates = [private(fd) for fd in fds]

    def top_dict(cs_off, charset_off, priv, fdarray_off, fdselect_off):
        d = b''
        if cid:
            d += dict_int(1) + dict_int(2) + dict_int(0) + dict_op(1230)     # ROS (string ids)
        d += top_extra
        d += dict_int(charset_off) + dict_op(15)
        d += dict_int(cs_off) + dict_op(17)
        if cid:
            d += dict_int(n) + dict_op(1234)    # CIDCount
            d += dict_int(fdarray_off) + dict_op(1236)
            d += dict_int(fdselect_off) + dict_op(1237)
        else:
            d += dict_int(priv[0]) + dict_int(priv[1]) + dict_op(18)
        return d

    names = index([b'Fixture'])
    strings = index([b'Adobe', b'Identity'] if cid else [])
    gsubr_index = raw_gsubr_index if raw_gsubr_index is not None else index(list(gsubrs))
    placeholder = top_dict(0, 0, (0, 0), 0, 0)
    head = b'\x01\x00\x04\x04'
    pos = len(head) + len(names) + len(index([placeholder])) + len(strings) + len(gsubr_index)
    charset = b'\x00' + b''.join(struct.pack('>H', i) for i in range(1, n))
    charset_off = pos
    pos += len(charset)
    cs_index = index(list(charstrings))
    cs_off = pos
    pos += len(cs_index)
    fdselect_off = pos
    if cid:
        pos += len(fdselect)
    # Private DICTs and their local subroutines.
    priv_offsets = []
    blobs = []
    for fd, priv in zip(fds, privates):
        priv_offsets.append(pos)
        blob = priv + (index(list(fd['subrs'])) if fd.get('subrs') is not None else b'')
        blobs.append(blob)
        pos += len(blob)
    fdarray_off = pos
    fdarray = b''
    if cid:
        fdarray = index([dict_int(len(p)) + dict_int(o) + dict_op(18) for p, o in zip(privates, priv_offsets)])
    top = top_dict(cs_off, charset_off, (len(privates[0]), priv_offsets[0]), fdarray_off, fdselect_off)
    assert len(top) == len(placeholder)
    out = head + names + index([top]) + strings + gsubr_index + charset + cs_index
    if cid:
        out += fdselect
    out += b''.join(blobs) + fdarray
    return out


def sfnt(tables):
    """A font file from raw tables (tag -> bytes)."""
    tags = sorted(tables)
    num = len(tags)
    entry = 1
    while entry * 2 <= num:
        entry *= 2
    header = struct.pack('>4sHHHH', b'OTTO' if 'CFF ' in tables else b'\x00\x01\x00\x00', num, entry * 16,
                         entry.bit_length() - 1, num * 16 - entry * 16)
    offset = 12 + 16 * num
    directory = b''
    body = b''
    for tag in tags:
        data = tables[tag]
        padded = data + b'\0' * (-len(data) % 4)
        checksum = sum(struct.unpack('>%dI' % (len(padded) // 4), padded)) & 0xFFFFFFFF
        directory += struct.pack('>4sIII', tag.encode('latin-1'), checksum, offset + len(body), len(data))
        body += padded
    return header + directory + body


def cff_font(charstrings, cmap, vertical=False, **kw):
    """An OTTO font around a hand-made CFF table; glyph names follow the
    CFF's charset as fontTools names them."""
    n = len(charstrings)
    cid = kw.get('fdselect') is not None
    if cid:
        order = ['.notdef'] + ['cid%05d' % i for i in range(1, n)]
    else:
        from fontTools.cffLib import cffStandardStrings
        order = ['.notdef'] + list(cffStandardStrings[1:n])
    fb = FontBuilder(1000, isTTF=False)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({code: order[g] for code, g in cmap.items()})
    fb.setupHorizontalMetrics({name: (500 + i, i) for i, name in enumerate(order)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupMaxp()
    fb.setupPost(keepGlyphNames=False)
    if vertical:
        fb.setupVerticalMetrics({name: (1000 - i, 100 + i) for i, name in enumerate(order)})
        fb.setupVerticalHeader(ascent=500, descent=-500)
    # hmtx and vmtx first: compiling them sets the metric counts of hhea and vhea.
    tags = [t for t in fb.font.keys() if t != 'GlyphOrder']
    tags.sort(key=lambda t: t not in ('hmtx', 'vmtx'))
    tables = {tag: fb.font.getTableData(tag) for tag in tags}
    tables['CFF '] = build_cff(charstrings, **kw)
    return sfnt(tables)


def cff_operators():
    m = ('rmoveto',)
    cs = [
        t2(0, 0, 'rmoveto', 500, 0, 0, 700, 'rlineto', 'endchar'),                       # .notdef
        t2(100, 200, 'rmoveto', 300, 0, 'rlineto', 0, 300, 'rlineto', 'endchar'),         # the doc's example
        t2(50, 100, 200, 'rmoveto', 300, 0, 'rlineto', 0, 300, 'rlineto', 'endchar'),     # width first
        t2('endchar'),                                                                    # empty: default width
        t2(480, 'endchar'),                                                               # empty: width operand
        t2(10, 20, 'rmoveto', 100, 'hlineto', 50, 60, 70, 'vlineto', 10, 20, 30, 40, 'hlineto', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 1, 2, 3, 4, 5, 6, 'rrcurveto', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 'rcurveline', 'endchar'),
        t2(0, 0, 'rmoveto', 5, 6, 7, 8, 10, 20, 30, 40, 50, 60, 'rlinecurve', 'endchar'),
        # vv/hhcurveto with and without the leading operand.
        t2(0, 0, 'rmoveto', 7, 10, 20, 30, 40, 1, 2, 3, 4, 'vvcurveto', 10, 20, 30, 40, 'vvcurveto', 'endchar'),
        t2(0, 0, 'rmoveto', 7, 10, 20, 30, 40, 1, 2, 3, 4, 'hhcurveto', 10, 20, 30, 40, 'hhcurveto', 'endchar'),
        # vh/hvcurveto: alternating, with and without the fifth operand.
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 9, 'vhcurveto', 1, 2, 3, 4, 'vhcurveto', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 9, 'hvcurveto', 1, 2, 3, 4, 5, 'hvcurveto', 'endchar'),
        # The flex family.
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 50, 'flex', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 'hflex', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 90, 'hflex1', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 'flex1', 'endchar'),
        t2(0, 0, 'rmoveto', 10, 2, 30, 4, 50, 6, 70, 8, 90, 10, 110, 'flex1', 'endchar'),
        # Stems, an implied vstem before hintmask and its mask bytes.
        t2(10, 20, 30, 40, 'hstemhm', 5, 6, 7, 8, 9, 10, 'hintmask', b'\xff', 0, 0, 'rmoveto', 100, 100, 'rlineto',
           'cntrmask', b'\xa0', 0, 100, 'rlineto', 'endchar'),
        t2(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 'vstem', 'hintmask', b'\x12\x34',
           0, 0, 'rmoveto', 50, 'hlineto', 'endchar'),
        # Local and global subroutines with bias 107, endchar inside a subroutine.
        t2(0, 0, 'rmoveto', -107, 'callsubr', 5, 'callgsubr', 'endchar'),
        t2(0, 0, 'rmoveto', -106, 'callsubr'),
        # Fixed-point operands, 28-prefixed operands, hmoveto/vmoveto with two contours.
        t2(1.5, 2.25, 'rmoveto', 2000, -3000, 'rlineto', 0.75, 'hlineto', 30, 'vmoveto', 40, 'hmoveto', 10, 10,
           'rlineto', -10, 'hlineto', 'endchar'),
    ]
    local = [t2(100, 0, 'rlineto', 'return'), t2(0, 50, 'rlineto', 'endchar')]
    gsubrs = [t2(-5, 5, 'rlineto', 'return')] * 113
    cmap = {0x41 + i: i for i in range(1, len(cs))}
    return cff_font(cs, cmap, gsubrs=gsubrs, fds=[{'subrs': local, 'default': 321, 'nominal': 100}])


def cff_unevaluated():
    """Operators fontTools does not run: arithmetic clears the stack, an
    unknown escape leaves it, a reserved operator ends the glyph."""
    cs = [t2(0, 0, 'rmoveto', 'endchar'),
          t2(0, 0, 'rmoveto', 1, 2, 'add', 10, 20, 'rlineto', 'endchar'),
          t2(0, 0, 'rmoveto', 10, 20, bytes([12, 40]), 'rlineto', 'endchar'),
          t2(0, 0, 'rmoveto', 10, 20, 'rlineto', bytes([2]), 30, 0, 'rlineto', 'endchar')]
    return cff_font(cs, {0x41: 1, 0x42: 2, 0x43: 3})


def cff_dicts():
    """DICT faults: an operator without its operand, more than 48 operands,
    and a real number cut off by the end of the Private DICT."""
    cs = [t2('endchar'), t2(480, 'endchar'), t2(0, 0, 'rmoveto', 10, 10, 'rlineto', 'endchar')]
    extra = bytes([20])                                                 # defaultWidthX without operand
    extra += b''.join(dict_int(v) for v in range(1, 61)) + bytes([21])  # nominalWidthX with 60 operands
    extra += bytes([30, 0x12])                                          # a real without its end nibble
    return cff_font(cs, {0x41: 1, 0x42: 2}, fds=[{'default': 321, 'private_extra': extra}])


def cff_faults():
    """Charstrings that break the interpreter's rules; each glyph draws a
    line first, so what survives shows how far it got."""
    start = (0, 0, 'rmoveto', 10, 0, 'rlineto')
    cs = [t2('endchar'),
          t2(*start, 5, 'rmoveto', 0, 10, 'rlineto', 'endchar'),          # rmoveto with one operand
          t2(*start, 'callsubr', 0, 10, 'rlineto', 'endchar'),            # callsubr on an empty stack
          t2(*start, 'callgsubr'),
          t2(*start, 1, 2, 3, 'flex', 'endchar'),                         # short flex
          t2(*start, 1, 2, 3, 4, 5, 'hflex1', 'endchar'),
          t2(*start, 1, 'flex1'),
          t2(*start, 1, 2, 'hflex'),
          t2(*start, 1, 2, 'hstem', 'hintmask'),                          # mask byte past the end
          t2(*start, *range(49), 'rlineto', 'endchar'),                   # 49 operands
          t2(*start, -107, 'callsubr', 'endchar'),                        # subroutine calling itself
          t2(*start, 50, 'callsubr', 'endchar'),                          # index outside the INDEX
          t2(*start, 0, 10, 'rlineto'),                                   # no endchar at all
          t2(*start, bytes([28, 1])),                                     # operand cut short
          t2(*start, 1, 'hmoveto', 2, 'vmoveto', 'vmoveto'),              # vmoveto without operand
          ]
    local = [t2(1, 1, 'rlineto', -107, 'callsubr', 'return')]
    return cff_font(cs, {0x41 + i: i for i in range(1, len(cs))}, fds=[{'subrs': local}])


def cff_bias(count):
    """Subroutine counts at the bias thresholds: each subroutine draws a line
    whose length names it."""
    subrs = [t2(i % 1000 + 1, 0, 'rlineto', 'return') for i in range(count)]
    cs = [t2(0, 0, 'rmoveto', 'endchar'),
          t2(0, 0, 'rmoveto', 0, 'callgsubr', 0, 100, 'rlineto', 'endchar'),
          t2(0, 0, 'rmoveto', 0, 'callsubr', 0, 100, 'rlineto', 'endchar'),
          t2(0, 0, 'rmoveto', -107, 'callsubr', -1131, 'callgsubr', 0, 100, 'rlineto', 'endchar')]
    return cff_font(cs, {0x41: 1, 0x42: 2, 0x43: 3}, gsubrs=subrs, fds=[{'subrs': subrs if count < 40000 else None}])


def cid_font(fmt):
    """CID-keyed, three Font DICTs with their own local subroutines and
    widths, FDSelect format 0 or 3."""
    fds = [{'subrs': [t2(100 * (k + 1), 0, 'rlineto', 'return')], 'default': 200 + k, 'nominal': 10 * k}
           for k in range(3)]
    cs = [t2(0, 0, 'rmoveto', -107, 'callsubr', 0, 50, 'rlineto', 'endchar')] * 6 + [t2(7, 'endchar'), t2('endchar')]
    assign = [0, 1, 1, 2, 2, 0, 1, 2]
    if fmt == 0:
        fdselect = b'\x00' + bytes(assign)
    else:
        ranges = [(0, 0), (1, 1), (3, 2), (5, 0), (6, 1), (7, 2)]
        fdselect = b'\x03' + struct.pack('>H', len(ranges)) + b''.join(struct.pack('>HB', g, f) for g, f in ranges)
        fdselect += struct.pack('>H', len(cs))
    return cff_font(cs, {0x41 + i: i for i in range(1, len(cs))}, vertical=True, fds=fds, fdselect=fdselect)


def write(name, data, oracle=True):
    path = os.path.join(OUT, name)
    if isinstance(data, TTFont):
        data.save(path)
    else:
        with open(path, 'wb') as f:
            f.write(data)
    if oracle:
        font_oracle.expect(path, path + '.oracle')


def main():
    os.makedirs(OUT, exist_ok=True)
    write('tt_rules.ttf', truetype_rules())
    write('tt_chain.ttf', chain_font(24, 4), oracle=False)
    write('cff_operators.otf', cff_operators())
    write('cff_unevaluated.otf', cff_unevaluated(), oracle=False)
    write('cff_dicts.otf', cff_dicts(), oracle=False)
    write('cff_faults.otf', cff_faults(), oracle=False)
    write('cff_bias1240.otf', cff_bias(1240))
    write('cff_bias33900.otf', cff_bias(33900))
    write('cid_fdselect0.otf', cid_font(0))
    write('cid_fdselect3.otf', cid_font(3))


if __name__ == '__main__':
    main()
