// Footnotes and endnotes: the references in the body are numbered and linked, and the notes they
// refer to are put at the end of the body, where the pass sequence converts them with the body.

#include "engine/Passes.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {

// What tells one kind of note from the other: its element names, the page's anchor names, and the
// marker its relationship identifiers carry in the context.
struct NoteNames {
    std::string_view note;      // "footnote": the note element
    std::string_view mark;      // "footnoteRef": the note's own mark
    std::string_view anchor;    // "fn": the note is "#fn-N", its reference "#fnref-N"
    std::string_view relPrefix; // put before each relationship identifier of the notes part
};

constexpr NoteNames kFootnoteNames{"footnote", "footnoteRef", "fn", "footnotes:"};
constexpr NoteNames kEndnoteNames{"endnote", "endnoteRef", "en", "endnotes:"};

const NoteNames& namesOf(NoteKind kind) {
    return kind == NoteKind::Footnote ? kFootnoteNames : kEndnoteNames;
}

constexpr std::string_view kWordPrefix = "w:";

// The length of "<" + the optional "w:" prefix when the tag starting at lt is named name that way
// ("<w:name" or "<name", then ">", "/" or white space); 0 when it is not.
std::size_t tagOpening(std::string_view text, std::size_t lt, std::string_view name) {
    if (lt >= text.size() || text[lt] != '<')
        return 0;
    const std::size_t opening = StartsWithAt(text, lt + 1, kWordPrefix) ? 1 + kWordPrefix.size() : 1;
    const std::size_t after = lt + opening + name.size();
    if (!StartsWithAt(text, lt + opening, name) || after >= text.size())
        return 0;
    return text[after] == '>' || text[after] == '/' || IsXmlSpace(text[after]) ? opening : 0;
}

// Where the end tag of name ("</w:name>" or "</name>") at at ends, or kNone when there is none.
std::size_t endTagEnd(std::string_view text, std::size_t at, std::string_view name) {
    if (!StartsWithAt(text, at, "</"))
        return kNone;
    std::size_t n = at + 2;
    if (StartsWithAt(text, n, kWordPrefix))
        n += kWordPrefix.size();
    if (!StartsWithAt(text, n, name) || !StartsWithAt(text, n + name.size(), ">"))
        return kNone;
    return n + name.size() + 1;
}

// The first end tag of name at or after from: its start, and its end in endOut; kNone when none.
std::size_t findEndTag(std::string_view text, std::string_view name, std::size_t from, std::size_t& endOut) {
    for (std::size_t at = FindLiteral(text, name, from); at != kNone; at = FindLiteral(text, name, at + 1)) {
        for (const std::size_t back : {std::size_t{2}, 2 + kWordPrefix.size()}) {
            if (at < back)
                continue;
            const std::size_t end = endTagEnd(text, at - back, name);
            if (end != kNone) {
                endOut = end;
                return at - back;
            }
        }
    }
    return kNone;
}

// The value of a WordprocessingML attribute in a tag, written with its "w:" prefix or without.
std::string_view wordAttribute(std::string_view tag, std::string_view name) {
    const std::string prefixed = std::string(kWordPrefix) + std::string(name);
    const std::string_view value = AttributeOf(tag, prefixed);
    return value.empty() ? AttributeOf(tag, name) : value;
}

// Note identifiers are whole numbers; anything else names no note (and never reaches the page).
bool isNoteId(std::string_view id) {
    std::size_t digits = id.starts_with('-') ? 1 : 0;
    if (id.size() == digits || id.size() - digits > 10)
        return false;
    for (; digits < id.size(); ++digits)
        if (id[digits] < '0' || id[digits] > '9')
            return false;
    return true;
}

bool isOn(std::string_view value) {
    return value == "1" || value == "true" || value == "on";
}

// One note of a notes part that the body refers to.
struct Note {
    std::string_view id;
    std::string_view content; // between the note's start and end tags
    bool shown = false;       // a separator note is never shown
    bool listed = false;      // referred to by the body
    int number = 0;           // 0 while no numbered reference has reached it
};

// The notes of one part by identifier, read at the first reference of its kind; the first note
// with an identifier wins. Views point into the part's text.
class NoteIndex {
public:
    NoteIndex(std::string_view part, const NoteNames& names) : m_part(part), m_names(names) {}

    Note* find(std::string_view id) {
        if (!m_built)
            build();
        const auto found = m_notes.find(id);
        return found == m_notes.end() || !found->second.shown ? nullptr : &found->second;
    }

private:
    void build() {
        m_built = true;
        const std::string_view text = m_part;
        const std::string_view name = m_names.note;
        for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<')) {
            const std::size_t opening = tagOpening(text, lt, name);
            if (opening == 0)
                continue;
            const std::size_t gt = FindByte(text, lt, '>');
            if (gt == kNone)
                return;
            const std::string_view tag = text.substr(lt, gt - lt);
            Note note;
            note.id = wordAttribute(tag, "id");
            const std::string_view type = wordAttribute(tag, "type");
            note.shown = isNoteId(note.id) && (type.empty() || type == "normal");
            std::size_t next = gt;
            if (text[gt - 1] != '/') {
                std::size_t end = kNone;
                const std::size_t endTag = findEndTag(text, name, gt + 1, end);
                // A note whose end tag is missing is broken markup: it is not shown.
                if (endTag == kNone)
                    return;
                note.content = text.substr(gt + 1, endTag - gt - 1);
                next = end - 1;
            }
            m_notes.try_emplace(note.id, note);
            lt = next;
        }
    }

    std::string_view m_part;
    const NoteNames& m_names;
    bool m_built = false;
    std::unordered_map<std::string_view, Note> m_notes;
};

// The mark of a note or of a reference to it: "<sup><a FIRST SECOND>K</a></sup>", or an empty
// anchor without a number.
void appendMark(std::string& out, std::string_view first, std::string_view second, int number) {
    if (number > 0)
        out += "<sup>";
    out += "<a ";
    out += first;
    out += ' ';
    out += second;
    out += '>';
    if (number > 0) {
        out += std::to_string(number);
        out += "</a></sup>";
    } else {
        out += "</a>";
    }
}

std::string anchorAttribute(std::string_view attribute, std::string_view value) {
    std::string text(attribute);
    text += "=\"";
    text += value;
    text += '"';
    return text;
}

// The attributes that name a relationship of the part, as the passes read them.
bool isRelationshipAttribute(std::string_view tag, std::size_t at) {
    if (StartsWithAt(tag, at, "o:relid="))
        return true;
    if (!StartsWithAt(tag, at, "r:"))
        return false;
    std::size_t i = at + 2;
    while (i < tag.size() && ((tag[i] >= 'a' && tag[i] <= 'z') || (tag[i] >= 'A' && tag[i] <= 'Z')))
        ++i;
    return i > at + 2 && i < tag.size() && tag[i] == '=';
}

// Appends a note's content to out: each of its own marks becomes the note's mark (put before the
// content when it has none), and every relationship identifier gets the part's marker.
void appendNote(std::string& out, const Note& note, const NoteNames& names) {
    const std::string_view text = note.content;
    const std::string self = std::string(names.anchor) + "-" + std::string(note.id);
    const std::string back = std::string(names.anchor) + "ref-" + std::string(note.id);
    const std::string name = anchorAttribute("name", self);
    const std::string href = anchorAttribute("href", "#" + back);

    std::string marked;
    bool hasMark = false;
    TextRebuild rebuilt(text, 64);
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone; lt = FindByte(text, lt + 1, '<')) {
        const std::size_t gt = FindByte(text, lt, '>');
        if (gt == kNone)
            break;
        if (tagOpening(text, lt, names.mark) != 0) {
            std::size_t end = gt + 1;
            if (const std::size_t endTag = endTagEnd(text, end, names.mark); text[gt - 1] != '/' && endTag != kNone)
                end = endTag;
            marked.clear();
            appendMark(marked, name, href, note.number);
            rebuilt.replace(lt, end, marked);
            hasMark = true;
            lt = end - 1;
            continue;
        }
        for (std::size_t i = lt + 1; i < gt; ++i) {
            if (IsXmlSpace(text[i - 1]) && isRelationshipAttribute(text, i)) {
                const std::size_t quote = FindByte(text, i, '=') + 1;
                if (quote < gt && (text[quote] == '"' || text[quote] == '\'')) {
                    rebuilt.copyTo(quote + 1);
                    rebuilt.put(names.relPrefix);
                }
            }
        }
        lt = gt;
    }
    if (!hasMark)
        appendMark(out, name, href, note.number);
    out += rebuilt.finish();
}

// Where the notes go: right before the body's final section properties (the section properties
// that end the body), else right before the body's end tag, else at the end of the text.
std::size_t notesPlace(std::string_view text) {
    std::size_t bodyEndTagEnd = kNone;
    std::size_t place = findEndTag(text, "body", 0, bodyEndTagEnd);
    if (place == kNone)
        place = text.size();
    std::size_t last = place;
    while (last > 0 && IsXmlSpace(text[last - 1]))
        --last;
    const std::string_view before = text.substr(0, last);
    if (before.ends_with("/>")) {
        const std::size_t lt = before.rfind('<');
        return lt != kNone && tagOpening(text, lt, "sectPr") != 0 ? lt : place;
    }
    const std::size_t endTag = before.rfind("</");
    if (endTag == kNone || endTagEnd(text, endTag, "sectPr") != last)
        return place;
    constexpr std::string_view kName = "sectPr";
    for (std::size_t at = before.rfind(kName, endTag); at != kNone && at > 0; at = before.rfind(kName, at - 1)) {
        if (tagOpening(text, at - 1, kName) == 1)
            return at - 1;
        if (at >= 1 + kWordPrefix.size() && tagOpening(text, at - 1 - kWordPrefix.size(), kName) != 0)
            return at - 1 - kWordPrefix.size();
    }
    return place;
}

// The reference tag at lt: its kind, identifier, whether a custom mark follows, and its end
// (through a directly following end tag of its own).
struct Reference {
    NoteKind kind = NoteKind::Footnote;
    std::string_view id;
    bool customMark = false;
    std::size_t end = kNone;
};

bool readReference(std::string_view text, std::size_t lt, Reference& reference) {
    static constexpr std::string_view kFootnoteReference = "footnoteReference";
    static constexpr std::string_view kEndnoteReference = "endnoteReference";
    std::string_view name = kFootnoteReference;
    if (tagOpening(text, lt, kFootnoteReference) != 0) {
        reference.kind = NoteKind::Footnote;
    } else if (tagOpening(text, lt, kEndnoteReference) != 0) {
        reference.kind = NoteKind::Endnote;
        name = kEndnoteReference;
    } else {
        return false;
    }
    const std::size_t gt = FindByte(text, lt, '>');
    if (gt == kNone)
        return false;
    const std::string_view tag = text.substr(lt, gt - lt);
    reference.id = wordAttribute(tag, "id");
    reference.customMark = isOn(wordAttribute(tag, "customMarkFollows"));
    reference.end = gt + 1;
    if (text[gt - 1] != '/') {
        const std::size_t end = endTagEnd(text, gt + 1, name);
        if (end != kNone)
            reference.end = end;
    }
    return true;
}

} // namespace

void AddNotesPart(ConversionContext& ctx, NoteKind kind, std::string xml, std::string_view rels) {
    (kind == NoteKind::Footnote ? ctx.footnotesXml : ctx.endnotesXml) = std::move(xml);
    // The part's relationships join the main part's, each identifier marked as the part's own.
    const std::string_view prefix = namesOf(kind).relPrefix;
    constexpr std::string_view kOpen = "<Relationship";
    TextRebuild out(rels, 64);
    for (std::size_t at = FindLiteral(rels, kOpen); at != kNone; at = FindLiteral(rels, kOpen, at + 1)) {
        const std::size_t attrs = at + kOpen.size();
        if (attrs >= rels.size() || !IsXmlSpace(rels[attrs]))
            continue;
        const std::size_t close = FindByte(rels, attrs, '>');
        const std::string_view element = rels.substr(attrs, close == kNone ? kNone : close - attrs);
        const std::string_view id = AttributeOf(element, "Id");
        if (id.data() == nullptr)
            continue;
        out.copyTo(static_cast<std::size_t>(id.data() - rels.data()));
        out.put(prefix);
    }
    ctx.relsText += out.finish();
}

void NotesPass(ConversionContext& ctx) {
    if (ctx.footnotesXml.empty() && ctx.endnotesXml.empty())
        return;
    const std::string_view text = ctx.workText;
    // Most documents refer to no note: one look for what both reference names end with.
    constexpr std::string_view kReference = "noteReference";
    std::size_t hit = FindLiteral(text, kReference);
    if (hit == kNone)
        return;
    const std::size_t place = notesPlace(text);

    NoteIndex footnotes(ctx.footnotesXml, kFootnoteNames);
    NoteIndex endnotes(ctx.endnotesXml, kEndnoteNames);
    std::vector<Note*> listed[2];
    int counts[2] = {0, 0};
    TextRebuild out(text, 64);
    std::string mark;
    for (; hit != kNone && hit < place; hit = FindLiteral(text, kReference, hit + kReference.size())) {
        // "<w:" or "<" and the kind's first letters stand before the hit.
        const std::size_t stem = hit >= 4 && StartsWithAt(text, hit - 4, "foot") ? 4 : 3;
        if (hit < stem + 1)
            continue;
        std::size_t lt = hit - stem - 1;
        if (text[lt] != '<' && lt >= kWordPrefix.size())
            lt -= kWordPrefix.size();
        Reference reference;
        if (lt < out.copied() || !readReference(text, lt, reference) || reference.end > place)
            continue;
        const std::size_t k = reference.kind == NoteKind::Footnote ? 0 : 1;
        // A reference to a note that is not there (or not shown) stays as it stands.
        Note* note = isNoteId(reference.id) ? (k == 0 ? footnotes : endnotes).find(reference.id) : nullptr;
        if (note == nullptr)
            continue;
        if (!note->listed) {
            note->listed = true;
            listed[k].push_back(note);
        }
        if (!reference.customMark && note->number == 0)
            note->number = ++counts[k];
        const std::string_view anchor = namesOf(reference.kind).anchor;
        const std::string id(reference.id);
        mark.clear();
        appendMark(mark, anchorAttribute("href", "#" + std::string(anchor) + "-" + id),
                   anchorAttribute("name", std::string(anchor) + "ref-" + id), reference.customMark ? 0 : note->number);
        out.replace(lt, reference.end, mark);
        hit = reference.end - kReference.size();
    }
    if (listed[0].empty() && listed[1].empty())
        return;

    std::string notes = "<hr/>";
    for (std::size_t k = 0; k < 2; ++k)
        for (const Note* note : listed[k])
            appendNote(notes, *note, k == 0 ? kFootnoteNames : kEndnoteNames);
    out.copyTo(place);
    out.put(notes);
    ctx.workText = out.finish();
}

} // namespace quillet
