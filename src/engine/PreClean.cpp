#include "engine/Passes.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/TQvRegEx.h"

#include <array>
#include <bitset>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace quillet {

namespace {

// The index just past the first closer at or after from, or the end of the text when there is none.
std::size_t endOfCloser(std::string_view text, std::size_t from, std::string_view closer) {
    const std::size_t found = FindLiteral(text, closer, from);
    return found == kNone ? text.size() : found + closer.size();
}

// Deletes, left to right, every element named one of names (in that order of preference, letter
// case ignored): its start tag, "<" + name followed by ">" or by white space and anything up to the
// first ">" that has no "/" before it, and everything through the first end tag of the same name
// after it; with selfClosed, an empty element ("<name/>", "<name .../>") as well. A start tag whose
// end tag never follows stays. This leaves the text the regex deletion of
// "<(names)(?:\s[^>]*)?(?<!/)>.*?</\1>" (with "(?:/>|(?<!/)>.*?</\1>)" for selfClosed) leaves, but
// each end tag is looked for once: the search does not run to the end of the text again for every
// start tag that is never closed.
void DeleteElements(std::string& text, std::initializer_list<std::string_view> names, bool selfClosed) {
    const std::string_view in = text;
    std::vector<std::string> endTagTexts;
    for (const std::string_view name : names)
        endTagTexts.push_back("</" + std::string(name) + ">");
    std::vector<ForwardFinder> endTags;
    for (const std::string& endTag : endTagTexts)
        endTags.emplace_back(in, endTag, FindLiteralFolded);
    // Offset just past the end tag at or after from, or kNone.
    const auto endFrom = [&](std::size_t name, std::size_t from) {
        const std::size_t at = endTags[name].from(from);
        return at == kNone ? kNone : at + endTagTexts[name].size();
    };
    // The first two letters of the names, case folded: most tags are turned away by them alone.
    const auto fold = [](char c) { return static_cast<unsigned char>(FoldAscii(c)); };
    std::bitset<65536> starts;
    for (const std::string_view name : names)
        starts.set(fold(name[0]) << 8 | fold(name[1]));
    // Offset just past the element starting at lt, or kNone.
    const auto elementEnd = [&](std::size_t lt) {
        if (lt + 2 >= in.size() || !starts.test(fold(in[lt + 1]) << 8 | fold(in[lt + 2])))
            return kNone;
        for (std::size_t nameIndex = 0; nameIndex < names.size(); ++nameIndex) {
            const std::string_view name = names.begin()[nameIndex];
            if (!StartsWithAtFolded(in, lt + 1, name))
                continue;
            const std::size_t q = lt + 1 + name.size();
            if (q >= in.size())
                continue;
            if (in[q] == '>') {
                if (const std::size_t end = endFrom(nameIndex, q + 1); end != kNone)
                    return end;
            } else if (in[q] == '/') {
                if (selfClosed && q + 1 < in.size() && in[q + 1] == '>')
                    return q + 2;
            } else if (IsPatternSpace(in[q])) {
                const std::size_t gt = FindByte(in, q + 1, '>');
                if (gt == kNone)
                    continue;
                if (in[gt - 1] == '/') {
                    if (selfClosed)
                        return gt + 1;
                } else if (const std::size_t end = endFrom(nameIndex, gt + 1); end != kNone) {
                    return end;
                }
            }
        }
        return kNone;
    };

    // Every search reads at or after the element being looked at, which the edit has not yet
    // written over.
    InPlaceEdit edit(text);
    for (std::size_t lt = FindByte(in, 0, '<'); lt != kNone;) {
        const std::size_t end = elementEnd(lt);
        if (end == kNone) {
            lt = FindByte(in, lt + 1, '<');
            continue;
        }
        edit.replace(lt, end);
        lt = FindByte(in, end, '<');
    }
    edit.finish();
}

// Whether text holds a start or end tag of the element name (letter case ignored): "<" or "</",
// the name, then ">" or white space. One search for the name finds both.
bool holdsTag(std::string_view text, std::string_view name) {
    for (std::size_t at = FindLiteralFolded(text, name); at != kNone; at = FindLiteralFolded(text, name, at + 1)) {
        const std::size_t after = at + name.size();
        const bool opened = (at >= 1 && text[at - 1] == '<') || (at >= 2 && text[at - 2] == '<' && text[at - 1] == '/');
        if (opened && after < text.size() && (text[after] == '>' || IsPatternSpace(text[after])))
            return true;
    }
    return false;
}

// Whether text holds "<" + one of names (letter case ignored), where every name ends in ending:
// one search for the ending, each place checked for the names.
bool holdsWordEnding(std::string_view text, std::string_view ending, std::initializer_list<std::string_view> names) {
    for (std::size_t at = FindLiteralFolded(text, ending); at != kNone; at = FindLiteralFolded(text, ending, at + 1)) {
        for (const std::string_view name : names) {
            const std::size_t stem = name.size() - ending.size();
            if (at >= stem + 1 && text[at - stem - 1] == '<' && StartsWithAtFolded(text, at - stem, name))
                return true;
        }
    }
    return false;
}

// Replaces, left to right, every tag that begins with one of prefixes (letter case ignored) and
// runs through the first ">" after it with at least one byte in between, or with selfClosing
// through a "/>" there with at least one byte before the "/": what the searches
// "(?:prefixes)[^>]+>" and "(?:prefixes)[^>]+/>" find. replacement is shorter than any such tag,
// so the text is rewritten in place, front to back.
void ReplaceTags(std::string& text, std::initializer_list<std::string_view> prefixes, bool selfClosing,
                 std::string_view replacement) {
    struct Candidate {
        std::string_view prefix;
        std::size_t at;
    };
    std::vector<Candidate> candidates;
    for (const std::string_view prefix : prefixes)
        candidates.push_back({prefix, FindLiteralFolded(text, prefix, 0)});
    InPlaceEdit edit(text);
    std::size_t from = 0;
    for (;;) {
        std::size_t start = kNone;
        std::size_t prefixLength = 0;
        for (Candidate& candidate : candidates) {
            if (candidate.at != kNone && candidate.at < from)
                candidate.at = FindLiteralFolded(text, candidate.prefix, from);
            if (candidate.at < start) {
                start = candidate.at;
                prefixLength = candidate.prefix.size();
            }
        }
        if (start == kNone)
            break;
        const std::size_t gt = FindByte(text, start + prefixLength, '>');
        // No ">" after this tag: none after any later one either.
        if (gt == kNone)
            break;
        const bool matches =
            selfClosing ? gt >= start + prefixLength + 2 && text[gt - 1] == '/' : gt >= start + prefixLength + 1;
        if (!matches) {
            from = start + 1;
            continue;
        }
        edit.replace(start, gt + 1, replacement);
        from = gt + 1;
    }
    edit.finish();
}

constexpr std::string_view kPrefix = "w:";

} // namespace

std::string StripWordPrefixes(std::string_view xml) {
    // One pass that copies as it reads into a buffer of the input's size (the output is never
    // longer). Text between tags is copied in stretches; a tag is copied byte by byte, since a
    // prefix to drop starts nearly every one.
    std::string out(xml.size(), '\0');
    char* write = out.data();
    const char* read = xml.data();
    const char* const end = read + xml.size();
    const auto skipPrefix = [&] {
        if (end - read >= 2 && read[0] == kPrefix[0] && read[1] == kPrefix[1])
            read += kPrefix.size();
    };
    const auto copyThrough = [&](const char* stop) {
        std::memcpy(write, read, static_cast<std::size_t>(stop - read));
        write += stop - read;
        read = stop;
    };

    while (read < end) {
        // Tags mostly follow one another directly: look at the next byte before calling memchr.
        const auto* lt = *read == '<'
                             ? read
                             : static_cast<const char*>(std::memchr(read, '<', static_cast<std::size_t>(end - read)));
        if (lt == nullptr) {
            copyThrough(end);
            break;
        }
        copyThrough(lt);
        const std::size_t at = static_cast<std::size_t>(lt - xml.data());
        if (end - lt >= 2 && (lt[1] == '!' || lt[1] == '?')) {
            // Comments, CDATA sections, processing instructions and declarations carry no names to
            // fix.
            std::size_t stop;
            if (StartsWithAt(xml, at, "<!--"))
                stop = endOfCloser(xml, at, "-->");
            else if (StartsWithAt(xml, at, "<![CDATA["))
                stop = endOfCloser(xml, at, "]]>");
            else if (lt[1] == '?')
                stop = endOfCloser(xml, at, "?>");
            else
                stop = endOfCloser(xml, at, ">");
            copyThrough(xml.data() + stop);
            continue;
        }

        // A start or end tag: the element name may carry the prefix, and so may every attribute
        // name, which always follows white space. Attribute values are copied untouched.
        *write++ = *read++;
        if (read < end && *read == '/')
            *write++ = *read++;
        skipPrefix();
        while (read < end) {
            const char c = *read;
            if (c == '"' || c == '\'') {
                const char* close = read + 1;
                while (close < end && *close != c)
                    ++close;
                copyThrough(close < end ? close + 1 : end);
            } else if (c == '>') {
                *write++ = *read++;
                break;
            } else if (IsXmlSpace(c)) {
                const char* blank = read;
                while (blank < end && IsXmlSpace(*blank))
                    ++blank;
                // Blanks before "/>" mean nothing to XML but defeat the literal patterns of later passes.
                if (end - blank >= 2 && blank[0] == '/' && blank[1] == '>')
                    read = blank;
                else
                    copyThrough(blank);
                skipPrefix();
            } else if (c == '<') {
                // Malformed markup: a new tag starts before this one ended.
                break;
            } else {
                *write++ = *read++;
            }
        }
    }
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

void PreCleanPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    text = StripWordPrefixes(text);
    ReplaceAllInPlace(text, "<t>", "");
    ReplaceTags(text, {"<t "}, false, "");
    // Every paragraph start tag with attributes becomes "<p>", also when a value holds a "/"
    // (namespace declarations on paragraphs do); self-closing paragraph tags keep their attributes.
    // No "<" can stand inside a tag, so a failed attempt ends at the next one: without that bound,
    // text full of unfinished "<p " tags would be rescanned to its end from each of them.
    RegexReplaceAll(text, R"(<p\s(?:[^<>"'/]|"[^<"]*"|'[^<']*')++>)", "<p>");
    ReplaceTags(text, {"<tr "}, false, "<tr>");
    ReplaceAllInPlace(text, "</t>", "");
    ReplaceTags(text, {"<v:", "</v:"}, false, "");
    ReplaceTags(text, {"<proofErr"}, true, "");
    ReplaceTags(text, {"<smartTag"}, false, "");
    ReplaceAllInPlace(text, "</smartTag>", "");
    AcceptTrackedChanges(text);
}

void AcceptTrackedChanges(std::string& text) {
    // Most documents hold no tracked change at all: a look for what every element of a group
    // must begin with (letter case ignored, as the deletions do) spares the scan of every tag.
    // The formatting a change replaced: a paragraph's old properties would otherwise end its
    // property block early and mix old with new formatting, and an old numbering would make it a
    // list item.
    const std::initializer_list<std::string_view> formatChanges = {"pPrChange",     "rPrChange",     "tblPrChange",
                                                                   "tblPrExChange", "tcPrChange",    "trPrChange",
                                                                   "sectPrChange",  "tblGridChange", "numberingChange"};
    if (holdsWordEnding(text, "Change", formatChanges))
        DeleteElements(text, formatChanges, true);
    // Deleted and moved-away runs with their text. The empty "<del .../>" that marks a deleted
    // paragraph mark stays.
    const auto holds = [&text](std::string_view word) { return FindLiteralFolded(text, word) != kNone; };
    if (holds("<del") || holds("<moveFrom"))
        DeleteElements(text, {"del", "moveFrom"}, false);
    if (holds("<del"))
        DeleteElements(text, {"delText", "delInstrText"}, true);
    // Inserted and moved-here runs keep their content. Left in place, "<ins>" would underline it.
    if (holdsTag(text, "ins") || holdsTag(text, "moveTo"))
        RegexDeleteAll(text, R"(</?(?:ins|moveTo)(?:\s[^>]*)?>)");
}

void LinePairRemoval(ConversionContext& ctx) {
    // The pattern text is backslash-n backslash-r: a line feed followed by a carriage return.
    RegexDeleteAll(ctx.workText, "\\n\\r");
}

void FinalLineBreakPass(ConversionContext& ctx) {
    // A line break before every tag whose name (or "/") starts with p, t or d in either case: the
    // page's rows, cells and paragraphs each begin a line. Headings are paragraphs: "<h1" to "<h6"
    // begin a line too (their end tags, like "</p>", do not).
    const std::string_view text = ctx.workText;
    const auto breaksBefore = [&text](std::size_t lt) {
        if (lt + 1 >= text.size())
            return false;
        const char c = static_cast<char>(text[lt + 1] | 0x20);
        if (c == 'h')
            return lt + 2 < text.size() && text[lt + 2] >= '1' && text[lt + 2] <= '6';
        return c == 'p' || c == 't' || c == 'd';
    };
    constexpr std::string_view kLineBreak = "\r\n";
    std::size_t breaks = 0;
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<'))
        breaks += breaksBefore(lt) ? 1 : 0;
    if (breaks == 0)
        return;
    TextRebuild out(text, kLineBreak.size() * breaks);
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<')) {
        if (!breaksBefore(lt))
            continue;
        out.copyTo(lt);
        out.put(kLineBreak);
    }
    ctx.workText = out.finish();
}

} // namespace quillet
