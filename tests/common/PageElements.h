#pragma once
// The elements a page is made of, as the notes on the page format list them, and a reader of a
// page's tags that finds every other element: what a browser would take for an element ("<" or
// "</", a letter, a name up to white space, "/" or ">"), wherever it stands.

#include <set>
#include <string>
#include <string_view>

namespace quillet::test {

inline bool IsPageElement(std::string_view name) {
    static const std::set<std::string, std::less<>> kElements = {
        "html", "head", "title", "meta",  "style", "body", "div", "p",  "h1",  "h2",  "h3",
        "h4",   "h5",   "h6",    "span",  "b",     "i",    "u",   "s",  "sub", "sup", "a",
        "img",  "br",   "hr",    "table", "col",   "tr",   "td",  "ol", "ul",  "li",  "blockquote",
    };
    std::string lower(name);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return kElements.count(lower) != 0;
}

// The names of the elements of page that are not page elements, each once, in name order.
inline std::set<std::string> ForeignElements(std::string_view page) {
    std::set<std::string> foreign;
    for (std::size_t lt = page.find('<'); lt != std::string_view::npos; lt = page.find('<', lt + 1)) {
        std::size_t at = lt + 1;
        if (at < page.size() && page[at] == '/')
            ++at;
        if (at >= page.size() || !((page[at] >= 'a' && page[at] <= 'z') || (page[at] >= 'A' && page[at] <= 'Z')))
            continue;
        std::size_t end = at;
        while (end < page.size() && page[end] != '>' && page[end] != '/' && page[end] != ' ' && page[end] != '\t' &&
               page[end] != '\r' && page[end] != '\n')
            ++end;
        const std::string_view name = page.substr(at, end - at);
        if (!IsPageElement(name))
            foreign.emplace(name);
    }
    return foreign;
}

} // namespace quillet::test
