#include "engine/Passes.h"
#include "text/TQvRegEx.h"

#include <array>
#include <bitset>
#include <cstring>
#include <initializer_list>
#include <vector>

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

// White space as the searches' "\s" reads it.
bool isPatternSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool equalsFoldedAt(std::string_view text, std::size_t at, std::string_view literal) {
    if (at > text.size() || text.size() - at < literal.size())
        return false;
    for (std::size_t k = 0; k < literal.size(); ++k) {
        char c = text[at + k];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
        char l = literal[k];
        if (l >= 'A' && l <= 'Z')
            l = static_cast<char>(l + ('a' - 'A'));
        if (c != l)
            return false;
    }
    return true;
}

// The end tag of one element name, looked for from positions that only move forward: a hit found
// earlier is reused while it lies at or after the new start, and a search that found nothing is
// never repeated, so a text full of start tags whose end tag never comes is searched once.
class EndTagFinder {
public:
    explicit EndTagFinder(std::string_view name) : m_literal("</" + std::string(name) + ">") {}

    // 0-based offset just past the first end tag at or after from (letter case ignored), or npos.
    std::size_t endFrom(std::string_view text, std::size_t from) {
        if (!m_searched || from < m_from || (m_hit != std::string_view::npos && m_hit < from)) {
            const Pos hit = PosFrom(text, m_literal, static_cast<Pos>(from) + 1, true);
            m_hit = hit == 0 ? std::string_view::npos : static_cast<std::size_t>(hit - 1);
            m_from = from;
            m_searched = true;
        }
        return m_hit == std::string_view::npos ? m_hit : m_hit + m_literal.size();
    }

private:
    std::string m_literal;
    std::size_t m_from = 0;
    std::size_t m_hit = std::string_view::npos;
    bool m_searched = false;
};

// Deletes, left to right, every element named one of names (in that order of preference, letter
// case ignored): its start tag, "<" + name followed by ">" or by white space and anything up to the
// first ">" that has no "/" before it, and everything through the first end tag of the same name
// after it; with selfClosed, an empty element ("<name/>", "<name .../>") as well. A start tag whose
// end tag never follows stays. This leaves the text the regex deletion of
// "<(names)(?:\s[^>]*)?(?<!/)>.*?</\1>" (with "(?:/>|(?<!/)>.*?</\1>)" for selfClosed) leaves, but
// each end tag is looked for once: the search does not run to the end of the text again for every
// start tag that is never closed.
void DeleteElements(std::string& text, std::initializer_list<std::string_view> names, bool selfClosed) {
    constexpr std::size_t kNone = std::string_view::npos;
    std::vector<EndTagFinder> endTags(names.begin(), names.end());
    const std::string_view in = text;
    // The first two letters of the names, case folded: most tags are turned away by them alone.
    const auto fold = [](char c) { return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); };
    std::bitset<65536> starts;
    for (const std::string_view name : names)
        starts.set(fold(name[0]) << 8 | fold(name[1]));
    // Offset just past the element starting at lt, or kNone.
    const auto elementEnd = [&](std::size_t lt) {
        if (lt + 2 >= in.size() || !starts.test(fold(in[lt + 1]) << 8 | fold(in[lt + 2])))
            return kNone;
        std::size_t i = 0;
        for (const std::string_view name : names) {
            EndTagFinder& endTag = endTags[i++];
            if (!equalsFoldedAt(in, lt + 1, name))
                continue;
            const std::size_t q = lt + 1 + name.size();
            if (q >= in.size())
                continue;
            if (in[q] == '>') {
                if (const std::size_t end = endTag.endFrom(in, q + 1); end != kNone)
                    return end;
            } else if (in[q] == '/') {
                if (selfClosed && q + 1 < in.size() && in[q + 1] == '>')
                    return q + 2;
            } else if (isPatternSpace(in[q])) {
                const std::size_t gt = in.find('>', q + 1);
                if (gt == kNone)
                    continue;
                if (in[gt - 1] == '/') {
                    if (selfClosed)
                        return gt + 1;
                } else if (const std::size_t end = endTag.endFrom(in, gt + 1); end != kNone) {
                    return end;
                }
            }
        }
        return kNone;
    };

    std::string out;
    std::size_t copied = 0;
    bool deleted = false;
    for (std::size_t lt = in.find('<'); lt != kNone;) {
        const std::size_t end = elementEnd(lt);
        if (end == kNone) {
            lt = in.find('<', lt + 1);
            continue;
        }
        if (!deleted)
            out.reserve(in.size());
        deleted = true;
        out.append(in, copied, lt - copied);
        copied = end;
        lt = in.find('<', end);
    }
    if (!deleted)
        return;
    out.append(in, copied);
    text = std::move(out);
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
    // The text is copied in stretches into a buffer of the input's size (the output is never
    // longer); only the bytes to drop (a prefix, blanks before "/>") end a stretch.
    std::string out(xml.size(), '\0');
    char* write = out.data();
    std::size_t copied = 0;
    auto drop = [&](std::size_t from, std::size_t to) {
        std::memcpy(write, xml.data() + copied, from - copied);
        write += from - copied;
        copied = to;
    };
    const std::size_t n = xml.size();
    auto dropPrefixAt = [&](std::size_t& i) {
        if (i + 1 < n && xml[i] == kPrefix[0] && xml[i + 1] == kPrefix[1]) {
            drop(i, i + kPrefix.size());
            i += kPrefix.size();
        }
    };

    std::size_t i = 0;
    while (i < n) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos)
            break;
        i = lt + 1;
        if (i < n && (xml[i] == '!' || xml[i] == '?')) {
            // Comments, CDATA sections, processing instructions and declarations carry no names to
            // fix.
            if (startsWithAt(xml, lt, "<!--"))
                i = endOfCloser(xml, lt, "-->");
            else if (startsWithAt(xml, lt, "<![CDATA["))
                i = endOfCloser(xml, lt, "]]>");
            else if (xml[i] == '?')
                i = endOfCloser(xml, lt, "?>");
            else
                i = endOfCloser(xml, lt, ">");
            continue;
        }

        // A start or end tag: the element name may carry the prefix, and so may every attribute
        // name, which always follows white space. Attribute values are copied untouched.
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
                if (j + 1 < n && xml[j] == '/' && xml[j + 1] == '>')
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
    drop(n, n);
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

void PreCleanPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    text = StripWordPrefixes(text);
    ReplaceAllInPlace(text, "<t>", "");
    RegexDeleteAll(text, "<t [^>]+>");
    // Every paragraph start tag with attributes becomes "<p>", also when a value holds a "/"
    // (namespace declarations on paragraphs do); self-closing paragraph tags keep their attributes.
    // No "<" can stand inside a tag, so a failed attempt ends at the next one: without that bound,
    // text full of unfinished "<p " tags would be rescanned to its end from each of them.
    RegexReplaceAll(text, R"(<p\s(?:[^<>"'/]|"[^<"]*"|'[^<']*')++>)", "<p>");
    RegexReplaceAll(text, "<tr [^>]+>", "<tr>");
    ReplaceAllInPlace(text, "</t>", "");
    RegexDeleteAll(text, "</?v:[^>]+>");
    RegexDeleteAll(text, "<proofErr[^>]+/>");
    RegexDeleteAll(text, "<smartTag[^>]+>");
    ReplaceAllInPlace(text, "</smartTag>", "");
    AcceptTrackedChanges(text);
}

void AcceptTrackedChanges(std::string& text) {
    // The formatting a change replaced: a paragraph's old properties would otherwise end its
    // property block early and mix old with new formatting, and an old numbering would make it a
    // list item.
    DeleteElements(text,
                   {"pPrChange", "rPrChange", "tblPrChange", "tblPrExChange", "tcPrChange", "trPrChange",
                    "sectPrChange", "tblGridChange", "numberingChange"},
                   true);
    // Deleted and moved-away runs with their text. The empty "<del .../>" that marks a deleted
    // paragraph mark stays.
    DeleteElements(text, {"del", "moveFrom"}, false);
    DeleteElements(text, {"delText", "delInstrText"}, true);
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
