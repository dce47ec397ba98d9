#pragma once
// The two ways a pass rebuilds a text. TextRebuild writes a new text front to back from the old one
// and what replaces parts of it: ordered edits applied in one sweep, for passes whose result may
// grow. InPlaceEdit rewrites a text in its own buffer, for passes whose every replacement is no
// longer than what it replaces, so the text only shrinks. Both take positions as 0-based indices
// into the text as it was, in increasing order, and both cost the length of the text.

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {

// Builds the rewritten copy of source in one left-to-right sweep. The copy position only moves
// forward: copyTo appends the source up to an index, skipTo drops it, put appends generated text.
// source must stay alive and unchanged until finish() or finishInto().
class TextRebuild {
public:
    // While one lives, the text each finishInto on its thread replaces is kept, and the next
    // TextRebuild started on the thread writes into that memory instead of fresh memory: a pass
    // that rebuilds a long text several times in a row writes into pages already in use, which
    // costs much less than touching new ones (bench/TablesBench.cpp). Scopes nest; the kept text
    // goes with the scope.
    class Reuse {
    public:
        Reuse() : m_previous(t_room) { t_room = &m_room; }
        ~Reuse() { t_room = m_previous; }
        Reuse(const Reuse&) = delete;
        Reuse& operator=(const Reuse&) = delete;

    private:
        std::string m_room;
        std::string* m_previous;
    };

    explicit TextRebuild(std::string_view source, std::size_t extra = 1024) : m_source(source) {
        if (t_room != nullptr) {
            m_out = std::move(*t_room);
            m_out.clear();
        }
        m_out.reserve(source.size() + extra);
    }

    // Index of the first source byte not yet copied or skipped.
    std::size_t copied() const { return m_copied; }
    void copyTo(std::size_t to) {
        if (to > m_copied) {
            m_out.append(m_source.substr(m_copied, to - m_copied));
            m_copied = to;
        }
    }
    void skipTo(std::size_t to) { m_copied = std::max(m_copied, to); }
    void put(std::string_view text) { m_out.append(text); }
    // Replaces the source bytes [from, to) by replacement.
    void replace(std::size_t from, std::size_t to, std::string_view replacement = {}) {
        copyTo(from);
        put(replacement);
        skipTo(to);
    }
    // Copies the rest and hands the new text over.
    std::string finish() {
        copyTo(m_source.size());
        return std::move(m_out);
    }
    // Copies the rest and puts the new text in the place of text, the string source views; within
    // a Reuse scope the text replaced is kept for the next rebuild.
    void finishInto(std::string& text) {
        std::string next = finish();
        if (t_room != nullptr)
            *t_room = std::move(text);
        text = std::move(next);
    }

private:
    static inline thread_local std::string* t_room = nullptr;

    std::string_view m_source;
    std::string m_out;
    std::size_t m_copied = 0;
};

// Rewrites a text in place, front to back, where each stretch is replaced by a text no longer than
// itself, so the write position never passes the read position. Positions are those of the text as
// it was; the text is only valid again after finish().
class InPlaceEdit {
public:
    explicit InPlaceEdit(std::string& text) : m_text(text) {}

    // Keeps the unread bytes before at (at >= the read position).
    void keep(std::size_t at) {
        if (m_write != m_read)
            std::memmove(m_text.data() + m_write, m_text.data() + m_read, at - m_read);
        m_write += at - m_read;
        m_read = at;
    }
    // Writes bytes from outside the text or from its unread part.
    void put(std::string_view bytes) {
        if (bytes.empty())
            return;
        std::memmove(m_text.data() + m_write, bytes.data(), bytes.size());
        m_write += bytes.size();
    }
    // Drops the unread bytes before at.
    void skipTo(std::size_t at) { m_read = at; }
    // Replaces the bytes [from, to) by replacement.
    void replace(std::size_t from, std::size_t to, std::string_view replacement = {}) {
        keep(from);
        put(replacement);
        m_read = to;
    }
    // Keeps the rest and gives the text its new length.
    void finish() {
        keep(m_text.size());
        m_text.resize(m_write);
    }

private:
    std::string& m_text;
    std::size_t m_write = 0;
    std::size_t m_read = 0;
};

// One edit of a text: the bytes [at, at + length) replaced by text (an insertion when length is 0).
struct TextEdit {
    std::size_t at = 0;
    std::size_t length = 0;
    std::string text;
};

// The text with every edit applied in one TextRebuild. Edits are applied in order of their
// offsets; edits at the same offset keep the order in which they were recorded, so an insertion
// recorded later lands after one recorded earlier at the same place. Replaced stretches must not
// overlap one another; an edit reaching past the end of the text is clipped to it.
inline std::string ApplyEdits(std::string_view text, std::vector<TextEdit> edits) {
    const auto byOffset = [](const TextEdit& a, const TextEdit& b) { return a.at < b.at; };
    if (!std::is_sorted(edits.begin(), edits.end(), byOffset))
        std::stable_sort(edits.begin(), edits.end(), byOffset);
    std::size_t grown = 0;
    for (const TextEdit& edit : edits)
        grown += edit.text.size();
    TextRebuild out(text, grown);
    for (const TextEdit& edit : edits) {
        const std::size_t at = std::min(std::max(edit.at, out.copied()), text.size());
        out.replace(at, std::min(text.size(), at + edit.length), edit.text);
    }
    return out.finish();
}

} // namespace quillet
