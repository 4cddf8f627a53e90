#!/usr/bin/env python3
"""Copies a legacy "ATI2" DDS with its header changed the way other tools tag BC5:
  plain        unchanged, whatever header the tool wrote
  a2xy         "A2XY" in the pixel format's bit-count field (as NVIDIA's tools write)
  normal       the DDPF_NORMAL flag (0x80000000) added to the pixel format's flags
  a2xy-normal  both
  bc5u         FourCC "BC5U" (what DirectXTex writes for BC5_UNORM without -dx10)
  dx10         FourCC "DX10" and the 20-byte extension naming DXGI_FORMAT_BC5_UNORM
usage: dds_variant.py KIND IN.dds OUT.dds"""
import struct
import sys

PIXEL_FORMAT_FLAGS = 80
FOURCC = 84
RGB_BIT_COUNT = 88
HEADER_END = 128
DDPF_NORMAL = 0x80000000
DXGI_FORMAT_BC5_UNORM = 83
RESOURCE_DIMENSION_TEXTURE2D = 3
ARRAY_SIZE = 1


def patched(kind, data):
    data = bytearray(data)
    if kind == "plain":
        return bytes(data)  # whatever header the tool wrote
    if data[:4] != b"DDS " or data[FOURCC:FOURCC + 4] != b"ATI2":
        raise SystemExit("not a legacy ATI2 DDS")
    if kind in ("a2xy", "a2xy-normal"):
        data[RGB_BIT_COUNT:RGB_BIT_COUNT + 4] = b"A2XY"
    if kind in ("normal", "a2xy-normal"):
        flags = struct.unpack_from("<I", data, PIXEL_FORMAT_FLAGS)[0] | DDPF_NORMAL
        struct.pack_into("<I", data, PIXEL_FORMAT_FLAGS, flags)
    if kind == "bc5u":
        data[FOURCC:FOURCC + 4] = b"BC5U"
    elif kind == "dx10":
        data[FOURCC:FOURCC + 4] = b"DX10"
        extension = struct.pack("<5I", DXGI_FORMAT_BC5_UNORM, RESOURCE_DIMENSION_TEXTURE2D, 0, ARRAY_SIZE, 0)
        data[HEADER_END:HEADER_END] = extension
    elif kind not in ("plain", "a2xy", "normal", "a2xy-normal", "bc5u"):
        raise SystemExit("unknown kind " + kind)
    return bytes(data)


def main():
    kind, source, target = sys.argv[1:4]
    with open(source, "rb") as f:
        data = f.read()
    with open(target, "wb") as f:
        f.write(patched(kind, data))


if __name__ == "__main__":
    main()
