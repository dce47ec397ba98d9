// Element reading for the table pass: whole elements found by name with their nesting counted, tag
// names, and the walk over the elements of a property block.

#include "engine/Passes.h"
#include "engine/TableScan.h"

#include <algorithm>
#include <string>

namespace quillet {

namespace tables {

namespace {

// The next start tag named `name` that opens content (not an empty element) at or after from and
// starting before limit; kNone when there is none before limit. A start tag without any ">" after
// it sets `last`: no later one can open content either.
std::size_t findOpeningTag(std::string_view text, std::string_view name, std::size_t from, std::size_t limit,
                           std::string_view opener, bool& last) {
    const std::string_view head = text.substr(0, limit + opener.size() - 1);
    for (std::size_t at = FindLiteral(head, opener, from); at != kNone; at = FindLiteral(head, opener, at + 1)) {
        if (!IsTagNamed(text, at, name))
            continue;
        const std::size_t gt = FindByte(text, at, '>');
        if (gt == kNone) {
            last = true;
            return kNone;
        }
        if (text[gt - 1] != '/')
            return at;
    }
    return kNone;
}

} // namespace

// Start tags are looked for only up to each end tag in turn.
std::size_t closingTagOf(std::string_view text, std::string_view name, std::size_t from) {
    const std::string opener = std::string("<").append(name);
    const std::string closer = std::string("</").append(name).append(">");
    int depth = 1;
    std::size_t counted = from; // start tags before this index are counted
    bool noMoreOpeners = false;
    for (std::size_t close = FindLiteral(text, closer, from); close != kNone;
         close = FindLiteral(text, closer, close + closer.size())) {
        while (!noMoreOpeners) {
            const std::size_t open = findOpeningTag(text, name, counted, close, opener, noMoreOpeners);
            if (open == kNone)
                break;
            ++depth;
            counted = open + 1;
        }
        counted = std::max(counted, close);
        if (--depth == 0)
            return close;
    }
    return kNone;
}

bool elementAt(std::string_view text, std::string_view name, std::size_t at, Element& el) {
    const std::size_t gt = FindByte(text, at, '>');
    if (gt == kNone)
        return false;
    el.start = at;
    if (text[gt - 1] == '/') {
        el.contentBegin = el.contentEnd = el.end = gt + 1;
        return true;
    }
    const std::size_t close = closingTagOf(text, name, gt + 1);
    if (close == kNone)
        return false;
    el.contentBegin = gt + 1;
    el.contentEnd = close;
    el.end = close + name.size() + 3;
    return true;
}

std::string_view tagNameOf(std::string_view text) {
    const std::size_t blank = text.find_first_of(" \t\r\n");
    if (blank == kNone)
        return {};
    const std::size_t gt = FindByte(text, 0, '>');
    if (gt == kNone || blank < gt)
        return text.substr(1, blank - 1);
    std::size_t end = gt;
    if (text[text.size() - 2] == '/')
        --end;
    return end > 1 ? text.substr(1, end - 1) : std::string_view();
}

std::string_view nextElementAt(std::string_view text, std::size_t& at) {
    std::size_t from = FindByte(text, at, '<');
    while (from != kNone) {
        const std::size_t gt = FindByte(text, from, '>');
        if (gt == kNone)
            return {};
        if (text[gt - 1] == '/') {
            at = gt;
            return text.substr(from, gt + 1 - from);
        }
        const std::string closer = std::string("</").append(text.substr(from + 1, gt - from - 1)).append(">");
        const std::size_t close = FindLiteral(text, closer, from + 1);
        if (close != kNone) {
            at = close + closer.size();
            return text.substr(from, at - from);
        }
        // No end tag spelled like the start tag (it has attributes, or it is missing): pass over
        // the element, through an end tag of its bare name when one follows.
        std::size_t nameEnd = from + 1;
        while (nameEnd < gt && !IsXmlSpace(text[nameEnd]))
            ++nameEnd;
        std::size_t resume = gt + 1;
        if (nameEnd < gt) {
            const std::string bareCloser =
                std::string("</").append(text.substr(from + 1, nameEnd - from - 1)).append(">");
            const std::size_t bareClose = FindLiteral(text, bareCloser, gt + 1);
            if (bareClose != kNone)
                resume = bareClose + bareCloser.size();
        }
        from = FindByte(text, resume, '<');
    }
    return {};
}

} // namespace tables

std::string TagName(std::string_view text) {
    return std::string(tables::tagNameOf(text));
}

std::string NextElement(std::string_view text, Pos& pos) {
    std::size_t at = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
    const std::string_view el = tables::nextElementAt(text, at);
    if (!el.empty())
        pos = static_cast<Pos>(at) + 1;
    return std::string(el);
}

} // namespace quillet
