#!/usr/bin/env python3
"""bmp-to-ico.py IN.bmp OUT.ico: writes the icon of a 24- or 32-bit BMP picture (at most 256 x 256),
black pixels transparent, as one 32-bit image with its mask (the form Windows icons take since
Windows XP). Used by the Windows build for the libraries' icon resource. Exits 1 with a line on a
file it cannot read."""
import struct
import sys


def fail(text):
    print(f"bmp-to-ico: {text}", file=sys.stderr)
    sys.exit(1)


def read_bmp(path):
    try:
        data = open(path, "rb").read()
    except OSError as e:
        fail(f"{path}: {e.strerror}")
    if len(data) < 54 or data[:2] != b"BM":
        fail(f"{path}: not a BMP file")
    offset, = struct.unpack_from("<I", data, 10)
    size, width, height, planes, bits, compression = struct.unpack_from("<IiiHHI", data, 14)
    if size < 40 or bits not in (24, 32) or compression not in (0, 3) or width <= 0 or height == 0:
        fail(f"{path}: only uncompressed 24- and 32-bit pictures are taken (this one: {bits} bits, "
             f"compression {compression})")
    rows = abs(height)
    if width > 256 or rows > 256:
        fail(f"{path}: {width} x {rows} is larger than an icon (256 x 256)")
    step = bits // 8
    pitch = (width * step + 3) & ~3
    if offset + pitch * rows > len(data):
        fail(f"{path}: cut short")
    pixels = []  # rows top to bottom of (b, g, r)
    for y in range(rows):
        source = rows - 1 - y if height > 0 else y
        at = offset + source * pitch
        pixels.append([tuple(data[at + x * step: at + x * step + 3]) for x in range(width)])
    return width, rows, pixels


def write_ico(path, width, height, pixels):
    colour = bytearray()
    mask_pitch = ((width + 31) // 32) * 4
    mask = bytearray()
    for y in range(height - 1, -1, -1):  # bottom-up, as in a BMP
        bits = bytearray(mask_pitch)
        for x, (b, g, r) in enumerate(pixels[y]):
            transparent = (b, g, r) == (0, 0, 0)
            colour += bytes((b, g, r, 0 if transparent else 255))
            if transparent:
                bits[x // 8] |= 0x80 >> (x % 8)
        mask += bits
    header = struct.pack("<IiiHHIIiiII", 40, width, height * 2, 1, 32, 0, len(colour) + len(mask), 0, 0, 0, 0)
    image = header + bytes(colour) + bytes(mask)
    entry = struct.pack("<BBBBHHII", width % 256, height % 256, 0, 0, 1, 32, len(image), 6 + 16)
    try:
        with open(path, "wb") as f:
            f.write(struct.pack("<HHH", 0, 1, 1) + entry + image)
    except OSError as e:
        fail(f"{path}: {e.strerror}")


def main():
    if len(sys.argv) != 3:
        print("usage: bmp-to-ico.py IN.bmp OUT.ico", file=sys.stderr)
        return 2
    width, height, pixels = read_bmp(sys.argv[1])
    write_ico(sys.argv[2], width, height, pixels)
    return 0


if __name__ == "__main__":
    sys.exit(main())
