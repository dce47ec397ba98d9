#!/usr/bin/env python3
"""Writes the small sample documents of this folder: tables.docx, lists.docx, picture.docx and
links.docx. Each is a complete WordprocessingML package with the markup a word processor writes
(paragraph and run properties, page size and margins, table grids, numbering definitions, an inline
drawing, hyperlinks and bookmarks), so the converter has something realistic to work on.

The output is deterministic: fixed entry times and attributes, a fixed entry order and a fixed
compression level, so running the script again gives the same bytes (with the same zlib).

Usage: make-samples.py [output-folder]      (default: the folder of this script)
Standard library only.
"""

import os
import struct
import sys
import xml.etree.ElementTree as ElementTree
import zipfile
import zlib

XML_DECL = '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n'

NS_W = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
NS_R = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
NS_WP = "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing"
NS_A = "http://schemas.openxmlformats.org/drawingml/2006/main"
NS_PIC = "http://schemas.openxmlformats.org/drawingml/2006/picture"
NS_MC = "http://schemas.openxmlformats.org/markup-compatibility/2006"
NS_W14 = "http://schemas.microsoft.com/office/word/2010/wordml"
NS_PKG_RELS = "http://schemas.openxmlformats.org/package/2006/relationships"
NS_CT = "http://schemas.openxmlformats.org/package/2006/content-types"

REL_BASE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
REL_OFFICE_DOCUMENT = REL_BASE + "officeDocument"
REL_CORE = "http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties"
REL_APP = REL_BASE + "extended-properties"
REL_STYLES = REL_BASE + "styles"
REL_NUMBERING = REL_BASE + "numbering"
REL_SETTINGS = REL_BASE + "settings"
REL_IMAGE = REL_BASE + "image"
REL_HYPERLINK = REL_BASE + "hyperlink"

CT_MAIN = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
CT_STYLES = "application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"
CT_NUMBERING = "application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml"
CT_SETTINGS = "application/vnd.openxmlformats-officedocument.wordprocessingml.settings+xml"
CT_CORE = "application/vnd.openxmlformats-package.core-properties+xml"
CT_APP = "application/vnd.openxmlformats-officedocument.extended-properties+xml"

FIXED_TIME = (1980, 1, 1, 0, 0, 0)
FIXED_STAMP = "2024-01-15T09:30:00Z"


# ---------------------------------------------------------------------------------------------
# Small helpers for the markup


class Ids:
    """Revision-save and paragraph ids as a word processor writes them, counted so they repeat."""

    def __init__(self):
        self.count = 0

    def para_attrs(self):
        self.count += 1
        return (' w14:paraId="{:08X}" w14:textId="{:08X}" w:rsidR="00A1{:04X}" w:rsidRDefault="00A1{:04X}"'
                .format(0x1A2B0000 + self.count, 0x77DD0000 + self.count, self.count, self.count))


def esc(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def run(text, rpr=""):
    space = ' xml:space="preserve"' if text != text.strip() else ""
    props = "<w:rPr>{}</w:rPr>".format(rpr) if rpr else ""
    return "<w:r>{}<w:t{}>{}</w:t></w:r>".format(props, space, esc(text))


def para(ids, content, ppr=""):
    props = "<w:pPr>{}</w:pPr>".format(ppr) if ppr else ""
    return "<w:p{}>{}{}</w:p>".format(ids.para_attrs(), props, content)


def heading(ids, text, level=1):
    return para(ids, run(text), '<w:pStyle w:val="Heading{}"/>'.format(level))


def section_properties():
    return ('<w:sectPr w:rsidR="00A10001">'
            '<w:pgSz w:w="12240" w:h="15840"/>'
            '<w:pgMar w:top="1440" w:right="1440" w:bottom="1440" w:left="1440" w:header="720"'
            ' w:footer="720" w:gutter="0"/>'
            '<w:cols w:space="720"/>'
            '<w:docGrid w:linePitch="360"/>'
            '</w:sectPr>')


def document(body):
    return (XML_DECL +
            '<w:document xmlns:mc="{mc}" xmlns:r="{r}" xmlns:wp="{wp}" xmlns:w="{w}" xmlns:w14="{w14}"'
            ' mc:Ignorable="w14">'
            '<w:body>{body}{sect}</w:body></w:document>').format(
                mc=NS_MC, r=NS_R, wp=NS_WP, w=NS_W, w14=NS_W14, body=body, sect=section_properties())


def relationships(rels):
    items = []
    for rid, rtype, target, external in rels:
        mode = ' TargetMode="External"' if external else ""
        items.append('<Relationship Id="{}" Type="{}" Target="{}"{}/>'.format(rid, rtype, esc(target), mode))
    return XML_DECL + '<Relationships xmlns="{}">{}</Relationships>'.format(NS_PKG_RELS, "".join(items))


def content_types(overrides, defaults):
    parts = ['<Default Extension="{}" ContentType="{}"/>'.format(ext, ct) for ext, ct in defaults]
    parts += ['<Override PartName="{}" ContentType="{}"/>'.format(name, ct) for name, ct in overrides]
    return XML_DECL + '<Types xmlns="{}">{}</Types>'.format(NS_CT, "".join(parts))


def styles():
    return (XML_DECL +
            '<w:styles xmlns:mc="{mc}" xmlns:r="{r}" xmlns:w="{w}" xmlns:w14="{w14}" mc:Ignorable="w14">'
            '<w:docDefaults>'
            '<w:rPrDefault><w:rPr><w:rFonts w:ascii="Calibri" w:eastAsia="Calibri" w:hAnsi="Calibri"'
            ' w:cs="Times New Roman"/><w:sz w:val="22"/><w:szCs w:val="22"/><w:lang w:val="en-US"'
            ' w:eastAsia="en-US" w:bidi="ar-SA"/></w:rPr></w:rPrDefault>'
            '<w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/></w:pPr>'
            '</w:pPrDefault>'
            '</w:docDefaults>'
            '<w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/><w:qFormat/>'
            '</w:style>'
            '<w:style w:type="paragraph" w:styleId="Heading1"><w:name w:val="heading 1"/>'
            '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:link w:val="Heading1Char"/>'
            '<w:uiPriority w:val="9"/><w:qFormat/>'
            '<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="240" w:after="0"/><w:outlineLvl w:val="0"/>'
            '</w:pPr>'
            '<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/><w:color w:val="2F5496"/>'
            '<w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>'
            '<w:style w:type="paragraph" w:styleId="Heading2"><w:name w:val="heading 2"/>'
            '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="9"/><w:unhideWhenUsed/>'
            '<w:qFormat/>'
            '<w:pPr><w:keepNext/><w:keepLines/><w:spacing w:before="40" w:after="0"/><w:outlineLvl w:val="1"/>'
            '</w:pPr>'
            '<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:color w:val="2F5496"/><w:sz w:val="26"/>'
            '<w:szCs w:val="26"/></w:rPr></w:style>'
            '<w:style w:type="paragraph" w:styleId="Caption"><w:name w:val="caption"/>'
            '<w:basedOn w:val="Normal"/><w:next w:val="Normal"/><w:uiPriority w:val="35"/><w:qFormat/>'
            '<w:pPr><w:spacing w:after="200" w:line="240" w:lineRule="auto"/><w:jc w:val="center"/></w:pPr>'
            '<w:rPr><w:i/><w:iCs/><w:color w:val="44546A"/><w:sz w:val="18"/><w:szCs w:val="18"/></w:rPr>'
            '</w:style>'
            '<w:style w:type="paragraph" w:styleId="ListParagraph"><w:name w:val="List Paragraph"/>'
            '<w:basedOn w:val="Normal"/><w:uiPriority w:val="34"/><w:qFormat/>'
            '<w:pPr><w:ind w:left="720"/><w:contextualSpacing/></w:pPr></w:style>'
            '<w:style w:type="character" w:default="1" w:styleId="DefaultParagraphFont">'
            '<w:name w:val="Default Paragraph Font"/><w:uiPriority w:val="1"/><w:semiHidden/>'
            '<w:unhideWhenUsed/></w:style>'
            '<w:style w:type="character" w:customStyle="1" w:styleId="Heading1Char">'
            '<w:name w:val="Heading 1 Char"/><w:basedOn w:val="DefaultParagraphFont"/>'
            '<w:link w:val="Heading1"/><w:uiPriority w:val="9"/>'
            '<w:rPr><w:rFonts w:ascii="Cambria" w:hAnsi="Cambria"/><w:b/><w:bCs/><w:color w:val="2F5496"/>'
            '<w:sz w:val="32"/><w:szCs w:val="32"/></w:rPr></w:style>'
            '<w:style w:type="character" w:styleId="Hyperlink"><w:name w:val="Hyperlink"/>'
            '<w:basedOn w:val="DefaultParagraphFont"/><w:uiPriority w:val="99"/><w:unhideWhenUsed/>'
            '<w:rPr><w:color w:val="0563C1"/><w:u w:val="single"/></w:rPr></w:style>'
            '<w:style w:type="table" w:default="1" w:styleId="TableNormal"><w:name w:val="Normal Table"/>'
            '<w:uiPriority w:val="99"/><w:semiHidden/><w:unhideWhenUsed/>'
            '<w:tblPr><w:tblInd w:w="0" w:type="dxa"/><w:tblCellMar><w:top w:w="0" w:type="dxa"/>'
            '<w:left w:w="108" w:type="dxa"/><w:bottom w:w="0" w:type="dxa"/><w:right w:w="108" w:type="dxa"/>'
            '</w:tblCellMar></w:tblPr></w:style>'
            '<w:style w:type="table" w:styleId="TableGrid"><w:name w:val="Table Grid"/>'
            '<w:basedOn w:val="TableNormal"/><w:uiPriority w:val="39"/>'
            '<w:pPr><w:spacing w:after="0" w:line="240" w:lineRule="auto"/></w:pPr>'
            '<w:tblPr><w:tblBorders>'
            '<w:top w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '<w:left w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '<w:bottom w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '<w:right w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '<w:insideV w:val="single" w:sz="4" w:space="0" w:color="auto"/>'
            '</w:tblBorders></w:tblPr></w:style>'
            '</w:styles>').format(mc=NS_MC, r=NS_R, w=NS_W, w14=NS_W14)


def settings():
    return (XML_DECL +
            '<w:settings xmlns:w="{w}"><w:zoom w:percent="100"/><w:defaultTabStop w:val="720"/>'
            '<w:characterSpacingControl w:val="doNotCompress"/><w:compat><w:compatSetting'
            ' w:name="compatibilityMode" w:uri="http://schemas.microsoft.com/office/word" w:val="15"/>'
            '</w:compat></w:settings>').format(w=NS_W)


def core_properties(title):
    return (XML_DECL +
            '<cp:coreProperties'
            ' xmlns:cp="http://schemas.openxmlformats.org/package/2006/metadata/core-properties"'
            ' xmlns:dc="http://purl.org/dc/elements/1.1/" xmlns:dcterms="http://purl.org/dc/terms/"'
            ' xmlns:dcmitype="http://purl.org/dc/dcmitype/"'
            ' xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">'
            '<dc:title>{}</dc:title><dc:creator>Quillet samples</dc:creator>'
            '<cp:lastModifiedBy>Quillet samples</cp:lastModifiedBy><cp:revision>1</cp:revision>'
            '<dcterms:created xsi:type="dcterms:W3CDTF">{}</dcterms:created>'
            '<dcterms:modified xsi:type="dcterms:W3CDTF">{}</dcterms:modified>'
            '</cp:coreProperties>').format(esc(title), FIXED_STAMP, FIXED_STAMP)


def app_properties():
    return (XML_DECL +
            '<Properties xmlns="http://schemas.openxmlformats.org/officeDocument/2006/extended-properties"'
            ' xmlns:vt="http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes">'
            '<Template>Normal.dotm</Template><TotalTime>0</TotalTime><Pages>1</Pages>'
            '<Application>make-samples.py</Application><DocSecurity>0</DocSecurity>'
            '<ScaleCrop>false</ScaleCrop><LinksUpToDate>false</LinksUpToDate>'
            '<SharedDoc>false</SharedDoc><HyperlinksChanged>false</HyperlinksChanged>'
            '<AppVersion>16.0000</AppVersion></Properties>')


# ---------------------------------------------------------------------------------------------
# A tiny PNG picture


def png_chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)


def make_png(width, height):
    """An RGB picture: four coloured quarters with a diagonal stripe, deflated at a fixed level."""
    rows = []
    for y in range(height):
        row = bytearray([0])  # filter type None
        for x in range(width):
            if abs(x * height - y * width) < width * 2:
                pixel = (255, 255, 255)
            elif x < width // 2:
                pixel = (47, 84, 150) if y < height // 2 else (237, 125, 49)
            else:
                pixel = (112, 173, 71) if y < height // 2 else (255, 192, 0)
            row += bytes(pixel)
        rows.append(bytes(row))
    header = struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) +
            png_chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) + png_chunk(b"IEND", b""))


# ---------------------------------------------------------------------------------------------
# The four documents


def cell(ids, width, text, tcpr="", rpr="", ppr=""):
    return ('<w:tc><w:tcPr><w:tcW w:w="{}" w:type="dxa"/>{}</w:tcPr>{}</w:tc>'
            .format(width, tcpr, para(ids, run(text, rpr) if text else "", ppr)))


def row(ids, cells, trpr=""):
    props = "<w:trPr>{}</w:trPr>".format(trpr) if trpr else ""
    return '<w:tr w:rsidR="00A10001" w:rsidTr="00A10001">{}{}</w:tr>'.format(props, "".join(cells))


def tables_document():
    ids = Ids()
    head_shading = '<w:shd w:val="clear" w:color="auto" w:fill="D9E2F3"/><w:vAlign w:val="center"/>'
    bold = "<w:b/><w:bCs/>"
    center = '<w:jc w:val="center"/>'
    widths = (2160, 2400, 2400, 2400)
    table = (
        '<w:tbl><w:tblPr><w:tblStyle w:val="TableGrid"/><w:tblW w:w="9360" w:type="dxa"/>'
        '<w:jc w:val="center"/>'
        '<w:tblBorders>'
        '<w:top w:val="double" w:sz="4" w:space="0" w:color="1F3864"/>'
        '<w:left w:val="single" w:sz="8" w:space="0" w:color="1F3864"/>'
        '<w:bottom w:val="double" w:sz="4" w:space="0" w:color="1F3864"/>'
        '<w:right w:val="single" w:sz="8" w:space="0" w:color="1F3864"/>'
        '<w:insideH w:val="single" w:sz="4" w:space="0" w:color="8EAADB"/>'
        '<w:insideV w:val="dotted" w:sz="4" w:space="0" w:color="8EAADB"/>'
        '</w:tblBorders>'
        '<w:tblLayout w:type="fixed"/>'
        '<w:tblLook w:val="04A0" w:firstRow="1" w:lastRow="0" w:firstColumn="1" w:lastColumn="0"'
        ' w:noHBand="0" w:noVBand="1"/></w:tblPr>'
        '<w:tblGrid>' + "".join('<w:gridCol w:w="{}"/>'.format(w) for w in widths) + '</w:tblGrid>' +
        row(ids, [cell(ids, widths[0], "Region", head_shading, bold),
                  cell(ids, widths[1], "First half", head_shading, bold, center),
                  cell(ids, widths[2], "Second half", head_shading, bold, center),
                  cell(ids, widths[3], "Total", head_shading, bold, center)],
            '<w:tblHeader/><w:trHeight w:val="454"/>') +
        row(ids, [cell(ids, widths[0], "North", '<w:vMerge w:val="restart"/><w:vAlign w:val="center"/>'),
                  cell(ids, widths[1], "1\u00a0204", "", "", '<w:jc w:val="right"/>'),
                  cell(ids, widths[2], "1\u00a0388", "", "", '<w:jc w:val="right"/>'),
                  cell(ids, widths[3], "2\u00a0592", "", bold, '<w:jc w:val="right"/>')]) +
        row(ids, [cell(ids, widths[0], "", "<w:vMerge/>"),
                  cell(ids, widths[1] + widths[2], "Revised figures \u2013 see the note below",
                       '<w:gridSpan w:val="2"/><w:shd w:val="clear" w:color="auto" w:fill="FFF2CC"/>', "<w:i/>",
                       center),
                  cell(ids, widths[3], "\u2014", "", "", center)]) +
        row(ids, [cell(ids, widths[0], "South",
                       '<w:tcBorders><w:bottom w:val="single" w:sz="12" w:space="0" w:color="C00000"/></w:tcBorders>'),
                  cell(ids, widths[1], "980", "", "", '<w:jc w:val="right"/>'),
                  cell(ids, widths[2], "1\u00a0015", "", "", '<w:jc w:val="right"/>'),
                  cell(ids, widths[3], "1\u00a0995", "", bold, '<w:jc w:val="right"/>')],
            '<w:trHeight w:val="567" w:hRule="exact"/>') +
        row(ids, [cell(ids, sum(widths), "All regions: 4\u00a0587",
                       '<w:gridSpan w:val="4"/><w:shd w:val="clear" w:color="auto" w:fill="E2EFDA"/>', bold,
                       '<w:jc w:val="right"/>')]) +
        '</w:tbl>')
    body = (heading(ids, "Quarterly figures") +
            para(ids, run("The table below has a header row, a cell merged over two rows, a cell spanning two "
                          "columns, fixed column widths and borders of several kinds.")) +
            table +
            para(ids, run("Note: ", "<w:b/>") + run("figures are in units; the merged cell spans two rows.")))
    return document(body)


def numbering():
    def level(ilvl, fmt, text, left, font=None, start=True):
        rpr = ('<w:rPr><w:rFonts w:ascii="{0}" w:hAnsi="{0}" w:hint="default"/></w:rPr>'.format(font)
               if font else "")
        return ('<w:lvl w:ilvl="{}">{}<w:numFmt w:val="{}"/><w:lvlText w:val="{}"/><w:lvlJc w:val="left"/>'
                '<w:pPr><w:ind w:left="{}" w:hanging="360"/></w:pPr>{}</w:lvl>'
                .format(ilvl, '<w:start w:val="1"/>' if start else "", fmt, esc(text), left, rpr))

    decimal = ('<w:abstractNum w:abstractNumId="0" w15:restartNumberingAfterBreak="0">'
               '<w:nsid w:val="1C2D3E4F"/><w:multiLevelType w:val="hybridMultilevel"/>'
               '<w:tmpl w:val="0409000F"/>' +
               level(0, "decimal", "%1.", 720) + level(1, "lowerLetter", "%2.", 1440) +
               level(2, "lowerRoman", "%3.", 2160) + '</w:abstractNum>')
    # The first-level bullet is the private-use character the Symbol font shows as a dot.
    bullet = ('<w:abstractNum w:abstractNumId="1" w15:restartNumberingAfterBreak="0">'
              '<w:nsid w:val="5A6B7C8D"/><w:multiLevelType w:val="hybridMultilevel"/>'
              '<w:tmpl w:val="04090001"/>' +
              level(0, "bullet", "\uf0b7", 720, "Symbol") + level(1, "bullet", "o", 1440, "Courier New") +
              level(2, "bullet", "\uf0a7", 2160, "Wingdings") + '</w:abstractNum>')
    return (XML_DECL +
            '<w:numbering xmlns:mc="{mc}" xmlns:w="{w}" xmlns:w15="{w15}" mc:Ignorable="w15">'
            .format(mc=NS_MC, w=NS_W, w15="http://schemas.microsoft.com/office/word/2012/wordml") +
            decimal + bullet +
            '<w:num w:numId="1"><w:abstractNumId w:val="0"/></w:num>'
            '<w:num w:numId="2"><w:abstractNumId w:val="1"/></w:num>'
            '</w:numbering>')


def lists_document():
    ids = Ids()

    def item(text, num_id, ilvl, rpr=""):
        return para(ids, run(text, rpr),
                    '<w:pStyle w:val="ListParagraph"/><w:numPr><w:ilvl w:val="{}"/><w:numId w:val="{}"/>'
                    '</w:numPr>'.format(ilvl, num_id))

    body = (heading(ids, "Packing list") +
            para(ids, run("A numbered list with a second level:")) +
            item("Documents", 1, 0) +
            item("Passport", 1, 1) +
            item("Tickets and the booking confirmation", 1, 1) +
            item("Clothes", 1, 0) +
            item("Rain jacket", 1, 1, "<w:i/>") +
            item("Caf\u00e9 voucher", 1, 0) +
            para(ids, run("A bulleted list with a second level:")) +
            item("Fruit", 2, 0) +
            item("Apples", 2, 1) +
            item("Pears", 2, 1) +
            item("Vegetables", 2, 0, "<w:b/>") +
            para(ids, run("Text after the lists.")))
    return document(body)


def picture_document(cx, cy):
    ids = Ids()
    drawing = (
        '<w:r><w:rPr><w:noProof/></w:rPr><w:drawing>'
        '<wp:inline distT="0" distB="0" distL="0" distR="0">'
        '<wp:extent cx="{cx}" cy="{cy}"/><wp:effectExtent l="0" t="0" r="0" b="0"/>'
        '<wp:docPr id="1" name="Picture 1" descr="Four coloured quarters with a white stripe"/>'
        '<wp:cNvGraphicFramePr><a:graphicFrameLocks xmlns:a="{a}" noChangeAspect="1"/></wp:cNvGraphicFramePr>'
        '<a:graphic xmlns:a="{a}"><a:graphicData uri="{pic}">'
        '<pic:pic xmlns:pic="{pic}"><pic:nvPicPr><pic:cNvPr id="1" name="image1.png"/><pic:cNvPicPr/>'
        '</pic:nvPicPr><pic:blipFill><a:blip r:embed="rId4"/><a:stretch><a:fillRect/></a:stretch>'
        '</pic:blipFill><pic:spPr><a:xfrm><a:off x="0" y="0"/><a:ext cx="{cx}" cy="{cy}"/></a:xfrm>'
        '<a:prstGeom prst="rect"><a:avLst/></a:prstGeom></pic:spPr></pic:pic>'
        '</a:graphicData></a:graphic></wp:inline></w:drawing></w:r>').format(cx=cx, cy=cy, a=NS_A, pic=NS_PIC)
    body = (heading(ids, "A picture") +
            para(ids, run("The picture below is stored in the package as word/media/image1.png.")) +
            para(ids, drawing, '<w:jc w:val="center"/>') +
            para(ids, run("Figure 1: ") + run("a small generated picture", "<w:i/>"),
                 '<w:pStyle w:val="Caption"/>') +
            para(ids, run("Text after the picture.")))
    return document(body)


def links_document():
    ids = Ids()
    external = ('<w:hyperlink r:id="rId4" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>'
                '<w:t>the example site</w:t></w:r></w:hyperlink>')
    internal = ('<w:hyperlink w:anchor="_Details" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/>'
                '</w:rPr><w:t>the details section</w:t></w:r></w:hyperlink>')
    mail = ('<w:hyperlink r:id="rId5" w:history="1"><w:r><w:rPr><w:rStyle w:val="Hyperlink"/></w:rPr>'
            '<w:t>write to us</w:t></w:r></w:hyperlink>')
    body = (heading(ids, "Links and bookmarks") +
            para(ids, run("Visit ") + external + run(", jump to ") + internal + run(", or ") + mail + run(".")) +
            para(ids, run("Some text between the link and its target, so that the jump goes somewhere.")) +
            para(ids, '<w:bookmarkStart w:id="0" w:name="_Details"/>' + run("Details") +
                 '<w:bookmarkEnd w:id="0"/>', '<w:pStyle w:val="Heading2"/>') +
            para(ids, run("This paragraph is the target of the internal link. The heading above carries the "
                          "bookmark \u201c_Details\u201d.")))
    return document(body)


# ---------------------------------------------------------------------------------------------
# Packages


def package(title, body_xml, extra_rels=(), media=(), with_numbering=False):
    """The parts of one package, in the order a word processor writes them."""
    overrides = [("/word/document.xml", CT_MAIN), ("/word/styles.xml", CT_STYLES),
                 ("/word/settings.xml", CT_SETTINGS), ("/docProps/core.xml", CT_CORE),
                 ("/docProps/app.xml", CT_APP)]
    if with_numbering:
        overrides.insert(1, ("/word/numbering.xml", CT_NUMBERING))
    defaults = [("png", "image/png")] if media else []
    defaults += [("rels", "application/vnd.openxmlformats-package.relationships+xml"),
                 ("xml", "application/xml")]
    doc_rels = [("rId1", REL_STYLES, "styles.xml", False), ("rId2", REL_SETTINGS, "settings.xml", False)]
    if with_numbering:
        doc_rels.append(("rId3", REL_NUMBERING, "numbering.xml", False))
    doc_rels += list(extra_rels)

    parts = [("[Content_Types].xml", content_types(overrides, defaults)),
             ("_rels/.rels", relationships([("rId3", REL_APP, "docProps/app.xml", False),
                                            ("rId2", REL_CORE, "docProps/core.xml", False),
                                            ("rId1", REL_OFFICE_DOCUMENT, "word/document.xml", False)])),
             ("word/document.xml", body_xml),
             ("word/_rels/document.xml.rels", relationships(doc_rels))]
    parts += list(media)
    parts += [("word/styles.xml", styles()), ("word/settings.xml", settings())]
    if with_numbering:
        parts.append(("word/numbering.xml", numbering()))
    parts += [("docProps/core.xml", core_properties(title)), ("docProps/app.xml", app_properties())]
    return parts


def check(name, parts):
    """Every XML part is well-formed and every relationship id the document uses is defined."""
    texts = {}
    for part_name, data in parts:
        if part_name.endswith(".xml") or part_name.endswith(".rels"):
            texts[part_name] = data
            ElementTree.fromstring(data.encode("utf-8"))
    rels = ElementTree.fromstring(texts["word/_rels/document.xml.rels"].encode("utf-8"))
    defined = {rel.get("Id") for rel in rels}
    document_root = ElementTree.fromstring(texts["word/document.xml"].encode("utf-8"))
    for element in document_root.iter():
        for attribute in ("{%s}id" % NS_R, "{%s}embed" % NS_R):
            rid = element.get(attribute)
            if rid is not None and rid not in defined:
                raise SystemExit("{}: relationship {} is not defined".format(name, rid))
    names = {part_name for part_name, _ in parts}
    for rel in rels:
        if rel.get("TargetMode") != "External" and "word/" + rel.get("Target") not in names:
            raise SystemExit("{}: relationship target {} is missing".format(name, rel.get("Target")))


def write_package(path, parts):
    with zipfile.ZipFile(path, "w") as archive:
        for part_name, data in parts:
            info = zipfile.ZipInfo(part_name, date_time=FIXED_TIME)
            info.compress_type = zipfile.ZIP_DEFLATED
            info.create_system = 0
            info.external_attr = 0
            payload = data if isinstance(data, bytes) else data.encode("utf-8")
            archive.writestr(info, payload, compresslevel=6)


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    os.makedirs(out_dir, exist_ok=True)

    width, height = 64, 48
    emu_per_pixel = 9525  # at 96 pixels per inch
    png = make_png(width, height)

    samples = {
        "tables.docx": package("Quarterly figures", tables_document()),
        "lists.docx": package("Packing list", lists_document(), with_numbering=True),
        "picture.docx": package("A picture", picture_document(width * emu_per_pixel, height * emu_per_pixel),
                                extra_rels=[("rId4", REL_IMAGE, "media/image1.png", False)],
                                media=[("word/media/image1.png", png)]),
        "links.docx": package("Links and bookmarks", links_document(),
                              extra_rels=[("rId4", REL_HYPERLINK, "https://example.com/", True),
                                          ("rId5", REL_HYPERLINK, "mailto:info@example.com", True)]),
    }
    for name, parts in samples.items():
        check(name, parts)
        write_package(os.path.join(out_dir, name), parts)
        print(os.path.join(out_dir, name))


if __name__ == "__main__":
    main()
