#!/usr/bin/env python3
# Writes the bitmap fixtures, built by hand (independently of our reader):
# rgb24.bmp  3 x 2, 24 bits, bottom-up, padded rows; top row red, green, blue; bottom row white, black, grey 128
# pal8.bmp   3 x 2, 8 bits, a palette of 4 (red, green, blue, (30, 20, 10)); top row 0 1 2, bottom row 3 3 0
# rgba32.bmp 2 x 2, 32 bits, top-down, bit fields with an alpha mask;
#            red a255, green a128 / blue a0, white a64
# redblue.jpg (16 x 8, left half (220, 30, 30), right half (30, 40, 200)) and gray.jpg (8 x 8 luminance,
# top half 40, bottom half 200) were written once with libjpeg at quality 95.
import struct

def bmp(name, w, h, bits, rows, palette=None, topdown=False, bitfields=None, compression=0):
    stride = ((w * bits + 31) // 32) * 4
    data = b''
    for r in (rows if topdown else rows[::-1]):
        line = b''.join(r)
        data += line + b'\0' * (stride - len(line))
    extra = b''.join(palette) if palette else b''
    if bitfields:
        extra = b''.join(struct.pack('<I', m) for m in bitfields)
    off = 14 + 40 + len(extra)
    hdr = b'BM' + struct.pack('<IHHI', off + len(data), 0, 0, off)
    info = struct.pack('<IiiHHIIiiII', 40, w, -h if topdown else h, 1, bits, compression, len(data), 2835, 2835,
                       len(palette) if palette else 0, 0)
    open(name, 'wb').write(hdr + info + extra + data)

def bgr(r, g, b):
    return bytes([b, g, r])

def px(r, g, b, a):
    return struct.pack('<I', (r << 24) | (g << 16) | (b << 8) | a)

bmp('rgb24.bmp', 3, 2, 24, [[bgr(255, 0, 0), bgr(0, 255, 0), bgr(0, 0, 255)],
                            [bgr(255, 255, 255), bgr(0, 0, 0), bgr(128, 128, 128)]])
pal = [bytes([0, 0, 255, 0]), bytes([0, 255, 0, 0]), bytes([255, 0, 0, 0]), bytes([10, 20, 30, 0])]
bmp('pal8.bmp', 3, 2, 8, [[b'\0', b'\1', b'\2'], [b'\3', b'\3', b'\0']], palette=pal)
bmp('rgba32.bmp', 2, 2, 32, [[px(255, 0, 0, 255), px(0, 255, 0, 128)], [px(0, 0, 255, 0), px(255, 255, 255, 64)]],
    topdown=True, bitfields=[0xFF000000, 0x00FF0000, 0x0000FF00, 0x000000FF], compression=6)
