#pragma once
// The text a reader sees: character references decoded, and for a page, the body with its tags
// removed. Tests compare what a document says with what its page shows.

#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

namespace quillet::test {

// code as UTF-8.
inline void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// text with the XML entities, "&nbsp;" and numeric character references decoded (as UTF-8); any
// other "&" stays as it is.
inline std::string DecodeEntities(std::string_view text) {
    static const std::pair<std::string_view, std::string_view> kNamed[] = {
        {"amp", "&"}, {"lt", "<"}, {"gt", ">"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", "\xC2\xA0"},
    };
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const std::size_t semicolon = text[i] == '&' ? text.find(';', i + 1) : std::string_view::npos;
        if (semicolon == std::string_view::npos || semicolon - i > 12) {
            out += text[i];
            continue;
        }
        const std::string_view name = text.substr(i + 1, semicolon - i - 1);
        bool decoded = false;
        if (name.size() > 1 && name[0] == '#') {
            const bool hex = name[1] == 'x' || name[1] == 'X';
            const std::string digits(name.substr(hex ? 2 : 1));
            char* end = nullptr;
            const unsigned long code = std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            if (!digits.empty() && end && *end == '\0' && code <= 0x10FFFF) {
                AppendUtf8(out, static_cast<std::uint32_t>(code));
                decoded = true;
            }
        } else {
            for (const auto& [entity, character] : kNamed) {
                if (name == entity) {
                    out += character;
                    decoded = true;
                    break;
                }
            }
        }
        if (decoded)
            i = semicolon;
        else
            out += text[i];
    }
    return out;
}

// The text of a page's body: everything between the body start tag and "</body>" with every tag
// ("<" through the next ">") removed, then the character references decoded.
inline std::string TextOfPage(std::string_view page) {
    std::size_t from = page.find("<body");
    from = from == std::string_view::npos ? 0 : page.find('>', from);
    from = from == std::string_view::npos ? page.size() : from + 1;
    std::size_t to = page.rfind("</body>");
    if (to == std::string_view::npos || to < from)
        to = page.size();
    std::string text;
    for (std::size_t i = from; i < to;) {
        if (page[i] == '<') {
            const std::size_t gt = page.find('>', i);
            i = gt == std::string_view::npos || gt > to ? to : gt + 1;
            continue;
        }
        const std::size_t lt = page.find('<', i);
        const std::size_t end = lt == std::string_view::npos || lt > to ? to : lt;
        text.append(page.substr(i, end - i));
        i = end;
    }
    return DecodeEntities(text);
}

// How often each character (a UTF-8 sequence; a stray byte counts alone) other than white space
// occurs in text.
inline std::map<std::string, long> CharacterCounts(std::string_view text) {
    std::map<std::string, long> counts;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (i + length > text.size())
            length = 1;
        for (std::size_t k = 1; k < length; ++k)
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
                length = 1;
        const std::string_view character = text.substr(i, length);
        i += length;
        const bool blank =
            character == " " || character == "\t" || character == "\n" || character == "\r" || character == "\xC2\xA0";
        if (!blank)
            ++counts[std::string(character)];
    }
    return counts;
}

// The characters of want missing from got (counts compared, white space aside), as
// "'x' (2 missing) 'y' (1 missing) "; empty when got holds them all.
inline std::string MissingCharacters(std::string_view want, std::string_view got) {
    const auto wanted = CharacterCounts(want);
    const auto found = CharacterCounts(got);
    std::ostringstream missing;
    for (const auto& [character, count] : wanted) {
        const auto it = found.find(character);
        const long have = it == found.end() ? 0 : it->second;
        if (have < count)
            missing << "'" << character << "' (" << count - have << " missing) ";
    }
    return missing.str();
}

} // namespace quillet::test
