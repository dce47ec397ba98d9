#include "engine/Passes.h"
#include "text/TQvRegEx.h"

#include <array>

namespace quillet {

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsWithAt(std::string_view text, std::size_t at, std::string_view literal) {
    return text.substr(at, literal.size()) == literal;
}

// The index just past the first closer at or after from, or the end of the text when there is none.
std::size_t endOfCloser(std::string_view text, std::size_t from, std::string_view closer) {
    const std::size_t found = text.find(closer, from);
    return found == std::string_view::npos ? text.size() : found + closer.size();
}

constexpr std::string_view kPrefix = "w:";

// The bytes that end a run of plain name or value characters inside a tag.
constexpr std::array<bool, 256> kTagSpecial = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : std::string_view("\"'> \t\n\r<"))
        special[c] = true;
    return special;
}();

} // namespace

std::string StripWordPrefixes(std::string_view xml) {
    // The text is copied in stretches; only the bytes to drop (a prefix, blanks before "/>") end
    // a stretch.
    std::string out;
    out.reserve(xml.size());
    std::size_t copied = 0;
    auto drop = [&](std::size_t from, std::size_t to) {
        out.append(xml, copied, from - copied);
        copied = to;
    };
    auto dropPrefixAt = [&](std::size_t& i) {
        if (startsWithAt(xml, i, kPrefix)) {
            drop(i, i + kPrefix.size());
            i += kPrefix.size();
        }
    };

    const std::size_t n = xml.size();
    std::size_t i = 0;
    while (i < n) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos)
            break;
        i = lt;
        // Comments, CDATA sections, processing instructions and declarations carry no names to fix.
        if (startsWithAt(xml, i, "<!--")) {
            i = endOfCloser(xml, i, "-->");
            continue;
        }
        if (startsWithAt(xml, i, "<![CDATA[")) {
            i = endOfCloser(xml, i, "]]>");
            continue;
        }
        if (startsWithAt(xml, i, "<?")) {
            i = endOfCloser(xml, i, "?>");
            continue;
        }
        if (startsWithAt(xml, i, "<!")) {
            i = endOfCloser(xml, i, ">");
            continue;
        }

        // A start or end tag: the element name may carry the prefix, and so may every attribute
        // name, which always follows white space. Attribute values are copied untouched.
        ++i;
        if (i < n && xml[i] == '/')
            ++i;
        dropPrefixAt(i);
        while (i < n) {
            const char c = xml[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = xml.find(c, i + 1);
                i = close == std::string_view::npos ? n : close + 1;
            } else if (c == '>') {
                ++i;
                break;
            } else if (isXmlSpace(c)) {
                std::size_t j = i;
                while (j < n && isXmlSpace(xml[j]))
                    ++j;
                // Blanks before "/>" mean nothing to XML but defeat the literal patterns of later passes.
                if (startsWithAt(xml, j, "/>"))
                    drop(i, j);
                i = j;
                dropPrefixAt(i);
            } else if (c == '<') {
                // Malformed markup: a new tag starts before this one ended.
                break;
            } else {
                // A run of name or value characters.
                while (i < n && !kTagSpecial[static_cast<unsigned char>(xml[i])])
                    ++i;
            }
        }
    }
    out.append(xml, copied);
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
