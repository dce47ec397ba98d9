#pragma once
// Generators of hostile documents, at any size: the parts of a package (main part, styles,
// numbering, relationships) as a word processor or a malicious writer could leave them. Shared by
// the pathological tests, which convert them at a size that runs in seconds, and the benchmarks,
// which show how the cost grows with the size.

#include "engine/Passes.h"
#include "engine/Pipeline.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

namespace quillet::test {

// The texts of one package's parts, as they are read from the package.
struct PackageTexts {
    std::string document;
    std::string styles;
    std::string numbering;
    std::string relationships;
    // The notes parts as loaded and their relationships; empty for a document without notes.
    std::string footnotes = {};
    std::string footnotesRelationships = {};
    std::string endnotes = {};
    std::string endnotesRelationships = {};
};

inline constexpr std::string_view kDocumentHead =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
    "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><w:body>";
inline constexpr std::string_view kDocumentTail =
    "<w:sectPr><w:pgSz w:w=\"12240\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" w:right=\"1440\" w:bottom=\"1440\" "
    "w:left=\"1440\"/></w:sectPr></w:body></w:document>";

inline std::string WrapBody(std::string_view body) {
    std::string doc;
    doc.reserve(kDocumentHead.size() + body.size() + kDocumentTail.size());
    doc += kDocumentHead;
    doc += body;
    doc += kDocumentTail;
    return doc;
}

// The word written in paragraph or item i: "w" + i, so a test can find each one in the page.
inline std::string Word(std::size_t i) {
    std::string word = "w";
    word += std::to_string(i);
    return word;
}

// A numbering part with a decimal list (numId 1) and a bulleted one (numId 2).
inline std::string ListNumbering() {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:numbering>"
           "<w:abstractNum w:abstractNumId=\"0\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"decimal\"/></w:lvl>"
           "</w:abstractNum><w:abstractNum w:abstractNumId=\"1\"><w:lvl w:ilvl=\"0\"><w:numFmt w:val=\"bullet\"/>"
           "</w:lvl></w:abstractNum><w:num w:numId=\"1\"><w:abstractNumId w:val=\"0\"/></w:num>"
           "<w:num w:numId=\"2\"><w:abstractNumId w:val=\"1\"/></w:num></w:numbering>";
}

// List items per list in ManyListItems: a multiple of the six-step level cycle and one more item,
// so that each list ends back on its first level.
inline constexpr std::size_t kItemsPerList = 6 * 167 + 1;

// n numbered paragraphs in lists of kItemsPerList items, whose levels climb 0, 1, 2, 3 and fall
// back again; a plain paragraph ends each list, and the next list switches between numbered and
// bulleted.
inline PackageTexts ManyListItems(std::size_t n) {
    std::string body;
    body.reserve(n * 150);
    static constexpr int kLevels[] = {0, 1, 2, 3, 2, 1};
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t list = i / kItemsPerList;
        if (i > 0 && i % kItemsPerList == 0)
            body += "<w:p><w:r><w:t>between</w:t></w:r></w:p>";
        body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"";
        body += std::to_string(kLevels[(i % kItemsPerList) % 6]);
        body += "\"/><w:numId w:val=\"";
        body += list % 2 == 0 ? "1" : "2";
        body += "\"/></w:numPr></w:pPr><w:r><w:t>";
        body += Word(i);
        body += "</w:t></w:r></w:p>\r\n";
    }
    return {WrapBody(body), {}, ListNumbering(), {}};
}

// Tables nested depth deep: each cell holds a paragraph and the next table.
inline PackageTexts NestedTables(std::size_t depth) {
    std::string body;
    for (std::size_t d = 0; d < depth; ++d) {
        body += "<w:tbl><w:tblPr><w:tblW w:w=\"5000\" w:type=\"pct\"/><w:tblBorders><w:insideH w:val=\"single\" "
                "w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"9000\"/></w:tblGrid>"
                "<w:tr w:rsidR=\"1\"><w:trPr><w:trHeight w:val=\"300\"/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"9000\" "
                "w:type=\"dxa\"/><w:vMerge w:val=\"restart\"/></w:tcPr><w:p><w:r><w:t>";
        body += Word(d);
        body += "</w:t></w:r></w:p>";
    }
    for (std::size_t d = depth; d-- > 0;) {
        body += "<w:p><w:r><w:t>";
        body += "after" + std::to_string(d);
        body += "</w:t></w:r></w:p></w:tc></w:tr><w:tr><w:tc><w:tcPr><w:vMerge/></w:tcPr><w:p/></w:tc></w:tr>"
                "</w:tbl>";
    }
    return {WrapBody(body), {}, {}, {}};
}

// One paragraph of n runs that cycle through bold, italic, underline, superscript, a font and size,
// a colour, a highlight and no properties at all.
inline PackageTexts ManyRuns(std::size_t n) {
    static constexpr std::string_view kProperties[] = {
        "<w:rPr><w:b/></w:rPr>",
        "<w:rPr><w:i/><w:u w:val=\"single\"/></w:rPr>",
        "<w:rPr><w:vertAlign w:val=\"superscript\"/></w:rPr>",
        "<w:rPr><w:rFonts w:ascii=\"Arial\"/><w:sz w:val=\"24\"/></w:rPr>",
        "<w:rPr><w:color w:val=\"FF0000\"/></w:rPr>",
        "<w:rPr><w:highlight w:val=\"yellow\"/></w:rPr>",
        "",
    };
    std::string body = "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr>";
    body.reserve(n * 60);
    for (std::size_t i = 0; i < n; ++i) {
        body += "<w:r>";
        body += kProperties[i % std::size(kProperties)];
        body += "<w:t>";
        body += Word(i);
        body += " </w:t></w:r>";
    }
    body += "</w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// A main part of about `bytes` bytes of everyday content: paragraphs with properties and runs,
// list items, a table, a hyperlink, a bookmark and a field in each block.
inline PackageTexts LargeMainPart(std::size_t bytes) {
    std::string body;
    body.reserve(bytes + 4096);
    for (std::size_t i = 0; body.size() < bytes; ++i) {
        const std::string w = Word(i);
        body += "<w:p w:rsidR=\"00A1B2C3\"><w:pPr><w:pStyle w:val=\"Heading1\"/><w:spacing w:after=\"120\"/></w:pPr>"
                "<w:bookmarkStart w:id=\"" +
                std::to_string(i) + "\" w:name=\"b" + std::to_string(i) +
                "\"/><w:r><w:rPr><w:b/><w:sz w:val=\"28\"/></w:rPr><w:t xml:space=\"preserve\">" + w +
                " head </w:t></w:r><w:bookmarkEnd w:id=\"" + std::to_string(i) +
                "\"/><w:proofErr w:type=\"spellStart\"/><w:hyperlink r:id=\"rId1\"><w:r><w:t>link</w:t></w:r>"
                "</w:hyperlink></w:p>\r\n"
                "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"0\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr><w:r><w:t>item " +
                w +
                "</w:t></w:r></w:p>\r\n"
                "<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tr><w:tc><w:tcPr><w:shd "
                "w:fill=\"auto\"/></w:tcPr><w:p><w:r><w:fldChar w:fldCharType=\"begin\"/></w:r><w:r><w:instrText> "
                "PAGE </w:instrText></w:r><w:r><w:fldChar w:fldCharType=\"separate\"/></w:r><w:r><w:t>cell " +
                w + "</w:t></w:r><w:r><w:fldChar w:fldCharType=\"end\"/></w:r></w:p></w:tc></w:tr></w:tbl>\r\n";
    }
    return {WrapBody(body),
            {},
            ListNumbering(),
            "<Relationships><Relationship Id=\"rId1\" Type=\"hyperlink\" Target=\"http://example.com/\"/>"
            "</Relationships>"};
}

// n elements of the given start tag that are never closed, each followed by a run with its word.
// For a paragraph start tag the runs are what would have been the paragraph's content.
inline PackageTexts UnclosedElements(std::string_view startTag, std::size_t n) {
    std::string body;
    body.reserve(n * (startTag.size() + 40));
    for (std::size_t i = 0; i < n; ++i) {
        body += startTag;
        body += "<w:r><w:t>";
        body += Word(i);
        body += "</w:t></w:r>";
    }
    return {WrapBody(body), {}, {}, {}};
}

// The start tags UnclosedElements is used with: paragraphs and the property, change, link, picture
// and field elements whose end the passes look for.
inline constexpr std::string_view kUnclosedStartTags[] = {
    "<w:p>",
    "<w:p w:rsidR=\"1\">",
    "<w:pPr>",
    "<w:rPr>",
    "<w:r><w:rPr>",
    "<w:tbl><w:tblPr>",
    "<w:tc><w:tcPr>",
    "<w:tr><w:trPr>",
    "<w:pPrChange>",
    "<w:rPrChange w:id=\"1\">",
    "<w:del w:id=\"1\">",
    "<w:moveFrom>",
    "<w:delText>",
    "<w:ins>",
    "<w:hyperlink r:id=\"rId1\">",
    "<w:drawing>",
    "<w:instrText>",
    "<w:smartTag w:element=\"x\">",
    "<w:tbl>",
    "<w:tc>",
    "<w:sdtPr>",
    "<w:ffData>",
    "<o:OLEObject>",
    "<w:pict>",
    "<w:txbxContent>",
    "<mc:AlternateContent><mc:Choice/><mc:Fallback>",
};

// n paragraphs whose end tags are missing, followed by one that has its end tag.
inline PackageTexts UnclosedParagraphsThenOneEnd(std::size_t n) {
    std::string body;
    body.reserve(n * 40);
    for (std::size_t i = 0; i < n; ++i)
        body += "<w:p><w:pPr><w:jc w:val=\"center\"/></w:pPr><w:r><w:t>" + Word(i) + "</w:t></w:r>";
    body += "<w:p><w:r><w:t>" + Word(n) + "</w:t></w:r></w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// n start tags that never reach their ">", of the elements the passes look for with patterns such
// as "<t [^>]+>" or "<hyperlink[^>]+>", each followed by its word; one ">" ends the text.
inline PackageTexts UnfinishedTags(std::size_t n) {
    static constexpr std::string_view kStarts[] = {
        "<w:t a",         "<w:tr a",        "<w:r a",
        "<w:p a",         "<w:hyperlink a", "<w:bookmarkStart w:name=\"",
        "<w:proofErr a",  "<w:smartTag a",  "<v:shape a",
        "<w:instrText a", "<w:style a",     "<w:drawing a",
        "<w:fldChar a",
    };
    std::string body = "<w:p><w:r><w:t>";
    body.reserve(n * 20);
    for (std::size_t i = 0; i < n; ++i) {
        body += kStarts[i % std::size(kStarts)];
        body += ' ';
        body += Word(i);
        body += ' ';
    }
    body += "></w:t></w:r></w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// Field marks with no counterpart: begin markers with no end marker, end markers with no begin,
// separators alone, and instructions with no field around them.
inline PackageTexts FieldMarksWithoutMarkers(std::size_t n) {
    static constexpr std::string_view kMarks[] = {
        "<w:r><w:fldChar w:fldCharType=\"begin\"/></w:r>",
        "<w:r><w:fldChar w:fldCharType=\"separate\"/></w:r>",
        "<w:r><w:instrText xml:space=\"preserve\"> PAGE </w:instrText></w:r>",
        "<w:r><w:instrText/></w:r>",
        "<w:r><w:fldChar w:fldCharType=\"begin\"></w:r>",
    };
    std::string body;
    body.reserve(n * 90);
    for (std::size_t i = 0; i < n; ++i) {
        body += "<w:p>";
        body += kMarks[i % std::size(kMarks)];
        body += "<w:r><w:t>";
        body += Word(i);
        body += "</w:t></w:r></w:p>";
    }
    return {WrapBody(body), {}, {}, {}};
}

// Markup that looks like the list passes' own: "<li>", "<ol>" and "<ul>" elements in the main part,
// in either case, that nothing closes or that are closed only far away, end tags that never reach
// their ">", and numbered paragraphs between them.
inline PackageTexts ListLikeText(std::size_t n) {
    std::string body;
    body.reserve(n * 120);
    for (std::size_t i = 0; i < n; ++i) {
        switch (i % 6) {
        case 0:
            body += "<li>";
            break;
        case 1:
            body += "<ol><li>";
            break;
        case 2:
            body += "<ul>";
            break;
        case 3:
            body += "<LI><Ol>";
            break;
        case 4:
            body += "</li </ol ";
            break;
        default:
            body += "<w:p><w:pPr><w:numPr><w:ilvl w:val=\"1\"/><w:numId w:val=\"1\"/></w:numPr></w:pPr></w:p>";
        }
        body += "<w:p><w:r><w:t>";
        body += Word(i);
        body += "</w:t></w:r></w:p>";
    }
    body += "</li>";
    return {WrapBody(body), {}, ListNumbering(), {}};
}

// n bookmarks, each around a run of its own.
inline PackageTexts ManyBookmarks(std::size_t n) {
    std::string body = "<w:p>";
    body.reserve(n * 120);
    for (std::size_t i = 0; i < n; ++i) {
        const std::string id = std::to_string(i);
        body += "<w:bookmarkStart w:id=\"" + id + "\" w:name=\"_Toc" + id + "\"/><w:r><w:t>";
        body += Word(i);
        body += "</w:t></w:r><w:bookmarkEnd w:id=\"" + id + "\"/>";
    }
    body += "</w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// n paragraphs, each with its word, a reference to footnote n - i (so the notes are referred to in
// the reverse order of their identifiers) and a reference that reaches no note (a missing note, or
// an identifier that is not a number, in turn); and the n footnotes, each with its mark, a bold run
// and the word 2n - id, so the notes' words follow the body's in the order of the page. Every note
// holds a link through the notes part's rId1, which the main part's relationships also define.
inline PackageTexts ManyFootnotes(std::size_t n) {
    std::string body;
    body.reserve(n * 200);
    for (std::size_t i = 0; i < n; ++i) {
        body += "<w:p><w:r><w:t>";
        body += Word(i);
        body += " </w:t></w:r><w:r><w:rPr><w:rStyle w:val=\"FootnoteReference\"/></w:rPr><w:footnoteReference w:id=\"";
        body += std::to_string(n - i);
        body += "\"/></w:r><w:r><w:footnoteReference w:id=\"";
        body += i % 2 == 0 ? std::to_string(n + 1 + i) : "n" + std::to_string(i);
        body += "\"/></w:r></w:p>";
    }
    std::string notes =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:footnotes>"
        "<w:footnote w:type=\"separator\" w:id=\"-1\"><w:p><w:r><w:separator/></w:r></w:p></w:footnote>";
    notes.reserve(n * 300);
    for (std::size_t id = 1; id <= n; ++id) {
        notes += "<w:footnote w:id=\"";
        notes += std::to_string(id);
        notes += "\"><w:p><w:pPr><w:pStyle w:val=\"FootnoteText\"/></w:pPr><w:r><w:footnoteRef/></w:r>"
                 "<w:r><w:rPr><w:b/></w:rPr><w:t>";
        notes += Word(2 * n - id);
        notes += "</w:t></w:r><w:hyperlink r:id=\"rId1\"><w:r><w:t>link</w:t></w:r></w:hyperlink></w:p></w:footnote>";
    }
    notes += "</w:footnotes>";
    PackageTexts texts{
        WrapBody(body), {}, {}, R"(<Relationships><Relationship Id="rId1" Target="body"/></Relationships>)"};
    texts.footnotes = std::move(notes);
    texts.footnotesRelationships = R"(<Relationships><Relationship Id="rId1" Target="note"/></Relationships>)";
    return texts;
}

// A styles part of n paragraph styles, each based on the one before it, and a document with one
// paragraph in each of the last 1000 styles.
inline PackageTexts ChainedStyles(std::size_t n) {
    std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles>";
    styles.reserve(n * 200);
    for (std::size_t i = 0; i < n; ++i) {
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:name w:val=\"S" +
                  std::to_string(i) + "\"/>";
        if (i > 0)
            styles += "<w:basedOn w:val=\"S" + std::to_string(i - 1) + "\"/>";
        if (i == 0)
            styles += "<w:rPr><w:rFonts w:ascii=\"Georgia\"/><w:sz w:val=\"30\"/></w:rPr>";
        else if (i % 3 == 0)
            styles += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        styles += "</w:style>";
    }
    styles += "</w:styles>";
    std::string body;
    for (std::size_t i = n > 1000 ? n - 1000 : 0; i < n; ++i)
        body += "<w:p><w:pPr><w:pStyle w:val=\"S" + std::to_string(i) + "\"/></w:pPr><w:r><w:t>" + Word(i) +
                "</w:t></w:r></w:p>";
    return {WrapBody(body), styles, {}, {}};
}

// A styles part of n paragraph styles in one loop, each based on the one after it and the last on
// the first, so that every base but one stands after the style based on it; the last style names a
// font and a size, every third style is right-aligned. A document with one paragraph in each of the
// first 1000 styles.
inline PackageTexts LoopedStyles(std::size_t n) {
    std::string styles = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:styles>";
    styles.reserve(n * 200);
    for (std::size_t i = 0; i < n; ++i) {
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) + "\"><w:basedOn w:val=\"S" +
                  std::to_string(i + 1 < n ? i + 1 : 0) + "\"/>";
        if (i + 1 == n)
            styles += "<w:rPr><w:rFonts w:ascii=\"Georgia\"/><w:sz w:val=\"30\"/></w:rPr>";
        if (i % 3 == 0)
            styles += "<w:pPr><w:jc w:val=\"right\"/></w:pPr>";
        styles += "</w:style>";
    }
    styles += "</w:styles>";
    std::string body;
    for (std::size_t i = 0; i < n && i < 1000; ++i)
        body += "<w:p><w:pPr><w:pStyle w:val=\"S" + std::to_string(i) + "\"/></w:pPr><w:r><w:t>" + Word(i) +
                "</w:t></w:r></w:p>";
    return {WrapBody(body), styles, {}, {}};
}

// A styles part of n style elements that are never closed, every tenth one an empty element, and a
// document with a paragraph in the first style.
inline PackageTexts UnclosedStyles(std::size_t n) {
    std::string styles = "<w:styles>";
    styles.reserve(n * 90);
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 10 == 0)
            styles += "<w:style w:type=\"paragraph\" w:styleId=\"E" + std::to_string(i) + "\"/>";
        else
            styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + std::to_string(i) +
                      "\"><w:rPr><w:sz w:val=\"30\"/></w:rPr>";
    }
    styles += "</w:styles>";
    return {WrapBody("<w:p><w:pPr><w:pStyle w:val=\"E0\"/></w:pPr><w:r><w:t>w0</w:t></w:r></w:p>"), styles, {}, {}};
}

// n runs in one paragraph, each wrapped in foreign markup that the page loses: content controls
// with their properties, rendered page breaks, comment marks and field marks.
inline PackageTexts ManyForeignTags(std::size_t n) {
    std::string body = "<w:p>";
    body.reserve(n * 200);
    for (std::size_t i = 0; i < n; ++i) {
        body += "<w:sdt><w:sdtPr><w:id w:val=\"" + std::to_string(i) +
                "\"/></w:sdtPr><w:sdtContent><w:commentRangeStart w:id=\"1\"/><w:r><w:lastRenderedPageBreak/>"
                "<w:fldChar w:fldCharType=\"separate\"/><w:t>";
        body += Word(i);
        body += " </w:t></w:r></w:sdtContent></w:sdt>";
    }
    body += "</w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// Alternate content nested depth deep, each level's fallback holding the next level: the first
// level's choice holds its word, and every further word lies in a fallback. Then the ends of all
// levels, and a paragraph with the word "after".
inline PackageTexts NestedFallbacks(std::size_t depth) {
    std::string body = "<w:p><w:r>";
    body.reserve(depth * 120);
    for (std::size_t d = 0; d < depth; ++d)
        body += "<mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>" + Word(d) + " </w:t></mc:Choice><mc:Fallback>";
    for (std::size_t d = 0; d < depth; ++d)
        body += "</mc:Fallback></mc:AlternateContent>";
    body += "</w:r></w:p><w:p><w:r><w:t>after</w:t></w:r></w:p>";
    return {WrapBody(body), {}, {}, {}};
}

// A fresh context loaded with the texts as LoadPackageTexts loads a package's parts.
inline ConversionContext LoadedContext(const PackageTexts& texts, bool optimizeHtml = true, bool pageMargin = true) {
    ConversionContext ctx;
    PrepareEngine(ctx, optimizeHtml, pageMargin);
    ctx.outputBaseName = "doc";
    LoadPartTexts(ctx, {.document = texts.document,
                        .relationships = texts.relationships,
                        .styles = texts.styles,
                        .numbering = texts.numbering,
                        .theme = {},
                        .footnotes = texts.footnotes,
                        .footnotesRelationships = texts.footnotesRelationships,
                        .endnotes = texts.endnotes,
                        .endnotesRelationships = texts.endnotesRelationships});
    return ctx;
}

// The page the whole pass sequence makes of the texts.
inline std::string ConvertTexts(const PackageTexts& texts, bool optimizeHtml = true, bool pageMargin = true) {
    ConversionContext ctx = LoadedContext(texts, optimizeHtml, pageMargin);
    NullStatusSink sink;
    RunPasses(ctx, sink);
    return std::move(ctx.workText);
}

} // namespace quillet::test
