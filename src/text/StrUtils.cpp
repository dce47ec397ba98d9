#include "text/StrUtils.h"

#include "text/Rebuild.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string.h> // memrchr
#include <utility>

namespace quillet {

namespace {

// Growth step of the sweep buffers on top of geometric growth, so that small buffers do not
// reallocate for every short stretch.
constexpr std::size_t kGrowthStep = 1024;

Pos toPos(std::size_t index) {
    return static_cast<Pos>(index) + 1;
}
Pos lengthOf(std::string_view text) {
    return static_cast<Pos>(text.size());
}

// findAt of the scanning kit with the case rule as a flag; an empty literal is never found.
std::size_t findAt(std::string_view text, std::string_view literal, std::size_t from, bool ignoreCase) {
    if (literal.empty())
        return kNone;
    return ignoreCase ? FindLiteralFolded(text, literal, from) : FindLiteral(text, literal, from);
}

// The 0-based start index for a 1-based start position; positions below 1 count as 1.
std::size_t startIndex(Pos start) {
    return start < 1 ? 0 : static_cast<std::size_t>(start - 1);
}

// Joins any range of texts; the result is allocated once at its final size.
template <typename Range>
std::string joinTexts(const Range& items, std::string_view separator) {
    if (std::empty(items)) {
        return {};
    }
    std::size_t total = separator.size() * (std::size(items) - 1);
    for (const auto& item : items) {
        total += item.size();
    }
    std::string result;
    result.reserve(total);
    bool firstItem = true;
    for (const auto& item : items) {
        if (!firstItem) {
            result.append(separator);
        }
        result.append(item);
        firstItem = false;
    }
    return result;
}

} // namespace

std::string Copy(std::string_view text, Pos start, Pos count) {
    const Pos length = lengthOf(text);
    if (start < 1) {
        start = 1;
    }
    if (start > length || count <= 0) {
        return {};
    }
    const Pos available = length - start + 1;
    return std::string(
        text.substr(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(std::min(count, available))));
}

std::string LeftStr(std::string_view text, Pos n) {
    return Copy(text, 1, n);
}

std::string RightStr(std::string_view text, std::size_t n) {
    if (n >= text.size()) {
        return std::string(text);
    }
    return std::string(text.substr(text.size() - n));
}

std::string MidStr(std::string_view text, Pos start, Pos count) {
    return count == 0 ? TailFrom(text, start) : Copy(text, start, count);
}

std::string TailFrom(std::string_view text, Pos start) {
    // Same as Copy(text, start, length - start + 1), without the overflow that formula has for
    // extreme starts.
    if (start > lengthOf(text)) {
        return {};
    }
    return std::string(text.substr(startIndex(start)));
}

Pos PosIn(std::string_view text, std::string_view literal) {
    return PosFrom(text, literal, 1);
}

Pos PosFrom(std::string_view text, std::string_view literal, Pos start, bool ignoreCase) {
    if (start > lengthOf(text)) {
        return 0;
    }
    const std::size_t hit = findAt(text, literal, startIndex(start), ignoreCase);
    return hit == kNone ? 0 : toPos(hit);
}

Pos PosFirstOf(std::string_view text, std::string_view lit1, std::string_view lit2, std::string_view lit3, Pos start) {
    if (start > lengthOf(text)) {
        return 0;
    }
    std::array<std::string_view, 3> literals{};
    std::size_t literalCount = 0;
    for (std::string_view literal : {lit1, lit2, lit3}) {
        if (!literal.empty() && literal.size() <= text.size()) {
            literals[literalCount++] = literal;
        }
    }
    if (literalCount == 0) {
        return 0;
    }
    // One sweep that stops at the first hit of any literal, so a caller walking the text with
    // this function stays linear even when one of the literals never occurs.
    std::array<bool, 256> isFirstByte{};
    for (std::size_t k = 0; k < literalCount; ++k) {
        isFirstByte[static_cast<unsigned char>(literals[k][0])] = true;
    }
    const char* base = text.data();
    for (std::size_t i = startIndex(start); i < text.size(); ++i) {
        if (!isFirstByte[static_cast<unsigned char>(base[i])]) {
            continue;
        }
        for (std::size_t k = 0; k < literalCount; ++k) {
            if (StartsWithAt(text, i, literals[k])) {
                return toPos(i);
            }
        }
    }
    return 0;
}

Pos PosBefore(std::string_view text, std::string_view literal, Pos start, Pos limit) {
    if (limit <= 1) {
        return 0;
    }
    // The first occurrence decides: if it does not end before limit, no later one does. Searching
    // only the stretch before limit keeps the scan from running on to the end of the text.
    const std::string_view window = text.substr(0, std::min(text.size(), static_cast<std::size_t>(limit - 1)));
    return PosFrom(window, literal, start);
}

Pos LastPos(std::string_view text, std::string_view literal, Pos from) {
    if (literal.empty() || literal.size() > text.size()) {
        return 0;
    }
    if (from == 0) {
        from = lengthOf(text);
    }
    if (from < 1) {
        return 0;
    }
    // An occurrence must lie wholly inside the text, so the last candidate start is bounded by
    // the literal's length as well as by from.
    std::size_t candidate = std::min(static_cast<std::size_t>(from - 1), text.size() - literal.size());
    const char* base = text.data();
    const unsigned char first = static_cast<unsigned char>(literal[0]);
    for (;;) {
        const void* hit = memrchr(base, first, candidate + 1);
        if (hit == nullptr) {
            return 0;
        }
        candidate = static_cast<std::size_t>(static_cast<const char*>(hit) - base);
        if (std::memcmp(base + candidate, literal.data(), literal.size()) == 0) {
            return toPos(candidate);
        }
        if (candidate == 0) {
            return 0;
        }
        --candidate;
    }
}

std::string TextBetween(std::string_view text, std::string_view open, std::string_view close, bool ignoreCase) {
    const Pos a = PosFrom(text, open, 1, ignoreCase);
    if (a == 0) {
        return {};
    }
    const Pos s = a + lengthOf(open);
    const Pos b = PosFrom(text, close, s, ignoreCase);
    return b > s ? Copy(text, s, b - s) : std::string();
}

std::string SpanBetween(std::string_view text, std::string_view open, std::string_view close) {
    return SpanBetweenFrom(text, open, close, 1);
}

std::string SpanBetweenFrom(std::string_view text, std::string_view open, std::string_view close, Pos start) {
    const Pos a = PosFrom(text, open, start);
    if (a == 0) {
        return {};
    }
    const Pos b = PosFrom(text, close, a + lengthOf(open));
    if (b == 0) {
        return {};
    }
    return Copy(text, a, b + lengthOf(close) - a);
}

std::string ReplaceAll(std::string_view text, std::string_view find, std::string_view replacement, bool ignoreCase) {
    std::size_t hit = findAt(text, find, 0, ignoreCase);
    if (hit == kNone) {
        return std::string(text);
    }
    // Enough room when the replacement is not longer than find; otherwise the string grows
    // geometrically, still linear overall.
    TextRebuild result(text, replacement.size() > find.size() ? text.size() / 4 + kGrowthStep : 0);
    while (hit != kNone) {
        result.replace(hit, hit + find.size(), replacement);
        hit = findAt(text, find, hit + find.size(), ignoreCase);
    }
    return result.finish();
}

void ReplaceAllInPlace(std::string& text, std::string_view find, std::string_view replacement, bool ignoreCase) {
    std::size_t hit = findAt(text, find, 0, ignoreCase);
    if (hit == kNone)
        return;
    if (replacement.size() > find.size()) {
        text = ReplaceAll(text, find, replacement, ignoreCase);
        return;
    }
    InPlaceEdit edit(text);
    while (hit != kNone) {
        edit.replace(hit, hit + find.size(), replacement);
        hit = findAt(text, find, hit + find.size(), ignoreCase);
    }
    edit.finish();
}

StringList SplitString(std::string_view text, std::string_view separator) {
    StringList pieces;
    std::size_t pieceStart = 0;
    if (!separator.empty() && text.size() >= 2) {
        // The last byte never starts a separator, so the last candidate start is the byte before it.
        const std::size_t lastStart = text.size() - 2;
        std::size_t from = 0;
        while (from <= lastStart) {
            const std::size_t hit = FindLiteral(text, separator, from);
            if (hit == kNone || hit > lastStart) {
                break;
            }
            pieces.emplace_back(text.substr(pieceStart, hit - pieceStart));
            pieceStart = hit + separator.size();
            // The byte right after a separator is passed over: it never starts another one.
            from = pieceStart + 1;
        }
    }
    pieces.emplace_back(text.substr(pieceStart));
    return pieces;
}

std::string JoinList(const StringList& list, std::string_view separator) {
    return joinTexts(list, separator);
}

std::string JoinArray(std::span<const std::string> items, std::string_view separator) {
    return joinTexts(items, separator);
}

void AppendRange(std::string& buffer, Pos& writePos, std::string_view source, Pos first, Pos last) {
    // A stretch reaching outside source is clipped to it rather than read out of bounds.
    first = std::max<Pos>(first, 1);
    last = std::min(last, lengthOf(source));
    if (last < first) {
        return;
    }
    if (writePos < 1) {
        writePos = 1;
    }
    const std::size_t count = static_cast<std::size_t>(last - first + 1);
    const std::size_t at = static_cast<std::size_t>(writePos - 1);
    // Keep at least one byte of room past writePos, as the sweeps expect after every call.
    const std::size_t needed = at + count + 1;
    if (buffer.size() < needed) {
        // Geometric growth keeps a sweep of many short stretches linear in its output.
        buffer.resize(std::max(needed + kGrowthStep, buffer.size() + buffer.size() / 2));
    }
    std::memcpy(buffer.data() + at, source.data() + (first - 1), count);
    writePos += static_cast<Pos>(count);
}

} // namespace quillet
