#include "text/Scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace quillet {

namespace {

constexpr unsigned char foldAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + ('a' - 'A')) : c;
}

bool literalAt(const char* at, std::string_view literal, bool fold) {
    if (!fold)
        return std::memcmp(at, literal.data(), literal.size()) == 0;
    for (std::size_t k = 0; k < literal.size(); ++k) {
        if (foldAscii(static_cast<unsigned char>(at[k])) != foldAscii(static_cast<unsigned char>(literal[k])))
            return false;
    }
    return true;
}

#if defined(__SSE2__)
// Which of sixteen places hold one byte of a literal: a byte to compare with and what is OR-ed
// into the text's bytes first (0x20 folds A-Z onto a-z when the literal's byte is a letter and
// case is ignored).
struct ByteProbe {
    __m128i want;
    __m128i fold;

    ByteProbe(char c, bool ignoreCase) {
        const auto lower = foldAscii(static_cast<unsigned char>(c));
        const bool letter = ignoreCase && lower >= 'a' && lower <= 'z';
        want = _mm_set1_epi8(static_cast<char>(letter ? lower : static_cast<unsigned char>(c)));
        fold = _mm_set1_epi8(static_cast<char>(letter ? 0x20 : 0));
    }
    __m128i test(const char* at) const {
        return _mm_cmpeq_epi8(_mm_or_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), fold), want);
    }
};
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define QUILLET_FIND_AVX2 1
// The blocks of findLong thirty-two places at a time, for processors with AVX2 (chosen at run
// time, so that the program still runs on any x86-64). Returns the first match among the places
// from `from` up to the last whole block, and sets `from` to the first place not yet tested.
__attribute__((target("avx2"))) std::size_t findBlocksAvx2(std::string_view text, std::string_view literal,
                                                           std::size_t& from, bool fold) {
    const std::size_t m = literal.size();
    const std::size_t lastStart = text.size() - m;
    const char* base = text.data();
    // For each of the four bytes tested: the byte to compare with, and what is OR-ed into the
    // text's bytes first (0x20 folds A-Z when the byte is a letter and case is ignored).
    const std::size_t offsets[4] = {0, m - 1, m > 2 ? std::size_t{1} : std::size_t{0}, m > 2 ? m - 2 : std::size_t{0}};
    __m256i want[4];
    __m256i folds[4];
    for (int k = 0; k < 4; ++k) {
        const auto lower = foldAscii(static_cast<unsigned char>(literal[offsets[k]]));
        const bool letter = fold && lower >= 'a' && lower <= 'z';
        want[k] = _mm256_set1_epi8(static_cast<char>(letter ? lower : static_cast<unsigned char>(literal[offsets[k]])));
        folds[k] = _mm256_set1_epi8(static_cast<char>(letter ? 0x20 : 0));
    }
    std::size_t i = from;
    for (; i + 32 <= lastStart + 1; i += 32) {
        const char* block = base + i;
        __m256i hits = _mm256_set1_epi8(static_cast<char>(0xff));
        for (int k = 0; k < 4; ++k) {
            const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + offsets[k]));
            hits = _mm256_and_si256(hits, _mm256_cmpeq_epi8(_mm256_or_si256(bytes, folds[k]), want[k]));
        }
        auto mask = static_cast<unsigned>(_mm256_movemask_epi8(hits));
        while (mask != 0) {
            const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
            if (m <= 4 || literalAt(block + k, literal, fold)) {
                from = i;
                return i + k;
            }
            mask &= mask - 1;
        }
    }
    from = i;
    return kNone;
}

bool hasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// 0-based index of the first occurrence of literal (at least two bytes) that starts at or after
// from, comparing with A-Z folded to a-z when fold is set; npos when there is none. Markup is dense
// with "<" and ">", so a search that stops at every occurrence of the first byte stops at every
// tag: this one tests thirty-two (AVX2) or sixteen places at once by the literal's first two and
// last two bytes (which tell "<p>" from "<r>" and "</t>" from "</r>") and compares in full only
// where all fit.
std::size_t findLong(std::string_view text, std::string_view literal, std::size_t from, bool fold) {
    const std::size_t m = literal.size();
    const std::size_t lastStart = text.size() - m;
    const char* base = text.data();
    std::size_t i = from;
#if defined(QUILLET_FIND_AVX2)
    if (i + 32 <= lastStart + 1 && hasAvx2()) {
        if (const std::size_t hit = findBlocksAvx2(text, literal, i, fold); hit != kNone)
            return hit;
    }
#endif
#if defined(__SSE2__)
    // A block's loads reach base + i + m - 1 + 15; a text too short for one block skips the set-up.
    if (i + 16 <= lastStart + 1) {
        const ByteProbe first(literal[0], fold);
        const ByteProbe last(literal[m - 1], fold);
        // For two bytes the first and last are all; from three on, the second and the one before
        // the last as well.
        const ByteProbe second(literal[m > 2 ? 1 : 0], fold);
        const ByteProbe beforeLast(literal[m > 2 ? m - 2 : 0], fold);
        for (; i + 16 <= lastStart + 1; i += 16) {
            const char* block = base + i;
            __m128i hits = _mm_and_si128(first.test(block), last.test(block + m - 1));
            if (m > 2)
                hits = _mm_and_si128(hits, _mm_and_si128(second.test(block + 1), beforeLast.test(block + m - 2)));
            auto mask = static_cast<unsigned>(_mm_movemask_epi8(hits));
            while (mask != 0) {
                const auto k = static_cast<std::size_t>(__builtin_ctz(mask));
                if (m <= 4 || literalAt(block + k, literal, fold))
                    return i + k;
                mask &= mask - 1;
            }
        }
    }
#endif
    // The last places (and short texts): the first byte is tested before the whole literal.
    const auto lead = static_cast<unsigned char>(fold ? foldAscii(static_cast<unsigned char>(literal[0])) : literal[0]);
    for (; i <= lastStart; ++i) {
        const auto c = static_cast<unsigned char>(base[i]);
        if ((fold ? foldAscii(c) : c) == lead && literalAt(base + i, literal, fold))
            return i;
    }
    return kNone;
}

// 0-based index of the first occurrence of literal lying wholly inside text and starting at or
// after from; npos when there is none or literal is empty. No copy of the text is made: the
// passes call this in loops over the whole document.
std::size_t findAt(std::string_view text, std::string_view literal, std::size_t from, bool ignoreCase) {
    if (literal.empty() || literal.size() > text.size() || from > text.size() - literal.size()) {
        return kNone;
    }
    if (literal.size() == 1 && !ignoreCase)
        return FindByte(text, from, literal[0]);
    if (literal.size() == 1) {
        const auto lower = foldAscii(static_cast<unsigned char>(literal[0]));
        for (std::size_t i = from; i < text.size(); ++i) {
            if (foldAscii(static_cast<unsigned char>(text[i])) == lower)
                return i;
        }
        return kNone;
    }
    return findLong(text, literal, from, ignoreCase);
}

} // namespace

std::size_t FindByte(std::string_view text, std::size_t from, char c) {
    const char* const base = text.data();
    const std::size_t size = text.size();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; i + 16 <= size; i += 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
        if (hits != 0)
            return i + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    for (; i < size; ++i)
        if (base[i] == c)
            return i;
    return kNone;
}

std::size_t FindLiteralFolded(std::string_view text, std::string_view literal, std::size_t from) {
    return findAt(text, literal, from, true);
}

std::size_t FindLiteral(std::string_view text, std::string_view literal, std::size_t from) {
    if (literal.empty())
        return from <= text.size() ? from : kNone;
    return findAt(text, literal, from, false);
}

std::string_view AttributeOf(std::string_view tag, std::string_view name) {
    for (std::size_t at = FindLiteral(tag, name); at != kNone; at = FindLiteral(tag, name, at + 1)) {
        const std::size_t eq = at + name.size();
        if (at == 0 || !IsXmlSpace(tag[at - 1]) || eq + 1 >= tag.size() || tag[eq] != '=')
            continue;
        const char quote = tag[eq + 1];
        if (quote != '"' && quote != '\'')
            continue;
        const std::size_t close = tag.find(quote, eq + 2);
        return close == std::string_view::npos ? std::string_view() : tag.substr(eq + 2, close - eq - 2);
    }
    return {};
}

} // namespace quillet
