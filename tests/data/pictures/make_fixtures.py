#!/usr/bin/env python3
"""Writes the picture decoder fixtures: small good files in this folder and
should-fail files in malformed/. Run from anywhere; needs only Python 3 and,
for the JPEG files, ImageMagick's convert."""
import os
import struct
import subprocess
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
BAD = os.path.join(HERE, "malformed")


def write(name, data, folder=HERE):
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def bad(name, data):
    write(name, data, BAD)


# ---------------------------------------------------------------- BMP

def bmp_info_header(w, h, bits, compression=0, colors_used=0, size=40):
    head = struct.pack("<IiiHHIIiiII", size, w, h, 1, bits, compression, 0, 2835, 2835,
                       colors_used, 0)
    return head + b"\0" * (size - 40)


def rows_bytes(rows, bits):
    """rows: lists of palette indices (bits <= 8) or bytes objects (24/32)."""
    out = b""
    for row in rows:
        if bits in (24, 32):
            raw = bytes(row)
        else:
            acc, n, raw = 0, 0, bytearray()
            for v in row:
                acc = (acc << bits) | v
                n += bits
                if n == 8:
                    raw.append(acc)
                    acc, n = 0, 0
            if n:
                raw.append(acc << (8 - n))
            raw = bytes(raw)
        out += raw + b"\0" * ((-len(raw)) % 4)
    return out


def bmp_file(dib_header, palette, pixels, offset=None):
    if offset is None:
        offset = 14 + len(dib_header) + len(palette)
    body = dib_header + palette
    return b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset) + body + pixels


def bgr0(*colors):
    return b"".join(bytes((b, g, r, 0)) for (r, g, b) in colors)


def bmp_fixtures():
    # 24-bit, bottom-up, 3 x 2: top row red green blue, bottom row white black grey.
    top = bytes((0, 0, 255, 0, 255, 0, 255, 0, 0))
    bottom = bytes((255, 255, 255, 0, 0, 0, 128, 128, 128))
    write("bmp24_3x2.bmp", bmp_file(bmp_info_header(3, 2, 24), b"", rows_bytes([bottom, top], 24)))

    # 8-bit, top-down, 4 x 2, three colours; index 7 lies beyond the table.
    pal = bgr0((255, 0, 0), (0, 255, 0), (0, 0, 255))
    write("bmp8_topdown_short_palette.bmp",
          bmp_file(bmp_info_header(4, -2, 8, colors_used=3), pal,
                   rows_bytes([[0, 1, 2, 7], [2, 2, 1, 0]], 8)))

    # 4-bit, 3 x 1.
    pal = bgr0(*[(i * 16, 0, 255 - i * 16) for i in range(16)])
    write("bmp4_3x1.bmp", bmp_file(bmp_info_header(3, 1, 4), pal, rows_bytes([[0, 15, 8]], 4)))

    # 1-bit with the 12-byte core header (3-byte colours), 10 x 2, bottom-up.
    core = struct.pack("<IHHHH", 12, 10, 2, 1, 1)
    pal = bytes((0, 0, 0, 0x40, 0x80, 0xC0))  # black, then R=C0 G=80 B=40
    write("bmp1_core_10x2.bmp",
          bmp_file(core, pal, rows_bytes([[1] * 10, [1, 0, 1, 0, 1, 0, 1, 0, 1, 1]], 1)))

    # 32-bit plain: the fourth byte is not alpha for a plain bitmap.
    px = bytes((10, 20, 30, 0, 40, 50, 60, 128))
    write("bmp32_2x1.bmp", bmp_file(bmp_info_header(2, 1, 32), b"", px))

    # 32-bit bit fields in a 124-byte header: red in the low byte, blue in
    # the third (the reverse of the plain order).
    head = bytearray(bmp_info_header(2, 1, 32, compression=3, size=124))
    struct.pack_into("<IIII", head, 40, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000)
    px = bytes((200, 100, 50, 0, 1, 2, 3, 255))
    write("bmp32_bitfields_2x1.bmp", bmp_file(bytes(head), b"", px))

    good8 = bmp_file(bmp_info_header(4, 2, 8), bgr0((1, 2, 3)) * 256, b"\0" * 8)
    bad("bmp_truncated_rows.bmp", good8[:-3])
    bad("bmp_huge.bmp", bmp_file(bmp_info_header(100000, 100000, 24), b"", b"\0" * 64))
    bad("bmp_40000x40000.bmp", bmp_file(bmp_info_header(40000, 40000, 1), bgr0((0, 0, 0), (1, 1, 1)), b"\0" * 64))
    bad("bmp_zero_width.bmp", bmp_file(bmp_info_header(0, 2, 24), b"", b"\0" * 16))
    bad("bmp_zero_height.bmp", bmp_file(bmp_info_header(2, 0, 24), b"", b"\0" * 16))
    bad("bmp_negative_width.bmp", bmp_file(bmp_info_header(-2, 2, 24), b"", b"\0" * 16))
    bad("bmp_height_int_min.bmp", bmp_file(bmp_info_header(1, -2**31, 24), b"", b"\0" * 16))
    bad("bmp_offset_beyond_file.bmp",
        bmp_file(bmp_info_header(2, 2, 24), b"", b"\0" * 16, offset=0x7FFFFFF0))
    bad("bmp_offset_inside_header.bmp", bmp_file(bmp_info_header(2, 2, 24), b"", b"\0" * 64, offset=20))
    bad("bmp_no_colour_table.bmp", bmp_file(bmp_info_header(4, 2, 8), b"", b"\0" * 8))
    bad("bmp_header_size_20.bmp", bmp_file(bmp_info_header(2, 2, 24)[:20], b"", b"\0" * 16))
    bad("bmp_header_past_end.bmp", b"BM" + struct.pack("<IHHI", 0, 0, 0, 54) + struct.pack("<I", 124) + b"\0" * 30)
    bad("bmp_rle8.bmp", bmp_file(bmp_info_header(4, 2, 8, compression=1), bgr0((0, 0, 0)) * 256,
                                 bytes((4, 1, 0, 0, 4, 2, 0, 1))))
    bad("bmp_16bpp.bmp", bmp_file(bmp_info_header(2, 2, 16), b"", b"\0" * 8))
    bad("bmp_bitfields_masks_missing.bmp",
        b"BM" + struct.pack("<IHHI", 0, 0, 0, 66) + bmp_info_header(1, 1, 32, compression=3)[:40])
    bad("bmp_file_header_only.bmp", b"BM" + b"\0" * 12)


# ---------------------------------------------------------------- PNG

def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_file(w, h, color_type, rows, depth=8, extra=b""):
    raw = b"".join(b"\0" + bytes(r) for r in rows)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, color_type, 0, 0, 0))
            + extra + png_chunk(b"IDAT", zlib.compress(raw, 9)) + png_chunk(b"IEND", b""))


def png_fixtures():
    # RGBA 2 x 2: opaque red, transparent green, half-transparent blue (alpha 128), opaque white.
    rgba = png_file(2, 2, 6, [[255, 0, 0, 255, 0, 255, 0, 0], [0, 0, 255, 128, 255, 255, 255, 255]])
    write("png_rgba_2x2.png", rgba)
    # Palette 3 x 1 with a tRNS chunk: entry 1 is transparent.
    plte = png_chunk(b"PLTE", bytes((10, 20, 30, 40, 50, 60)))
    trns = png_chunk(b"tRNS", bytes((255, 0)))
    write("png_palette_trns_3x1.png", png_file(3, 1, 3, [[0, 1, 0]], extra=plte + trns))

    bad("png_truncated.png", rgba[:40])
    bad("png_huge.png", png_file(100000, 100000, 0, [[0]]))
    bad("png_20000x20000.png", png_file(20000, 20000, 0, [[0]]))
    bad("png_zero_width.png", png_file(0, 1, 0, [[0]]))
    broken = bytearray(rgba)
    broken[29] ^= 0xFF  # IHDR's CRC
    bad("png_bad_crc.png", bytes(broken))
    bad("png_missing_rows.png", png_file(2, 4, 0, [[0, 0]]))
    bad("png_signature_only.png", b"\x89PNG\r\n\x1a\n")


# ---------------------------------------------------------------- icons

def icon_dib(w, h, bits, colors, palette, rows_top_down, mask_top_down, colors_used=0):
    """A bitmap as icons hold it: header with doubled height, colour table,
    colour rows and mask rows, both bottom-up."""
    head = bmp_info_header(w, 2 * h, bits, colors_used=colors_used)
    color_rows = rows_bytes(list(reversed(rows_top_down)), bits)
    mask_rows = rows_bytes(list(reversed(mask_top_down)), 1)
    return head + palette + color_rows + mask_rows


def icon_file(kind, images):
    """images: (width byte, height byte, colour-count byte, data)."""
    out = struct.pack("<HHH", 0, kind, len(images))
    offset = 6 + 16 * len(images)
    blobs = b""
    for (wb, hb, cb, data) in images:
        out += struct.pack("<BBBBHHII", wb, hb, cb, 0, 1, 0, len(data), offset + len(blobs))
        blobs += data
    return out + blobs


def solid_dib(w, h, bits, rgb, mask=None):
    n = 1 << bits
    palette = bgr0(*([rgb] + [(0, 0, 0)] * (n - 1)))
    rows = [[0] * w for _ in range(h)]
    mask = mask or [[0] * w for _ in range(h)]
    return icon_dib(w, h, bits, n, palette, rows, mask)


def icon_fixtures():
    # Three images: 16 x 16 with 16 colours (not 32 wide), 32 x 32 with two
    # colours (too few), 32 x 32 with 16 colours: the third is shown. Its
    # mask makes the top-left 8 x 8 corner transparent.
    mask = [[1 if (x < 8 and y < 8) else 0 for x in range(32)] for y in range(32)]
    ico = icon_file(1, [
        (16, 16, 16, solid_dib(16, 16, 4, (255, 0, 0))),
        (32, 32, 2, solid_dib(32, 32, 1, (0, 255, 0))),
        (32, 32, 16, solid_dib(32, 32, 4, (0, 0, 255), mask)),
    ])
    write("icon_third_qualifies.ico", ico)

    # None qualifies (32 wide but 0 = 256 or more colours; 32 wide with 15
    # colours; 16 wide): the last.
    dib8 = icon_dib(32, 32, 8, 1, bgr0((255, 0, 0)), [[0] * 32] * 32, [[0] * 32] * 32, colors_used=1)
    ico = icon_file(1, [
        (32, 32, 0, dib8),
        (32, 32, 15, solid_dib(32, 32, 1, (0, 0, 255))),
        (16, 16, 16, solid_dib(16, 16, 4, (0, 128, 0))),
    ])
    write("icon_none_qualifies.ico", ico)

    # 32-bit with alpha (4 x 2): alpha decides, the mask (all set) is ignored.
    px_rows = [bytes((0, 0, 255, 255, 0, 255, 0, 0, 255, 0, 0, 128, 9, 9, 9, 255)),
               bytes((255, 255, 255, 255) * 4)]
    dib = (bmp_info_header(4, 4, 32) + rows_bytes(list(reversed(px_rows)), 32)
           + rows_bytes([[1] * 4] * 2, 1))
    write("icon_32bit_alpha_4x2.ico", icon_file(1, [(4, 2, 0, dib)]))

    # 32-bit with alpha zero throughout (4 x 2): the mask decides.
    px_rows = [bytes((0, 0, 255, 0) * 4), bytes((0, 255, 0, 0) * 4)]
    dib = (bmp_info_header(4, 4, 32) + rows_bytes(list(reversed(px_rows)), 32)
           + rows_bytes(list(reversed([[1, 0, 0, 1], [0, 0, 0, 0]])), 1))
    write("icon_32bit_no_alpha_4x2.ico", icon_file(1, [(4, 2, 0, dib)]))

    # A PNG image inside an icon keeps its alpha.
    png = png_file(2, 1, 6, [[255, 0, 0, 255, 0, 0, 255, 0]])
    write("icon_png_2x1.ico", icon_file(1, [(2, 1, 0, png)]))

    # A cursor: 1-bit 8 x 4, white on black, mask clear on the left half.
    pal = bgr0((0, 0, 0), (255, 255, 255))
    rows = [[1, 1, 1, 1, 0, 0, 0, 0] for _ in range(4)]
    mask = [[0, 0, 0, 0, 1, 1, 1, 1] for _ in range(4)]
    write("cursor_8x4.cur", icon_file(2, [(8, 4, 2, icon_dib(8, 4, 1, 2, pal, rows, mask))]))

    good = solid_dib(4, 4, 4, (1, 2, 3))
    bad("icon_directory_past_end.ico", struct.pack("<HHH", 0, 1, 50) + b"\0" * 32)
    bad("icon_offset_past_end.ico",
        struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 4, 4, 16, 0, 1, 4, 100, 0xFFFFFF00) + good)
    bad("icon_size_past_end.ico",
        struct.pack("<HHH", 0, 1, 1) + struct.pack("<BBBBHHII", 4, 4, 16, 0, 1, 4, 0xFFFFFFFF, 22) + good)
    bad("icon_huge.ico", icon_file(1, [(0, 0, 0, bmp_info_header(100000, 200000, 1) + b"\0" * 64)]))
    bad("icon_mask_missing.ico", icon_file(1, [(4, 4, 16, good[:-16])]))
    bad("icon_rows_missing.ico", icon_file(1, [(4, 4, 16, good[:40 + 64 + 4])]))
    bad("icon_negative_height.ico", icon_file(1, [(4, 4, 16, bmp_info_header(4, -8, 4) + good[40:])]))
    bad("icon_height_one.ico", icon_file(1, [(4, 4, 16, bmp_info_header(4, 1, 4) + good[40:])]))
    bad("icon_colour_table_huge.ico",
        icon_file(1, [(4, 4, 16, bmp_info_header(4, 8, 4, colors_used=0xFFFFFFFF) + good[40:])]))
    bad("icon_empty_image.ico", icon_file(1, [(4, 4, 16, b"")]))
    bad("cursor_truncated_png.cur", icon_file(2, [(2, 1, 0, png_file(2, 1, 6, [[0] * 8])[:30])]))


# ---------------------------------------------------------------- GIF

def lzw(indices, min_size):
    """GIF LZW data that never grows the code table: a clear code before
    every literal, so every code has min_size + 1 bits."""
    clear, end = 1 << min_size, (1 << min_size) + 1
    codes = []
    for v in indices:
        codes += [clear, v]
    codes.append(end)
    bits, nbits, out = 0, 0, bytearray()
    for c in codes:
        bits |= c << nbits
        nbits += min_size + 1
        while nbits >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            nbits -= 8
    if nbits:
        out.append(bits & 0xFF)
    blocks = bytearray((min_size,))
    for i in range(0, len(out), 255):
        part = out[i:i + 255]
        blocks += bytes((len(part),)) + part
    return bytes(blocks + b"\0")


def gif_image(left, top, w, h, indices, local=None, interlace=False, min_size=2):
    flags = 0
    if local is not None:
        flags |= 0x80 | ((len(local) // 3).bit_length() - 2)
    if interlace:
        flags |= 0x40
    return (b"," + struct.pack("<HHHHB", left, top, w, h, flags) + (local or b"")
            + lzw(indices, min_size))


def gce(transparent=None):
    flags, index = (1, transparent) if transparent is not None else (0, 0)
    return b"!\xf9\x04" + bytes((flags, 0, 0, index)) + b"\0"


def gif_fixtures():
    # Screen 4 x 3 with a 2-colour global map; the first image, 2 x 2 at
    # (1, 1), uses index 0 (red), 1 (transparent), 3 (outside the map). A
    # second, full-screen image must not be shown.
    head = b"GIF89a" + struct.pack("<HHBBB", 4, 3, 0x80, 0, 0) + bytes((255, 0, 0, 0, 0, 255))
    first = gce(1) + gif_image(1, 1, 2, 2, [0, 1, 3, 0])
    second = gce() + gif_image(0, 0, 4, 3, [1] * 12)
    write("gif_first_image_4x3.gif", head + first + second + b";")

    # GIF87a, no global map, an interlaced 1 x 10 image whose local map has
    # 4 colours; row y has colour y % 4.
    local = bytes((0, 0, 0, 255, 0, 0, 0, 255, 0, 0, 0, 255))
    rows = [y % 4 for y in range(10)]
    order = [y for start, step in ((0, 8), (4, 8), (2, 4), (1, 2)) for y in range(start, 10, step)]
    head87 = b"GIF87a" + struct.pack("<HHBBB", 1, 10, 0, 0, 0)
    write("gif87_interlaced_1x10.gif", head87 + gif_image(0, 0, 1, 10, [rows[y] for y in order], local, True) + b";")

    good = head + first + b";"
    bad("gif_truncated.gif", good[:-8])
    bad("gif_huge_image.gif", head + gif_image(0, 0, 65535, 65535, [0] * 4) + b";")
    bad("gif_huge_screen.gif", b"GIF89a" + struct.pack("<HHBBB", 65535, 65535, 0x80, 0, 0)
        + bytes(6) + gif_image(0, 0, 1, 1, [0]) + b";")
    bad("gif_no_image.gif", head + b";")
    bad("gif_no_colour_map.gif", b"GIF89a" + struct.pack("<HHBBB", 2, 1, 0, 0, 0) + gif_image(0, 0, 2, 1, [0, 0]) + b";")
    bad("gif_zero_size_image.gif", head + gif_image(0, 0, 0, 0, []) + b";")
    bad("gif_too_few_pixels.gif", head + gif_image(0, 0, 4, 3, [0, 0]) + b";")
    bad("gif_header_only.gif", b"GIF89a\x04\x00")


# ---------------------------------------------------------------- PCX

def pcx_header(w, h, bits, bytes_per_line, version=5, planes=1, x0=0, y0=0):
    head = bytearray(128)
    head[0:4] = bytes((0x0A, version, 1, bits))
    struct.pack_into("<HHHHHH", head, 4, x0, y0, x0 + w - 1, y0 + h - 1, 72, 72)
    head[65] = planes
    struct.pack_into("<HH", head, 66, bytes_per_line, 1)
    return bytes(head)


def pcx_palette():
    return b"\x0c" + b"".join(bytes((i, 255 - i, (i * 7) & 0xFF)) for i in range(256))


def pcx_fixtures():
    # 8-bit, 5 x 2 stored 6 bytes a row, corner at (10, 20). Row 0 is
    # 1 2 0xC5 3 3 (pad 3), row 1 is 3 9 9 9 9 (pad 0): 0xC5 needs a run of
    # one, and the run of four 3s goes on into the next row.
    data = bytes((1, 2, 0xC1, 0xC5, 0xC4, 3, 0xC4, 9, 0))
    write("pcx8_5x2.pcx", pcx_header(5, 2, 8, 6, x0=10, y0=20) + data + pcx_palette())
    # 1-bit, 10 x 2: row 0 is 1010101011, row 1 is all 0 but the last bit.
    # 0xC0 0x55 is a run of length zero.
    data = bytes((0xAA, 0xC0, 0x55, 0xC1, 0xC0, 0x00, 0x40))
    write("pcx1_10x2.pcx", pcx_header(10, 2, 1, 2, version=3) + data)

    good = pcx_header(5, 2, 8, 6) + bytes((0xC6, 1, 0xC6, 2)) + pcx_palette()
    bad("pcx8_palette_missing.pcx", pcx_header(5, 2, 8, 6) + bytes((0xC6, 1, 0xC6, 2)))
    bad("pcx8_palette_marker_wrong.pcx", good[:-769] + b"\x0b" + good[-768:])
    bad("pcx8_rows_missing.pcx", pcx_header(5, 2, 8, 6) + bytes((0xC6, 1)) + pcx_palette())
    bad("pcx8_run_past_last_row.pcx", pcx_header(5, 2, 8, 6) + bytes((0xC6, 1, 0xFF, 2)) + pcx_palette())
    bad("pcx8_run_without_value.pcx", pcx_header(5, 2, 8, 6) + bytes((0xC6, 1, 0xC6)) + pcx_palette())
    right_before_left = bytearray(good)
    struct.pack_into("<H", right_before_left, 4, 10)  # left 10, right 4
    bad("pcx8_right_before_left.pcx", bytes(right_before_left))
    bad("pcx8_bytes_per_line_short.pcx", pcx_header(5, 2, 8, 4) + bytes((0xC8, 1)) + pcx_palette())
    bad("pcx8_huge.pcx", pcx_header(65535, 65535, 8, 65535, x0=0) + bytes((0xFF, 0)) * 8 + pcx_palette())
    bad("pcx8_three_planes.pcx", pcx_header(5, 2, 8, 6, planes=3) + bytes((0xFF, 1)) + pcx_palette())
    bad("pcx8_header_only.pcx", pcx_header(5, 2, 8, 6)[:100])
    bad("pcx1_rows_missing.pcx", pcx_header(10, 2, 1, 2, version=3) + bytes((0xAA,)))
    bad("pcx1_four_planes.pcx", pcx_header(10, 2, 1, 2, version=3, planes=4) + bytes((0xC8, 0)))


# ---------------------------------------------------------------- JPEG

def jpeg_fixtures():
    convert = "/usr/bin/convert"
    common = ["-strip", "-quality", "95", "-sampling-factor", "1x1"]
    # Left half red, right half blue, 16 x 8.
    subprocess.run([convert, "-size", "8x8", "xc:#FF0000", "-size", "8x8", "xc:#0000FF", "+append"]
                   + common + [os.path.join(HERE, "jpeg_rgb_16x8.jpg")], check=True)
    subprocess.run([convert, "-size", "8x8", "xc:#808080", "-colorspace", "Gray"] + common
                   + [os.path.join(HERE, "jpeg_grey_8x8.jpg")], check=True)
    subprocess.run([convert, "-size", "8x8", "xc:#FF0000", "-size", "8x8", "xc:#0000FF", "+append",
                    "-interlace", "JPEG"] + common + [os.path.join(HERE, "jpeg_progressive_16x8.jpg")],
                   check=True)
    subprocess.run([convert, "-size", "8x8", "xc:#FF0000", "-colorspace", "CMYK"] + common
                   + [os.path.join(HERE, "jpeg_cmyk_8x8.jpg")], check=True)

    with open(os.path.join(HERE, "jpeg_rgb_16x8.jpg"), "rb") as f:
        good = f.read()
    bad("jpeg_truncated.jpg", good[:len(good) // 2])
    bad("jpeg_markers_only.jpg", b"\xff\xd8\xff\xd9\0\0\0\0")
    sof = good.index(b"\xff\xc0")
    for name, (w, h) in (("jpeg_huge.jpg", (65500, 65500)), ("jpeg_zero_height.jpg", (16, 0)),
                         ("jpeg_zero_width.jpg", (0, 8))):
        patched = bytearray(good)
        struct.pack_into(">HH", patched, sof + 5, h, w)
        bad(name, bytes(patched))
    # Entropy data cut off right after the scan header.
    sos = good.index(b"\xff\xda")
    bad("jpeg_no_scan_data.jpg", good[:sos + 2 + struct.unpack(">H", good[sos + 2:sos + 4])[0]])
    # The end marker comes after a few bytes of coded data.
    bad("jpeg_early_end_marker.jpg", good[:sos + 2 + struct.unpack(">H", good[sos + 2:sos + 4])[0] + 4] + b"\xff\xd9")


# ---------------------------------------------------------------- others

def other_fixtures():
    bad("empty.png", b"")
    bad("seven_bytes.bmp", b"BM\0\0\0\0\0")
    bad("text_named.png", b"This is a text file, not a picture.\n")
    bad("icon_zero_count.ico", struct.pack("<HHH", 0, 1, 0) + b"\0" * 32)
    bad("tga_like.tga", b"\0\0\x02\0\0\0\0\0\0\0\0\0\x02\0\x02\0\x18\0" + b"\0" * 12)


if __name__ == "__main__":
    os.makedirs(BAD, exist_ok=True)
    bmp_fixtures()
    png_fixtures()
    icon_fixtures()
    gif_fixtures()
    pcx_fixtures()
    jpeg_fixtures()
    other_fixtures()
