#!/usr/bin/env python3
# Writes pyramid.3ds, a small .3ds file built by hand (independently of our writer):
# a material given as 24-bit colours with a texture map, a light object and a
# keyframer chunk that readers skip, and one mesh "Pyramid" of 5 vertices and
# 6 faces: four sides in smoothing group 1 with material "Red", the two base
# triangles in no smoothing group and no material group.
import struct

def chunk(cid, payload):
    return struct.pack('<HI', cid, 6 + len(payload)) + payload

def name(s):
    return s.encode() + b'\0'

def color24(r, g, b):
    return chunk(0x0011, bytes([r, g, b]))

def pct(v):
    return chunk(0x0030, struct.pack('<H', v))

material = chunk(0xAFFF,
    chunk(0xA000, name('Red')) +
    chunk(0xA010, color24(51, 0, 0)) +
    chunk(0xA020, color24(255, 0, 0)) +
    chunk(0xA030, color24(255, 255, 255)) +
    chunk(0xA040, pct(40)) +
    chunk(0xA050, pct(25)) +
    chunk(0xA081, b'') +
    chunk(0xA200, pct(100) + chunk(0xA300, name('red.jpg'))))

verts = [(0, 0, 2), (-1, -1, 0), (1, -1, 0), (1, 1, 0), (-1, 1, 0)]
faces = [(0, 1, 2), (0, 2, 3), (0, 3, 4), (0, 4, 1), (1, 4, 3), (1, 3, 2)]
uv = [(0.5, 1), (0, 0), (1, 0), (0, 0), (1, 0)]
points = chunk(0x4110, struct.pack('<H', len(verts)) + b''.join(struct.pack('<3f', *v) for v in verts))
tex = chunk(0x4140, struct.pack('<H', len(uv)) + b''.join(struct.pack('<2f', *t) for t in uv))
matrix = chunk(0x4160, struct.pack('<12f', 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0))
facedata = struct.pack('<H', len(faces)) + b''.join(struct.pack('<4H', *f, 7) for f in faces)
group = chunk(0x4130, name('Red') + struct.pack('<H', 4) + struct.pack('<4H', 0, 1, 2, 3))
smooth = chunk(0x4150, struct.pack('<6I', 1, 1, 1, 1, 0, 0))
trimesh = chunk(0x4100, points + tex + matrix + chunk(0x4120, facedata + group + smooth))
mesh = chunk(0x4000, name('Pyramid') + trimesh)
light = chunk(0x4000, name('Sun') + chunk(0x4600, struct.pack('<3f', 10, 10, 10)))
editor = chunk(0x3D3D, chunk(0x3D3E, struct.pack('<I', 3)) + material + light + mesh)
keyframer = chunk(0xB000, chunk(0xB00A, struct.pack('<H', 5) + name('MAXSCENE') + struct.pack('<I', 100)))
data = chunk(0x4D4D, chunk(0x0002, struct.pack('<I', 3)) + editor + keyframer)
open('pyramid.3ds', 'wb').write(data)
