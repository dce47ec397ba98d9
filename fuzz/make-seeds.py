#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets. Run again after changing it; the output is
deterministic.

  corpus/conversion/  one small input per construct the passes handle, in the conversion target's
                      format: one options byte (bit 0 optimize, bit 1 page margin), then the main
                      document part, the styles, numbering and relationships parts (and for notes
                      the footnotes and endnotes parts), separated by two NUL bytes
  corpus/zip/         tiny archives, each covering one record kind, and small .docx packages built
                      from the same constructs
  corpus/cleaner/     the pages the converter makes of those packages before any tidying, written
                      only with --cli (a built quillet-cli, run with --no-optimize)

Usage: make-seeds.py [--cli build/quillet-cli]
Standard library only.
"""
import argparse
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
CORPUS = os.path.join(HERE, "corpus")
OUT = os.path.join(CORPUS, "zip")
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


# ---------------------------------------------------------------------------------------------
# WordprocessingML constructs. Each is a main document body with the side parts it needs; the
# markup is what a word processor writes, cut down to what the passes look at.

NS = ('xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" '
      'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships" '
      'xmlns:wp="http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing" '
      'xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"')
DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'
SECT = ('<w:sectPr><w:pgSz w:w="12240" w:h="15840"/><w:pgMar w:top="1440" w:right="1800" w:bottom="1440"'
        ' w:left="1800" w:header="720" w:footer="720" w:gutter="0"/></w:sectPr>')
REL_IMAGE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/image"
REL_LINK = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink"


def run(text, rpr=""):
    props = "<w:rPr>" + rpr + "</w:rPr>" if rpr else ""
    space = ' xml:space="preserve"' if text != text.strip() else ""
    return "<w:r>" + props + "<w:t" + space + ">" + text + "</w:t></w:r>"


def para(content, ppr="", attrs=' w:rsidR="00A10001" w:rsidRDefault="00A10001"'):
    props = "<w:pPr>" + ppr + "</w:pPr>" if ppr else ""
    return "<w:p" + attrs + ">" + props + content + "</w:p>"


def cell(content, tcpr=""):
    props = "<w:tcPr>" + tcpr + "</w:tcPr>" if tcpr else ""
    return "<w:tc>" + props + para(run(content)) + "</w:tc>"


def document(body, decl=DECL, sect=SECT):
    return decl + "<w:document " + NS + "><w:body>" + body + sect + "</w:body></w:document>"


def styles(items):
    return DECL + '<w:styles xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' + \
        "".join(items) + "</w:styles>"


def style(style_id, body, kind="paragraph"):
    return '<w:style w:type="' + kind + '" w:styleId="' + style_id + '"><w:name w:val="' + style_id + '"/>' + \
        body + "</w:style>"


def numbering(abstracts, nums):
    return DECL + '<w:numbering xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">' + \
        "".join(abstracts) + "".join(nums) + "</w:numbering>"


def abstract_num(abs_id, formats):
    levels = "".join('<w:lvl w:ilvl="{}"><w:start w:val="1"/><w:numFmt w:val="{}"/><w:lvlText w:val="%{}."/>'
                     '<w:pPr><w:ind w:left="{}" w:hanging="360"/></w:pPr></w:lvl>'.format(i, f, i + 1, 720 * (i + 1))
                     for i, f in enumerate(formats))
    return '<w:abstractNum w:abstractNumId="{}">{}</w:abstractNum>'.format(abs_id, levels)


def num(num_id, abs_id):
    return '<w:num w:numId="{}"><w:abstractNumId w:val="{}"/></w:num>'.format(num_id, abs_id)


def rels(items):
    return DECL + '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">' + \
        "".join('<Relationship Id="{}" Type="{}" Target="{}"{}/>'.format(rid, kind, target,
                                                                          ' TargetMode="External"' if ext else "")
                for rid, kind, target, ext in items) + "</Relationships>"


def numbered(text, num_id, level):
    return para(run(text), '<w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/>'
                           '</w:numPr><w:ind w:left="{}" w:hanging="360"/>'.format(level, num_id, 720 * (level + 1)))


def drawing(rid, cx, cy, anchor=False):
    frame = "wp:anchor" if anchor else "wp:inline"
    align = '<wp:positionH relativeFrom="column"><wp:align>right</wp:align></wp:positionH>' if anchor else ""
    return ('<w:r><w:rPr><w:noProof/></w:rPr><w:drawing><{f} distT="0" distB="0">{al}<wp:extent cx="{cx}" cy="{cy}"/>'
            '<wp:docPr id="1" name="Picture 1"/><a:graphic><a:graphicData><pic:pic><pic:blipFill>'
            '<a:blip r:embed="{rid}"/></pic:blipFill></pic:pic></a:graphicData></a:graphic></{f}></w:drawing></w:r>'
            ).format(f=frame, al=align, cx=cx, cy=cy, rid=rid)


BASE_STYLES = styles([
    style("Normal", '<w:rPr><w:rFonts w:ascii="Calibri" w:hAnsi="Calibri"/><w:sz w:val="22"/></w:rPr>'),
    style("Heading1", '<w:basedOn w:val="Normal"/><w:pPr><w:spacing w:before="240" w:after="0"/>'
                      '<w:jc w:val="center"/></w:pPr><w:rPr><w:b/><w:color w:val="2F5496"/><w:sz w:val="32"/></w:rPr>'),
    style("Quote", '<w:basedOn w:val="Heading1"/><w:pPr><w:ind w:left="864" w:right="864"/>'
                   '<w:shd w:val="clear" w:color="auto" w:fill="F2F2F2"/></w:pPr><w:rPr><w:i/></w:rPr>'),
    style("ListParagraph", '<w:basedOn w:val="Normal"/><w:pPr><w:ind w:left="720"/></w:pPr>'),
    style("Grid", '<w:tblPr><w:tblBorders><w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
                  '<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
                  '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
                  '<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
                  '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
                  '<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/></w:tblBorders></w:tblPr>', "table"),
    '<w:style w:type="character" w:styleId="Empty"/>',
])

LIST_NUMBERING = numbering([abstract_num(0, ["decimal", "lowerLetter", "lowerRoman"]),
                            abstract_num(1, ["bullet", "bullet"])],
                           [num(1, 0), num(2, 1), num(10, 1)])

LINK_RELS = rels([("rId1", REL_LINK, "http://example.com/a?b=1&amp;c=2", True),
                  ("rId2", REL_IMAGE, "media/image1.png", False),
                  ("rId3", REL_IMAGE, "/word/media/image2.jpeg", False),
                  ("rId4", REL_IMAGE, "http://example.com/x.png", True)])

TABLE_PROPS = ('<w:tblPr><w:tblStyle w:val="Grid"/><w:tblW w:w="5000" w:type="pct"/><w:jc w:val="center"/>'
               '<w:tblCellSpacing w:w="20" w:type="dxa"/><w:shd w:val="solid" w:color="auto" w:fill="auto"/>'
               '<w:tblBorders><w:top w:val="double" w:sz="6" w:color="FF0000"/><w:insideH w:val="single" w:sz="8"/>'
               '</w:tblBorders><w:tblLook w:val="04A0"/></w:tblPr>')

CONSTRUCTS = {
    # Paragraph and run formatting.
    "runs": (document(
        para(run("Bold", "<w:b/>") + run(" italic ", "<w:i/>") + run("under", '<w:u w:val="single"/>') +
             run("2", '<w:vertAlign w:val="subscript"/>') + run("3", '<w:vertAlign w:val="superscript"/>') +
             run("font", '<w:rFonts w:ascii="Arial" w:hAnsi="Arial"/><w:sz w:val="28"/><w:color w:val="FF0000"/>') +
             run("mark", '<w:highlight w:val="yellow"/><w:szCs w:val="19"/>') +
             '<w:proofErr w:type="spellStart"/>' + run("plain") + '<w:proofErr w:type="spellEnd"/>' +
             "<w:r><w:tab/><w:t>after tab</w:t></w:r>") +
        para(run("Centred heading"), '<w:pStyle w:val="Heading1"/>') +
        para(run("quoted"), '<w:pStyle w:val="Quote"/><w:rPr><w:b/></w:rPr>') +
        para(run("formatted"), '<w:spacing w:before="120" w:after="60" w:line="276" w:lineRule="auto"/>'
                               '<w:ind w:left="720" w:firstLine="360"/><w:jc w:val="both"/>'
                               '<w:shd w:val="clear" w:color="auto" w:fill="EEEEEE"/>'
                               '<w:pBdr><w:top w:val="single" w:sz="4" w:space="1" w:color="auto"/>'
                               '<w:bottom w:val="double" w:sz="2" w:space="1" w:color="00FF00"/></w:pBdr>') +
        para("") + '<w:p w:rsidR="00A10002"/>' +
        para('<w:smartTag w:uri="urn:x" w:element="place">' + run("Paris") + "</w:smartTag>")),
        BASE_STYLES, "", ""),
    # Tables: properties, grid, row heights, cell properties, spans and merges, nesting.
    "table": (document(
        "<w:tbl>" + TABLE_PROPS + '<w:tblGrid><w:gridCol w:w="2880"/><w:gridCol w:w="2880"/><w:gridCol w:w="2880"/>'
        '</w:tblGrid><w:tr w:rsidR="00A10003"><w:trPr><w:trHeight w:val="400"/><w:cantSplit/></w:trPr>' +
        cell("a", '<w:tcW w:w="2880" w:type="dxa"/><w:vMerge w:val="restart"/><w:vAlign w:val="center"/>') +
        cell("b", '<w:tcW w:w="5760" w:type="dxa"/><w:gridSpan w:val="2"/><w:shd w:val="clear" w:fill="FFFF00"/>') +
        '</w:tr><w:tr><w:tblPrEx><w:tblW w:w="0" w:type="auto"/></w:tblPrEx><w:trPr><w:jc w:val="center"/></w:trPr>' +
        cell("", "<w:vMerge/>") + cell("c", '<w:tcBorders><w:top w:val="nil"/><w:left w:val="single" w:sz="12"'
                                            ' w:color="0000FF"/></w:tcBorders>') +
        cell("d", '<w:tcMar><w:top w:w="100" w:type="dxa"/><w:left w:w="50" w:type="dxa"/></w:tcMar>') +
        "</w:tr></w:tbl>" + para(run("between")) +
        '<w:tbl><w:tblPr><w:tblW w:w="4000" w:type="dxa"/></w:tblPr><w:tr><w:tc>' +
        "<w:tbl><w:tr>" + cell("inner") + "</w:tr></w:tbl>" + para("") +
        "</w:tc></w:tr></w:tbl>" + para(run("after"))),
        BASE_STYLES, "", ""),
    # Numbered and bulleted paragraphs at several levels.
    "lists": (document(
        para(run("Intro")) + numbered("one", 1, 0) + numbered("one.a", 1, 1) + numbered("one.a.i", 1, 2) +
        numbered("two", 1, 0) + para(run("between")) + numbered("bullet", 2, 0) + numbered("sub", 2, 1) +
        numbered("prefix id", 10, 0) +
        para(run("not numbered"), '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="0"/></w:numPr>') +
        para("", '<w:numPr><w:numId w:val="1"/></w:numPr>')),
        BASE_STYLES, LIST_NUMBERING, ""),
    # Hyperlinks to a target and to an anchor, an empty hyperlink, bookmarks.
    "links": (document(
        para('<w:bookmarkStart w:id="0" w:name="_Top"/>' + run("Top") + '<w:bookmarkEnd w:id="0"/>') +
        para('<w:hyperlink r:id="rId1" w:history="1">' + run("web", '<w:rStyle w:val="Hyperlink"/>') +
             "</w:hyperlink>" + run(" and ") + '<w:hyperlink w:anchor="_Top">' + run("back") + "</w:hyperlink>" +
             '<w:hyperlink r:id="rId9"/>') +
        para('<w:bookmarkStart w:name="odd &amp; name" w:id="1"/><w:bookmarkEnd w:id="1"/>' + run("x"))),
        BASE_STYLES, "", LINK_RELS),
    # Pictures: inline, anchored with an alignment, from the web.
    "images": (document(
        para(drawing("rId2", 952500, 476250), '<w:jc w:val="center"/>') +
        para(drawing("rId3", 1905000, 9525, anchor=True) + run("beside")) +
        para(drawing("rId4", 1, 0)) + para("<w:r><w:drawing></w:drawing></w:r>")),
        BASE_STYLES, "", LINK_RELS),
    # A drop cap and the paragraph it belongs to.
    "dropcap": (document(
        para(run("O", '<w:position w:val="-8"/><w:sz w:val="98"/>'),
             '<w:keepNext/><w:framePr w:dropCap="drop" w:lines="3" w:wrap="around" w:vAnchor="text"'
             ' w:hAnchor="text"/><w:spacing w:line="1000" w:lineRule="exact"/>') +
        para(run("nce upon a time")) +
        para(run("M"), '<w:framePr w:dropCap="margin" w:lines="2"/>') + para(run("argin"))),
        BASE_STYLES, "", ""),
    # A table of contents field with page references.
    "fields": (document(
        para('<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText xml:space="preserve"> TOC \\o "1-3"'
             ' \\h </w:instrText></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' +
             '<w:hyperlink w:anchor="_Toc1">' + run("Chapter") + "<w:r><w:tab/></w:r>" +
             '<w:r><w:fldChar w:fldCharType="begin"/></w:r><w:r><w:instrText> PAGEREF _Toc1 \\h </w:instrText></w:r>'
             '<w:r><w:instrText/></w:r><w:r><w:fldChar w:fldCharType="separate"/></w:r>' + run("1") +
             '<w:r><w:fldChar w:fldCharType="end"/></w:r></w:hyperlink>') +
        para('<w:r><w:fldChar w:fldCharType="end"/></w:r>') +
        para('<w:bookmarkStart w:id="2" w:name="_Toc1"/>' + run("Chapter") + '<w:bookmarkEnd w:id="2"/>',
             '<w:pStyle w:val="Heading1"/>')),
        BASE_STYLES, "", ""),
    # Tracked changes: insertions, deletions, moves and changed formatting.
    "changes": (document(
        para('<w:ins w:id="1" w:author="A" w:date="2024-01-01T00:00:00Z">' + run("inserted") + "</w:ins>" +
             '<w:del w:id="2" w:author="A">' + '<w:r><w:delText>deleted</w:delText></w:r></w:del>' +
             run("kept", '<w:b/><w:rPrChange w:id="3" w:author="A"><w:rPr><w:i/></w:rPr></w:rPrChange>'),
             '<w:pPrChange w:id="4" w:author="A"><w:pPr><w:jc w:val="right"/></w:pPr></w:pPrChange>'
             '<w:rPr><w:del w:id="5" w:author="A"/></w:rPr>') +
        para('<w:moveFrom w:id="6" w:author="A">' + run("moved") + "</w:moveFrom>") +
        para('<w:moveTo w:id="7" w:author="A">' + run("moved") + "</w:moveTo>") +
        para('<w:del w:id="8"><w:r><w:delInstrText> PAGE </w:delInstrText></w:r></w:del>' + run("x"),
             '<w:numPr><w:ilvl w:val="0"/><w:numId w:val="1"/><w:numberingChange w:id="9" w:original="%1."/>'
             '</w:numPr>')),
        BASE_STYLES, LIST_NUMBERING, ""),
    # A text box: a paragraph inside a paragraph, with its older drawing copy.
    "textbox": (document(
        para(run("Before the box ") + '<w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor>'
             '<wp:extent cx="100" cy="100"/><a:graphic><wps:txbx><w:txbxContent>' + para(run("In the box")) +
             '</w:txbxContent></wps:txbx></a:graphic></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict>'
             '<v:shape id="t1" style="width:10pt"><v:textbox><w:txbxContent>' + para(run("In the box")) +
             "</w:txbxContent></v:textbox></v:shape></w:pict></mc:Fallback></mc:AlternateContent></w:r>" +
             run(" after the box"))),
        BASE_STYLES, "", ""),
    # Markup the page loses: a content control, a form field with its data, a rendered page break,
    # an OLE object and a drawing's position and size, and a fallback after a choice.
    "foreign": (document(
        '<w:sdt><w:sdtPr><w:alias w:val="Title"/></w:sdtPr><w:sdtEndPr/><w:sdtContent>' + para(run("control")) +
        "</w:sdtContent></w:sdt>" +
        para('<w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="C"/></w:ffData>'
             '<w:fldData>RA==</w:fldData></w:fldChar></w:r><w:r><w:lastRenderedPageBreak/><w:t>field</w:t></w:r>'
             '<w:r><w:object><o:OLEObject Type="Embed"><o:FieldCodes>\\f 0</o:FieldCodes></o:OLEObject></w:object>'
             '</w:r><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:positionH>'
             '<wp:posOffset>360000</wp:posOffset></wp:positionH><wp14:pctWidth>40000</wp14:pctWidth></wp:anchor>'
             '</w:drawing></mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent></w:r>')),
        BASE_STYLES, "", ""),
    # Page setup without margins and a declared single-byte encoding.
    "page": (document(para(run("caf\xe9")), decl='<?xml version="1.0" encoding="windows-1252"?>',
                      sect='<w:sectPr><w:pgSz w:w="11906" w:h="16838" w:orient="portrait"/>'
                           '<w:pgMar w:top="x" w:right="1" w:bottom="1" w:left="1"/></w:sectPr>'),
             "", "", ""),
    # Footnotes and endnotes: references in reverse identifier order, one with a custom mark, one to a
    # missing note; the notes parts follow as the fifth and sixth parts (NOTE_PARTS).
    "notes": (document(
        para(run("Body") + '<w:r><w:footnoteReference w:id="2"/></w:r><w:r><w:footnoteReference w:id="1"/></w:r>'
             '<w:r><w:footnoteReference w:customMarkFollows="1" w:id="3"/></w:r>' + run("*") +
             '<w:r><w:endnoteReference w:id="1"/></w:r><w:r><w:endnoteReference w:id="9"/></w:r>')),
        "", "", rels([("rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink",
                       "http://example.org/", True)])),
}

# The notes parts of the constructs that have them, after the four parts above.
NOTE_PARTS = {
    "notes": (
        "<w:footnotes " + NS + '><w:footnote w:type="separator" w:id="-1">' + para("<w:r><w:separator/></w:r>") +
        '</w:footnote><w:footnote w:id="1">' + para('<w:r><w:footnoteRef/></w:r>' + run(" One ") +
                                                    '<w:hyperlink r:id="rId1">' + run("link") + "</w:hyperlink>") +
        '</w:footnote><w:footnote w:id="2">' + para('<w:r><w:footnoteRef/></w:r>' + run(" Two", "<w:b/>")) +
        '</w:footnote><w:footnote w:id="3">' + para(run("* Three")) + "</w:footnote></w:footnotes>",
        "<w:endnotes " + NS + '><w:endnote w:id="1">' + para('<w:r><w:endnoteRef/></w:r>' + run(" End")) +
        "</w:endnote></w:endnotes>"),
}

# The options byte of each conversion seed: both options on for most, so the cleaner runs too.
OPTIONS = {"runs": 3, "table": 3, "lists": 1, "links": 2, "images": 3, "dropcap": 0, "fields": 3, "changes": 1,
           "textbox": 3, "page": 2, "notes": 3, "foreign": 3}

# Which constructs become .docx packages for the ZIP reader target, and their pictures.
PACKAGES = {"runs": {}, "table": {}, "lists": {},
            "images": {"word/media/image1.png": b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR",
                       "word/media/image2.jpeg": b"\xff\xd8\xff\xe0"}}


def encode(text):
    return text.encode("latin-1") if "windows-1252" in text[:60] else text.encode("utf-8")


def conversion_seed(name):
    document_xml, styles_xml, numbering_xml, rels_xml = CONSTRUCTS[name]
    parts = [encode(document_xml), styles_xml.encode(), numbering_xml.encode(), rels_xml.encode()]
    parts += [text.encode() for text in NOTE_PARTS.get(name, ())]
    return bytes([OPTIONS[name]]) + b"\0\0".join(parts)


def package(name):
    document_xml, styles_xml, numbering_xml, rels_xml = CONSTRUCTS[name]
    entries = [("[Content_Types].xml", b'<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
                b'<Default Extension="xml" ContentType="application/xml"/></Types>', zipfile.ZIP_DEFLATED, None),
               ("_rels/.rels", rels([("rId1", "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                                      "officeDocument", "word/document.xml", False)]).encode(), zipfile.ZIP_DEFLATED,
                None),
               ("word/document.xml", encode(document_xml), zipfile.ZIP_DEFLATED, None)]
    for part, text in (("word/styles.xml", styles_xml), ("word/numbering.xml", numbering_xml),
                       ("word/_rels/document.xml.rels", rels_xml)):
        if text:
            entries.append((part, text.encode(), zipfile.ZIP_DEFLATED, None))
    for part, data in PACKAGES[name].items():
        entries.append((part, data, zipfile.ZIP_STORED, None))
    return archive(entries)


# A page as a word processor saves it as HTML: a commented style block with font definitions, an
# at-rule and margins written one declaration a line, and the class and style attributes the
# cleaner renames.
WORD_PAGE = (b'<html>\r\n<head>\r\n<style>\r\n<!--\r\n /* Font Definitions */\r\n @font-face\r\n\t{font-family:Calibri;}\r\n'
             b' /* Style Definitions */\r\n p.MsoNormal, li.MsoNormal\r\n\t{margin-top:0in;\r\n\tmargin-right:0in;\r\n'
             b'\tmargin-bottom:8.0pt;\r\n\tmargin-left:0in;}\r\n@page WordSection1\r\n\t{size:8.5in 11.0in;}\r\n'
             b'-->\r\n</style>\r\n</head>\r\n<body lang=EN-US>\r\n<div class=WordSection1>\r\n'
             b'<p class=MsoNormal style=\'margin-left:.5in\'><span style="font-size:12.0pt">Text  with   spaces</span></p>\r\n'
             b'<p class=MsoNormal style="x:1"><span style="y:2">&nbsp;</span></p>\r\n'
             b'<table class=MsoNormalTable border=1 width=300 style="width:3.0in;border-collapse:collapse">\r\n'
             b' <tr style=\'height:10pt\'>\r\n  <td width=150 valign=top style=\'width:1.5in;height:10pt\'>\r\n'
             b'  <p class=MsoNormal style=\'page-break-after:avoid\'>Cell</p></td></tr></table>\r\n'
             b'<p style="font-size:12.0pt">same style</p>\r\n</div>\r\n</body>\r\n</html>\r\n')


def cleaner_seeds(cli):
    """The converter's pages of the packages, untidied: what the cleaner gets to work on."""
    pages = {}
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "in")
        output = os.path.join(work, "out")
        os.makedirs(source)
        for name in CONSTRUCTS:
            with open(os.path.join(source, name + ".docx"), "wb") as f:
                f.write(package(name) if name in PACKAGES else package_without_media(name))
        subprocess.run([cli, "--no-optimize", "-q", "-o", output, source], check=True)
        for name in CONSTRUCTS:
            with open(os.path.join(output, name + ".htm"), "rb") as f:
                pages["converted-" + name + ".htm"] = f.read()
    return pages


def package_without_media(name):
    PACKAGES[name] = {}
    try:
        return package(name)
    finally:
        del PACKAGES[name]


def write_all(folder, seeds):
    os.makedirs(folder, exist_ok=True)
    for name, data in seeds.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--cli", help="a built quillet-cli: also write the cleaner seeds")
    args = parser.parse_args()

    write_all(OUT, {
        "empty.zip": b"",
        "end-only.zip": struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0),
        "docx.zip": docx(),
        "zip64.zip": zip64(),
        "unix-modes.zip": unix_modes(),
        "data-descriptor.zip": data_descriptor(),
        "commented.zip": archive([("c.txt", b"c", zipfile.ZIP_STORED, None)])[:-2] + b"\x07\x00PK\x05\x06!!",
    })
    write_all(OUT, {"docx-" + name + ".zip": package(name) for name in PACKAGES})
    write_all(os.path.join(CORPUS, "conversion"), {name + ".bin": conversion_seed(name) for name in CONSTRUCTS})
    write_all(os.path.join(CORPUS, "cleaner"), {"word-page.htm": WORD_PAGE})
    if args.cli:
        write_all(os.path.join(CORPUS, "cleaner"), cleaner_seeds(args.cli))


if __name__ == "__main__":
    main()
