#include "text/TQvRegExImpl.h"

#include <algorithm>
#include <utility>

namespace quillet {

using namespace regex_detail;

namespace {

constexpr const char* kNeedMatchMessage = "REQUIRE: There must be a successful match first";
constexpr const char* kIndexMessage = "REQUIRE: Index <= SubmatchCount";
constexpr const char* kSourceName = "QvRegEx3";

// Every search refuses empty matches; the not-at-line-start/end flags are never used.
constexpr std::uint32_t kMatchFlags = PCRE2_NOTEMPTY;

// The engine's own text for an error code.
std::string engineMessage(int code) {
    std::array<PCRE2_UCHAR, 256> buffer{};
    if (pcre2_get_error_message(code, buffer.data(), buffer.size()) < 0)
        return "error " + std::to_string(code);
    return reinterpret_cast<const char*>(buffer.data());
}

[[noreturn]] void requireFailed(const char* requirement) {
    throw EQvRegExAssertion(std::string(requirement) + " (" + kSourceName + ")");
}

} // namespace

void TQvRegEx::Impl::requireMatch() const {
    if (execResult <= 0)
        requireFailed(kNeedMatchMessage);
}

void TQvRegEx::Impl::requireSubmatch(int i) const {
    requireMatch();
    if (i < 0 || i >= execResult)
        requireFailed(kIndexMessage);
}

bool TQvRegEx::Impl::search(Pos startPos) {
    // A subject replaced by ReplaceAllIn may be shorter than the stale search stop; never let the
    // engine look past the text actually held.
    const Pos stop = std::min(searchStop, static_cast<Pos>(subject.size()));
    if (stop < startPos || startPos < 1) {
        execResult = -1;
        return false;
    }
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(subject.data());
    const auto length = static_cast<PCRE2_SIZE>(stop);
    const auto offset = static_cast<PCRE2_SIZE>(startPos - 1);
    if (compiled && !compiled->jitCompiled) {
        compiled->bytesSearched += length - offset;
        if (length >= kJitSubjectBytes || compiled->bytesSearched >= kJitTotalBytes) {
            // The JIT is an optimisation only: where it is unavailable the interpreter runs the
            // pattern.
            pcre2_jit_compile(code, PCRE2_JIT_COMPLETE);
            compiled->jitCompiled = true;
        }
    }
    // PCRE2's JIT finds a pattern's literal beginning itself: jumping from one place of that text
    // to the next and matching there, anchored, measured slower on document text
    // (bench/ScanBench.cpp, BM_Regex_).
    int rc = pcre2_match(code, bytes, length, offset, kMatchFlags, matchData, matchContext);
    if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        // The interpreter keeps its backtracking state on the heap and can often finish what the
        // JIT stack could not hold.
        rc = pcre2_match(code, bytes, length, offset, kMatchFlags | PCRE2_NO_JIT, matchData, matchContext);
    }
    // 0 means the offset vector was too small, which the fixed number of pairs rules out for the
    // patterns in use; it is reported as no match.
    execResult = rc;
    if (rc == PCRE2_ERROR_NOMATCH || rc == 0)
        return false;
    if (rc < 0) {
        // The engine gave up (match, depth or heap limit): silently treating that as "no match"
        // would let a pass skip part of a document and still report success.
        execResult = 0;
        throw EQvRegExError("The text is too complex for the search \"" + pattern + "\": " + engineMessage(rc));
    }
    const PCRE2_SIZE* vector = pcre2_get_ovector_pointer(matchData);
    for (int k = 0; k < 2 * rc; ++k)
        offsets[k] = vector[k] == PCRE2_UNSET ? 0 : static_cast<Pos>(vector[k]) + 1;
    searchStart = offsets[1] + (offsets[1] == offsets[0] ? 1 : 0);
    return true;
}

bool TQvRegEx::Impl::find(TQvRegEx& regex, Pos startPos) {
    if (!code)
        regex.Compile();
    if (!search(startPos))
        return false;
    if (regex.OnMatch)
        regex.OnMatch(regex);
    return true;
}

std::string TQvRegEx::Impl::applyCase(std::string text, CaseMode mode) const {
    auto map = [&](const std::array<unsigned char, 256>& table, char& c) {
        c = static_cast<char>(table[static_cast<unsigned char>(c)]);
    };
    switch (mode) {
    case CaseMode::None:
        break;
    case CaseMode::Upper:
        for (char& c : text)
            map(upper, c);
        break;
    case CaseMode::Lower:
        for (char& c : text)
            map(lower, c);
        break;
    case CaseMode::FirstCapital:
        // A lead byte of a multi-byte character maps to itself in the byte-wise case tables, so
        // it is left alone without a special test.
        for (char& c : text)
            map(lower, c);
        if (!text.empty())
            map(upper, text[0]);
        break;
    case CaseMode::Initials: {
        bool wordStart = true;
        for (char& c : text) {
            map(wordStart ? upper : lower, c);
            wordStart = !alnum[static_cast<unsigned char>(c)];
        }
        break;
    }
    }
    return text;
}

void TQvRegEx::Impl::replaceAll(TQvRegEx& regex, std::string text, std::string_view with) {
    // The replacement is taken first: it may be a view of the text that SetSubject releases.
    replacement = with;
    regex.SetSubject(std::move(text));
    if (!regex.Match())
        return;

    const bool expand = replacement.find('$') != std::string::npos;
    const std::string& source = subject;
    std::string result;
    result.reserve(source.size());
    std::size_t copied = 0; // bytes of source already handled
    do {
        const auto start = static_cast<std::size_t>(offsets[0] - 1);
        result.append(source, copied, start - copied);
        if (expand)
            result += regex.ExpandReplacement();
        else
            result += replacement;
        copied = static_cast<std::size_t>(offsets[1] - 1);
    } while (regex.MatchNext());
    result.append(source, copied, std::string::npos);

    // The search state is deliberately left as it was: callers start over with SetSubject.
    subject = std::move(result);
    execResult = 0;
}

void TQvRegEx::SetSubject(std::string text) {
    Impl& d = *m_impl;
    d.subject = std::move(text);
    d.searchStart = 1;
    d.searchStop = static_cast<Pos>(d.subject.size());
    d.execResult = 0;
}

const std::string& TQvRegEx::Subject() const {
    return m_impl->subject;
}

Pos TQvRegEx::SearchStart() const {
    return m_impl->searchStart;
}

Pos TQvRegEx::SearchStop() const {
    return m_impl->searchStop;
}

bool TQvRegEx::Match() {
    return m_impl->find(*this, 1);
}

bool TQvRegEx::MatchNext() {
    return m_impl->find(*this, m_impl->searchStart);
}

bool TQvRegEx::HasMatch() const {
    return m_impl->execResult > 0;
}

std::string TQvRegEx::MatchText() const {
    m_impl->requireMatch();
    return Submatch(0);
}

Pos TQvRegEx::MatchStart() const {
    m_impl->requireMatch();
    return m_impl->offsets[0];
}

Pos TQvRegEx::MatchLength() const {
    m_impl->requireMatch();
    return m_impl->offsets[1] - m_impl->offsets[0];
}

Pos TQvRegEx::MatchEnd() const {
    return HasMatch() ? m_impl->offsets[1] : 0;
}

int TQvRegEx::SubmatchCount() const {
    m_impl->requireMatch();
    return m_impl->execResult - 1;
}

std::string TQvRegEx::Submatch(int i) const {
    const Impl& d = *m_impl;
    d.requireMatch();
    if (i < 0 || i >= d.execResult || d.offsets[2 * i] == 0)
        return {};
    const Pos start = d.offsets[2 * i];
    return d.subject.substr(static_cast<std::size_t>(start - 1),
                            static_cast<std::size_t>(d.offsets[2 * i + 1] - start));
}

Pos TQvRegEx::SubmatchStart(int i) const {
    const Impl& d = *m_impl;
    d.requireSubmatch(i);
    return d.offsets[2 * i];
}

Pos TQvRegEx::SubmatchLength(int i) const {
    const Impl& d = *m_impl;
    d.requireSubmatch(i);
    return d.offsets[2 * i + 1] - d.offsets[2 * i];
}

int TQvRegEx::SubmatchIndex(std::string_view name) {
    if (!m_impl->code) {
        if (m_impl->pattern.empty())
            return PCRE2_ERROR_NOSUBSTRING;
        Compile();
    }
    const std::string terminated(name);
    return pcre2_substring_number_from_name(m_impl->code, reinterpret_cast<PCRE2_SPTR>(terminated.c_str()));
}

std::string TQvRegEx::ExpandReplacement() {
    std::string s = m_impl->replacement;
    std::size_t i = 0;

    // Reads a reference at reading point p for the escape that starts at i. On a reference
    // (n >= 0) the escape is replaced by submatch n (case-mapped) and i moves past the inserted
    // text, which is never scanned again. Returns false when there is no reference there.
    auto reference = [&](std::size_t p, bool bracesAllowed, CaseMode mode) -> bool {
        int n = -1;
        std::size_t end = p;
        if (p < s.size() && isDigit(s[p])) {
            n = s[p] - '0';
            end = p + 1;
            if (p + 1 < s.size() && isDigit(s[p + 1])) {
                const int twoDigits = n * 10 + (s[p + 1] - '0');
                if (twoDigits <= SubmatchCount()) {
                    n = twoDigits;
                    end = p + 2;
                }
            }
        } else if (bracesAllowed && p < s.size() && s[p] == '{') {
            std::size_t q = p + 1;
            if (q < s.size() && isDigit(s[q])) {
                int number = 0;
                for (; q < s.size() && isDigit(s[q]); ++q)
                    number = std::min(number * 10 + (s[q] - '0'), 1000000);
                if (q >= s.size() || s[q] != '}')
                    return false;
                n = number;
            } else if (q < s.size() && isNameStart(s[q])) {
                while (q < s.size() && isNameChar(s[q]))
                    ++q;
                if (q >= s.size() || s[q] != '}')
                    return false;
                n = SubmatchIndex(std::string_view(s).substr(p + 1, q - p - 1));
            } else {
                return false;
            }
            end = q + 1;
        }
        // No digit, no valid brace form, or an unknown name: the escape stays as written.
        if (n < 0)
            return false;
        s.erase(i, end - i);
        if (n > SubmatchCount())
            return true;
        // The case mode applies even when the reference was the whole replacement: "\U1" alone
        // gives the upper-cased submatch, the same as inside a longer text.
        const std::string text = m_impl->applyCase(Submatch(n), mode);
        s.insert(i, text);
        i += text.size();
        return true;
    };

    // The last character is never the start of an escape: a trailing "$" or "\" stays.
    while (i + 1 < s.size()) {
        const char c = s[i];
        if (c == '\\') {
            const char next = s[i + 1];
            if (next == '$' || next == '\\') {
                s.erase(i, 1);
                i += 1;
                continue;
            }
            if (next == 'g' || next == 'G') {
                if (i + 3 < s.size() && s[i + 2] == '<' && isNameStart(s[i + 3])) {
                    std::size_t j = i + 3;
                    while (j < s.size() && isNameChar(s[j]))
                        ++j;
                    if (j < s.size() && s[j] == '>') {
                        const int n = SubmatchIndex(std::string_view(s).substr(i + 3, j - i - 3));
                        const std::string text = n >= 1 ? Submatch(n) : std::string();
                        s.replace(i, j + 1 - i, text);
                        i += text.size();
                    } else {
                        i = j;
                    }
                } else {
                    i += 2;
                }
                continue;
            }
            CaseMode mode = CaseMode::None;
            switch (next) {
            case 'U':
            case 'u':
                mode = CaseMode::Upper;
                break;
            case 'L':
            case 'l':
                mode = CaseMode::Lower;
                break;
            case 'F':
            case 'f':
                mode = CaseMode::FirstCapital;
                break;
            case 'I':
            case 'i':
                mode = CaseMode::Initials;
                break;
            default:
                break;
            }
            if (!reference(mode == CaseMode::None ? i + 1 : i + 2, false, mode))
                ++i;
            continue;
        }
        if (c == '$') {
            if (s[i + 1] == '$') {
                s.erase(i + 1, 1);
                i += 1;
                continue;
            }
            if (!reference(i + 1, true, CaseMode::None))
                ++i;
            continue;
        }
        ++i;
    }
    return s;
}

const std::string& TQvRegEx::ReplaceMatch(std::string_view text) {
    Impl& d = *m_impl;
    d.requireMatch();
    d.replacement = text;
    std::string replaceWith = ExpandReplacement();
    if (OnReplace)
        OnReplace(*this, replaceWith);
    // A handler that started another search has ended this walk.
    d.requireMatch();
    const Pos start = d.offsets[0];
    const Pos length = d.offsets[1] - d.offsets[0];
    d.subject.replace(static_cast<std::size_t>(start - 1), static_cast<std::size_t>(length), replaceWith);
    const Pos delta = static_cast<Pos>(replaceWith.size()) - length;
    d.searchStart += delta;
    d.searchStop += delta;
    d.execResult = 0;
    return d.subject;
}

std::string TQvRegEx::ReplaceAllIn(std::string subject, std::string_view replacement) {
    m_impl->replaceAll(*this, std::move(subject), replacement);
    return m_impl->subject;
}

void TQvRegEx::ReplaceAllInto(std::string& holder, std::string_view replacement) {
    Impl& d = *m_impl;
    try {
        d.replaceAll(*this, std::move(holder), replacement);
    } catch (...) {
        // The subject was handed over intact; give it back so an error loses no text.
        holder = std::move(d.subject);
        SetSubject({});
        throw;
    }
    holder = std::move(d.subject);
    SetSubject({});
}

StringList TQvRegEx::AllMatches(std::string subject) {
    SetSubject(std::move(subject));
    StringList matches;
    if (Match()) {
        do
            matches.push_back(MatchText());
        while (MatchNext());
    }
    return matches;
}

void RegexReplaceAll(std::string& holder, std::string_view pattern, std::string_view replacement) {
    TQvRegEx& regex = SharedRegex();
    regex.SetPattern(pattern);
    // The replacement may view holder, which is handed over below.
    const std::string replaceWith(replacement);
    regex.ReplaceAllInto(holder, replaceWith);
}

void RegexDeleteAll(std::string& holder, std::string_view pattern) {
    RegexReplaceAll(holder, pattern, {});
}

} // namespace quillet
