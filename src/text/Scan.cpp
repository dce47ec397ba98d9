#include "text/Scan.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

template <bool Fold>
bool literalAt(const char* at, std::string_view literal) {
    if constexpr (!Fold) {
        return std::memcmp(at, literal.data(), literal.size()) == 0;
    } else {
        for (std::size_t k = 0; k < literal.size(); ++k) {
            if (FoldAscii(at[k]) != FoldAscii(literal[k]))
                return false;
        }
        return true;
    }
}

#if defined(__SSE2__)
// Which of sixteen places hold one byte of a literal. Folded, a letter is compared with its lower
// case after 0x20 is OR-ed into the text's bytes, which puts A-Z onto a-z.
template <bool Fold>
class ByteProbe {
public:
    explicit ByteProbe(char c) {
        const char lower = FoldAscii(c);
        const bool letter = Fold && lower >= 'a' && lower <= 'z';
        m_want = _mm_set1_epi8(letter ? lower : c);
        m_fold = _mm_set1_epi8(static_cast<char>(letter ? 0x20 : 0));
    }
    __m128i test(const char* at) const {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        if constexpr (Fold)
            return _mm_cmpeq_epi8(_mm_or_si128(bytes, m_fold), m_want);
        else
            return _mm_cmpeq_epi8(bytes, m_want);
    }

private:
    __m128i m_want;
    __m128i m_fold;
};
#endif

// The first occurrence of literal (at least two bytes) starting at or after from, where from is at
// most the text's length less the literal's; kNone when there is none. Markup is dense with "<",
// so a search that stops at every occurrence of the first byte stops at every tag: this one sifts
// sixteen places at a time by the literal's first and last bytes (which tell "<p>" from "<r>" and
// "</t>" from "</r>") and compares the bytes between only where both fit. Sifting by more bytes,
// thirty-two places at a time (AVX2), or memmem and std::string_view::find all measure slower on
// document text, over whole documents and within single elements alike (bench/ScanBench.cpp).
template <bool Fold>
std::size_t siftSearch(std::string_view text, std::string_view literal, std::size_t from) {
    const std::size_t n = literal.size();
    const std::size_t lastStart = text.size() - n;
    const char* const base = text.data();
    const std::string_view between = literal.substr(1, n - 2);
    std::size_t i = from;
#if defined(__SSE2__)
    // A block's loads reach base + i + n - 1 + 15; a text too short for one block skips the set-up.
    if (i + 15 <= lastStart) {
        const ByteProbe<Fold> first(literal[0]);
        const ByteProbe<Fold> last(literal[n - 1]);
        for (; i + 15 <= lastStart; i += 16) {
            auto hits = static_cast<unsigned>(
                _mm_movemask_epi8(_mm_and_si128(first.test(base + i), last.test(base + i + n - 1))));
            while (hits != 0) {
                const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
                if (literalAt<Fold>(base + at + 1, between))
                    return at;
                hits &= hits - 1;
            }
        }
    }
#endif
    // The last places (and short texts).
    for (; i <= lastStart; ++i)
        if (literalAt<Fold>(base + i, literal))
            return i;
    return kNone;
}

} // namespace

std::size_t FindByte(std::string_view text, std::size_t from, char c) {
    const char* const base = text.data();
    const std::size_t size = text.size();
    // From here on i <= size, so the block test below cannot wrap however large from was.
    if (from >= size)
        return kNone;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi8(c);
    for (; size - i >= 16; i += 16) {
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
    if (literal.empty() || literal.size() > text.size() || from > text.size() - literal.size())
        return kNone;
    if (literal.size() == 1) {
        const char lower = FoldAscii(literal[0]);
        for (std::size_t i = from; i < text.size(); ++i) {
            if (FoldAscii(text[i]) == lower)
                return i;
        }
        return kNone;
    }
    return siftSearch<true>(text, literal, from);
}

std::size_t FindLiteral(std::string_view text, std::string_view literal, std::size_t from) {
    if (literal.empty())
        return from <= text.size() ? from : kNone;
    if (literal.size() > text.size() || from > text.size() - literal.size())
        return kNone;
    if (literal.size() == 1)
        return FindByte(text, from, literal[0]);
    return siftSearch<false>(text, literal, from);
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
