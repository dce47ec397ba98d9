#!/usr/bin/env python3
"""Writes the scale documents: real .docx packages, made by pandoc from generated HTML, whose main
document part (word/document.xml) has about the sizes asked for.

The content is a seeded mix of what real documents hold: headings on three levels, paragraphs with
bold, italic and linked words, nested bulleted and numbered lists, plain tables and tables with
merged cells, small pictures, and a table of contents field. The same seed and the same pandoc give
the same bytes: the package's time stamps come from SOURCE_DATE_EPOCH.

A document is built from sections. A small trial document measures how many bytes of document.xml
a section gives; each size then gets the number of sections that should reach it (aimed with the
average of the size before it), and is made once more, with a corrected count, when it misses by
more than 4 %. A document already in the output folder is kept unless --force is given.

Usage: scale_docs.py [--force] OUTPUT_FOLDER [SIZE_MB...]   (default: 0.25 1 4 16 64; 1 MB = 2^20 bytes)
Needs pandoc on the PATH; standard library otherwise.
"""

import argparse
import os
import random
import struct
import subprocess
import sys
import tempfile
import time
import zipfile
import zlib

MB = 1 << 20
SEED = 20240115
TRIAL_SECTIONS = 40
PICTURES = 4

WORDS = (
    "account action agreement amount analysis annual approach area article balance basis board budget "
    "business capital case centre change chapter claim clause committee company condition contract cost "
    "council court customer data date decision delivery department design detail development document "
    "effect element energy equipment evidence example exchange experience factor figure file finance form "
    "function fund group growth history income industry information interest issue item labour land level "
    "line list loss management market material matter measure meeting member method model month movement "
    "network notice number object office order organisation output page paper part party payment period "
    "person place plan point policy position power practice price problem process product programme "
    "project property proposal purpose quality quarter question rate reason record region report "
    "request research resource result return review right risk role rule sale scheme section sector "
    "service session share side situation source space staff stage standard statement structure "
    "subject supply system table term test text time title total trade training unit value version "
    "volume week work year"
).split()


def png(width, height, rgb):
    """A small RGB picture with a diagonal band, as PNG bytes."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # no filter
        for x in range(width):
            band = abs(x - y * width // height) < 4
            raw += bytes((255 - c) if band else c for c in rgb)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


class Writer:
    """Generates the HTML of one document, section by section, from one seeded random source."""

    def __init__(self, seed):
        self.rnd = random.Random(seed)
        self.link = 0
        self.figure = 0

    def words(self, low, high):
        return " ".join(self.rnd.choice(WORDS) for _ in range(self.rnd.randint(low, high)))

    def sentence_run(self, low, high):
        """Words with some of them bold, italic, bold italic or linked."""
        out = []
        for _ in range(self.rnd.randint(low, high)):
            word = self.rnd.choice(WORDS)
            roll = self.rnd.random()
            if roll < 0.06:
                out.append("<b>%s</b>" % word)
            elif roll < 0.11:
                out.append("<i>%s</i>" % word)
            elif roll < 0.13:
                out.append("<b><i>%s %s</i></b>" % (word, self.rnd.choice(WORDS)))
            elif roll < 0.15:
                self.link += 1
                out.append('<a href="https://example.org/%s/%d">%s</a>' % (self.rnd.choice(WORDS), self.link, word))
            else:
                out.append(word)
        text = " ".join(out)
        return text[0].upper() + text[1:] + "."

    def paragraph(self):
        sentences = [self.sentence_run(6, 22) for _ in range(self.rnd.randint(2, 6))]
        return "<p>%s</p>\n" % " ".join(sentences)

    def list_block(self, depth=0):
        tag = self.rnd.choice(("ul", "ol"))
        items = []
        for _ in range(self.rnd.randint(2, 6)):
            item = self.sentence_run(3, 14)
            if depth < 2 and self.rnd.random() < 0.35:
                item += self.list_block(depth + 1)
            items.append("<li>%s</li>" % item)
        return "<%s>%s</%s>\n" % (tag, "".join(items), tag)

    def table(self):
        cols = self.rnd.randint(3, 5)
        rows = self.rnd.randint(3, 8)
        head = "".join("<th>%s</th>" % self.words(1, 2).title() for _ in range(cols))
        body = ""
        for _ in range(rows):
            body += "<tr>%s</tr>" % "".join("<td>%s</td>" % self.cell() for _ in range(cols))
        return "<table><thead><tr>%s</tr></thead><tbody>%s</tbody></table>\n" % (head, body)

    def merged_table(self):
        """A header cell over two columns and a first column whose cells span two rows."""
        cols = self.rnd.randint(3, 5)
        head = '<th colspan="2">%s</th>' % self.words(1, 2).title()
        head += "".join("<th>%s</th>" % self.words(1, 2).title() for _ in range(cols - 2))
        body = ""
        for _ in range(self.rnd.randint(2, 4)):
            first = '<td rowspan="2">%s</td>' % self.words(1, 3)
            body += "<tr>%s%s</tr>" % (first, "".join("<td>%s</td>" % self.cell() for _ in range(cols - 1)))
            body += "<tr>%s</tr>" % "".join("<td>%s</td>" % self.cell() for _ in range(cols - 1))
        return "<table><thead><tr>%s</tr></thead><tbody>%s</tbody></table>\n" % (head, body)

    def cell(self):
        roll = self.rnd.random()
        if roll < 0.4:
            return "%d.%02d" % (self.rnd.randint(0, 99999), self.rnd.randint(0, 99))
        if roll < 0.5:
            return "<b>%s</b>" % self.words(1, 3)
        return self.words(1, 6)

    def picture(self):
        self.figure += 1
        name = "picture%d.png" % (self.rnd.randint(1, PICTURES))
        if self.rnd.random() < 0.5:
            return '<p><img src="%s" alt="Figure %d" /></p>\n' % (name, self.figure)
        return '<p>%s <img src="%s" alt="Figure %d" /> %s</p>\n' % (
            self.sentence_run(4, 10), name, self.figure, self.sentence_run(4, 10))

    def section(self, number):
        out = ["<h1>%d %s</h1>\n" % (number, self.words(2, 5).title())]
        for sub in range(1, self.rnd.randint(2, 4) + 1):
            out.append("<h2>%d.%d %s</h2>\n" % (number, sub, self.words(2, 6).title()))
            for _ in range(self.rnd.randint(1, 4)):
                out.append(self.paragraph())
            kind = self.rnd.random()
            if kind < 0.30:
                out.append(self.list_block())
            elif kind < 0.50:
                out.append(self.table())
            elif kind < 0.60:
                out.append(self.merged_table())
            elif kind < 0.72:
                out.append(self.picture())
            if self.rnd.random() < 0.4:
                out.append("<h3>%s</h3>\n" % self.words(2, 5).title())
                out.append(self.paragraph())
        return "".join(out)


def write_html(path, sections, seed):
    writer = Writer(seed)
    with open(path, "w", encoding="utf-8") as f:
        f.write('<!DOCTYPE html>\n<html><head><meta charset="utf-8" /><title>Scale document</title></head><body>\n')
        for number in range(1, sections + 1):
            f.write(writer.section(number))
        f.write("</body></html>\n")


def make_docx(work, target, sections, seed):
    """Writes TARGET from SECTIONS generated sections; returns the size of its document.xml. The
    package is written beside TARGET first, so an interrupted run leaves no half-made document."""
    html = os.path.join(work, "source.html")
    write_html(html, sections, seed)
    env = dict(os.environ, SOURCE_DATE_EPOCH="1705311000")
    partial = target + ".part"
    subprocess.run(["pandoc", "--toc", "--resource-path", work, "-f", "html", "-t", "docx", "-o", partial, html],
                   check=True, env=env)
    os.replace(partial, target)
    return document_xml_size(target)


def document_xml_size(path):
    with zipfile.ZipFile(path) as package:
        return package.getinfo("word/document.xml").file_size


def main():
    parser = argparse.ArgumentParser(description="Writes scale-SIZEmb.docx documents with pandoc.")
    parser.add_argument("--force", action="store_true", help="make documents again that are already there")
    parser.add_argument("output", help="output folder")
    parser.add_argument("sizes", nargs="*", type=float, default=[0.25, 1, 4, 16, 64],
                        help="sizes of document.xml in MB of 2^20 bytes (default: 0.25 1 4 16 64)")
    args = parser.parse_args()
    os.makedirs(args.output, exist_ok=True)
    with tempfile.TemporaryDirectory(prefix="quillet-scale-") as work:
        rnd = random.Random(SEED)
        for i in range(1, PICTURES + 1):
            colour = tuple(rnd.randint(30, 225) for _ in range(3))
            with open(os.path.join(work, "picture%d.png" % i), "wb") as f:
                f.write(png(48 + 8 * i, 32, colour))
        per_section = None
        for size_mb in args.sizes:
            want = size_mb * MB
            name = "scale-%smb.docx" % ("%g" % size_mb).replace(".", "_")
            target = os.path.join(args.output, name)
            if not args.force and os.path.exists(target):
                got = document_xml_size(target)
                print("%-22s document.xml %11d bytes (%7.2f MB), kept" % (name, got, got / MB), flush=True)
                continue
            if per_section is None:
                per_section = make_docx(work, os.path.join(work, "trial.docx"), TRIAL_SECTIONS, SEED) / TRIAL_SECTIONS
            sections = max(1, round(want / per_section))
            started = time.time()
            got = make_docx(work, target, sections, SEED)
            if abs(got - want) > want / 25 and sections > 1:
                sections = max(1, round(sections * want / got))
                got = make_docx(work, target, sections, SEED)
            # The larger the document, the better its average: the next size is aimed with it.
            per_section = got / sections
            print("%-22s document.xml %11d bytes (%7.2f MB), %5d sections, pandoc %6.1f s" % (
                name, got, got / MB, sections, time.time() - started), flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
