#include "engine/Passes.h"
#include "text/TQvRegEx.h"

namespace quillet {

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view literal) {
    return text.substr(at, literal.size()) == literal;
}

// Copies text[from, end of closer) verbatim, or the rest of the text when closer is missing.
std::size_t copyThrough(std::string& out, std::string_view text, std::size_t from, std::string_view closer) {
    const std::size_t found = text.find(closer, from);
    const std::size_t end = found == std::string_view::npos ? text.size() : found + closer.size();
    out.append(text.substr(from, end - from));
    return end;
}

constexpr std::string_view kPrefix = "w:";
// The characters that end a run of plain characters inside a tag.
constexpr std::string_view kTagSpecials = "\"'> \t\n\r<";

} // namespace

std::string StripWordPrefixes(std::string_view xml) {
    std::string out;
    out.reserve(xml.size());
    std::size_t i = 0;
    const std::size_t n = xml.size();
    while (i < n) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos) {
            out.append(xml.substr(i));
            break;
        }
        out.append(xml.substr(i, lt - i));
        i = lt;
        // Comments, CDATA sections, processing instructions and declarations carry no names to fix.
        if (startsWithAt(xml, i, "<!--")) {
            i = copyThrough(out, xml, i, "-->");
            continue;
        }
        if (startsWithAt(xml, i, "<![CDATA[")) {
            i = copyThrough(out, xml, i, "]]>");
            continue;
        }
        if (startsWithAt(xml, i, "<?")) {
            i = copyThrough(out, xml, i, "?>");
            continue;
        }
        if (startsWithAt(xml, i, "<!")) {
            i = copyThrough(out, xml, i, ">");
            continue;
        }

        // A start or end tag: the element name may carry the prefix, and so may every attribute
        // name, which always follows white space. Attribute values are copied untouched.
        out += '<';
        ++i;
        if (i < n && xml[i] == '/') {
            out += '/';
            ++i;
        }
        if (startsWithAt(xml, i, kPrefix))
            i += kPrefix.size();
        while (i < n) {
            const char c = xml[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = xml.find(c, i + 1);
                const std::size_t end = close == std::string_view::npos ? n : close + 1;
                out.append(xml.substr(i, end - i));
                i = end;
            } else if (c == '>') {
                out += '>';
                ++i;
                break;
            } else if (isXmlSpace(c)) {
                std::size_t j = i;
                while (j < n && isXmlSpace(xml[j]))
                    ++j;
                // Blanks before "/>" mean nothing to XML but defeat the literal patterns of later passes.
                if (!startsWithAt(xml, j, "/>"))
                    out.append(xml.substr(i, j - i));
                i = j;
                if (startsWithAt(xml, i, kPrefix))
                    i += kPrefix.size();
            } else if (c == '<') {
                // Malformed markup: a new tag starts before this one ended.
                break;
            } else {
                // A run of name or value characters: copy it whole.
                std::size_t end = xml.find_first_of(kTagSpecials, i);
                if (end == std::string_view::npos)
                    end = n;
                out.append(xml.substr(i, end - i));
                i = end;
            }
        }
    }
    return out;
}

void PreCleanPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    text = StripWordPrefixes(text);
    text = ReplaceAll(text, "<t>", "");
    RegexDeleteAll(text, "<t [^>]+>");
    // Every paragraph start tag with attributes becomes "<p>", also when a value holds a "/"
    // (namespace declarations on paragraphs do); self-closing paragraph tags keep their attributes.
    // No "<" can stand inside a tag, so a failed attempt ends at the next one: without that bound,
    // text full of unfinished "<p " tags would be rescanned to its end from each of them.
    RegexReplaceAll(text, R"(<p\s(?:[^<>"'/]|"[^<"]*"|'[^<']*')++>)", "<p>");
    RegexReplaceAll(text, "<tr [^>]+>", "<tr>");
    text = ReplaceAll(text, "</t>", "");
    RegexDeleteAll(text, "</?v:[^>]+>");
    RegexDeleteAll(text, "<proofErr[^>]+/>");
    RegexDeleteAll(text, "<smartTag[^>]+>");
    text = ReplaceAll(text, "</smartTag>", "");
    AcceptTrackedChanges(text);
}

void AcceptTrackedChanges(std::string& text) {
    // The formatting a change replaced: a paragraph's old properties would otherwise end its
    // property block early and mix old with new formatting, and an old numbering would make it a
    // list item.
    RegexDeleteAll(text, R"(<((?:pPr|rPr|tblPr|tblPrEx|tcPr|trPr|sectPr|tblGrid|numbering)Change))"
                         R"((?:\s[^>]*)?(?:/>|(?<!/)>.*?</\1>))");
    // Deleted and moved-away runs with their text. The empty "<del .../>" that marks a deleted
    // paragraph mark stays.
    RegexDeleteAll(text, R"(<(del|moveFrom)(?:\s[^>]*)?(?<!/)>.*?</\1>)");
    RegexDeleteAll(text, R"(<(delText|delInstrText)(?:\s[^>]*)?(?:/>|(?<!/)>.*?</\1>))");
    // Inserted and moved-here runs keep their content. Left in place, "<ins>" would underline it.
    RegexDeleteAll(text, R"(</?(?:ins|moveTo)(?:\s[^>]*)?>)");
}

void LinePairRemoval(ConversionContext& ctx) {
    // The pattern text is backslash-n backslash-r: a line feed followed by a carriage return.
    RegexDeleteAll(ctx.workText, "\\n\\r");
}

void FinalLineBreakPass(ConversionContext& ctx) {
    RegexReplaceAll(ctx.workText, "<(?=[ptd])", "\r\n<");
}

} // namespace quillet
