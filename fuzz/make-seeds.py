#!/usr/bin/env python3
"""Writes the seed corpus of the ZIP reader fuzz target into corpus/zip/ (tiny archives, each
covering one record kind). Run again after changing it; the output is deterministic."""
import io
import os
import struct
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "corpus", "zip")
DATE = (2024, 3, 15, 10, 20, 30)


def archive(entries, **kw):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", **kw) as z:
        for name, data, method, extra in entries:
            info = zipfile.ZipInfo(name, DATE)
            info.compress_type = method
            if extra is not None:
                info.external_attr = extra
            if name.endswith("/"):
                info.external_attr |= 0x10
            z.writestr(info, data)
    return buf.getvalue()


def docx():
    return archive([
        ("[Content_Types].xml", b"<Types/>", zipfile.ZIP_STORED, None),
        ("word/", b"", zipfile.ZIP_STORED, None),
        ("word/document.xml", b"<w:document><w:body><w:p/></w:body></w:document>" * 3, zipfile.ZIP_DEFLATED, None),
        ("word/media/image1.png", b"\x89PNG\r\n\x1a\n", zipfile.ZIP_STORED, None),
    ])


def zip64():
    # Forces ZIP64 end records and extra fields.
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", allowZip64=True) as z:
        info = zipfile.ZipInfo("a.txt", DATE)
        with z.open(info, "w", force_zip64=True) as f:
            f.write(b"hello zip64")
    data = bytearray(buf.getvalue())
    # Rewrite the end record to defer every count and the offset to the ZIP64 record.
    eocd = data.rfind(b"PK\x05\x06")
    locator = eocd - 20
    if data[locator:locator + 4] != b"PK\x06\x07":
        cd_size, cd_offset = struct.unpack_from("<II", data, eocd + 12)
        record = struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 45, 45, 0, 0, 1, 1, cd_size, cd_offset)
        loc = struct.pack("<IIQI", 0x07064B50, 0, eocd, 1)
        end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0xFFFF, 0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0)
        data = data[:eocd] + record + loc + end
    return bytes(data)


def unix_modes():
    return archive([
        ("link", b"target", zipfile.ZIP_STORED, (0o120777 << 16)),
        ("tool", b"#!/bin/sh\n", zipfile.ZIP_STORED, (0o104755 << 16)),
        ("../up.txt", b"x", zipfile.ZIP_STORED, None),
        ("C:/drive.txt", b"y", zipfile.ZIP_STORED, None),
    ])


def data_descriptor():
    # A deflated entry written to an unseekable stream gets flag bit 3 and a data descriptor.
    class Unseekable(io.RawIOBase):
        def __init__(self):
            self.buf = bytearray()

        def writable(self):
            return True

        def write(self, b):
            self.buf += b
            return len(b)

    out = Unseekable()
    with zipfile.ZipFile(out, "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr(zipfile.ZipInfo("s.txt", DATE), b"streamed " * 20)
    return bytes(out.buf)


def main():
    os.makedirs(OUT, exist_ok=True)
    seeds = {
        "empty.zip": b"",
        "end-only.zip": struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0),
        "docx.zip": docx(),
        "zip64.zip": zip64(),
        "unix-modes.zip": unix_modes(),
        "data-descriptor.zip": data_descriptor(),
        "commented.zip": archive([("c.txt", b"c", zipfile.ZIP_STORED, None)]) [:-2] + b"\x07\x00PK\x05\x06!!",
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
