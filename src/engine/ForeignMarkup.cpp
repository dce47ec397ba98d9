// What a page holds besides its HTML: the tags of elements that a page has no use for, and the data
// that a document stores beside its text (field and form-field data, content-control properties,
// OLE object data, the fallback copy of alternate content, the position and size figures of
// drawings). ForeignContentPass removes the data early, while the elements that hold it are still
// whole; ForeignMarkupPass removes every foreign tag from the finished page, and whatever data is
// left.

#include "engine/Passes.h"
#include "text/Rebuild.h"
#include "text/Scan.h"

#include <vector>

namespace quillet {

namespace {

// The elements a page is made of, the frequent ones first; every other element's tags go.
constexpr std::string_view kPageElements[] = {
    "p",     "span", "td",  "tr",  "b",    "i",    "u",     "a",    "br",    "li",   "img",
    "table", "col",  "div", "sup", "sub",  "s",    "ol",    "ul",   "h1",    "h2",   "h3",
    "h4",    "h5",   "h6",  "hr",  "html", "head", "title", "meta", "style", "body", "blockquote",
};

// What an element is to the sweep.
enum class Role : unsigned char {
    Data,     // stored beside the text: removed with its content
    Fallback, // the copy a reader uses that cannot read the choice before it
    Choice,   // a choice of alternate content
    Shape,    // a drawing, a VML picture or an object: only pictures and text boxes are kept in it
    TextBox,  // a text box's content, whose text is document text
    Align,    // a drawing's horizontal alignment, which the image pass reads before it goes
};

struct Structural {
    std::string_view name;
    Role role;
};

// The elements whose start and end tags the sweep pairs. Names are compared as written (XML names
// are case-sensitive); the "w:" prefix is gone by the time either pass runs.
constexpr Structural kStructural[] = {
    {"fldData", Role::Data},     {"ffData", Role::Data},         {"sdtPr", Role::Data},
    {"sdtEndPr", Role::Data},    {"o:OLEObject", Role::Data},    {"mc:Fallback", Role::Fallback},
    {"mc:Choice", Role::Choice}, {"drawing", Role::Shape},       {"pict", Role::Shape},
    {"object", Role::Shape},     {"txbxContent", Role::TextBox}, {"wp:align", Role::Align},
};
constexpr std::size_t kNotStructural = std::size(kStructural);

bool isAsciiLetter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What a "<" starts. An element's tag is "<" or "</" and a letter, through the next ">" (a "<"
// before it does not end it: a browser reads it as part of the tag too). Comments, CDATA sections,
// declarations and processing instructions are other markup, kept as they are. A "<" followed by
// anything else is text, and so is a tag that never reaches its ">".
struct Markup {
    enum class Type : unsigned char { Element, Other, Text } type = Type::Text;
    std::size_t end = 0; // past the markup
    std::string_view name;
    bool closing = false;
    bool selfClosed = false;
};

Markup readMarkup(std::string_view text, std::size_t lt) {
    Markup markup;
    std::size_t at = lt + 1;
    if (at >= text.size())
        return markup;
    if (text[at] == '!' || text[at] == '?') {
        const std::string_view closer = StartsWithAt(text, lt, "<!--")        ? "-->"
                                        : StartsWithAt(text, lt, "<![CDATA[") ? "]]>"
                                                                              : ">";
        const std::size_t found = FindLiteral(text, closer, at);
        markup.type = Markup::Type::Other;
        markup.end = found == kNone ? text.size() : found + closer.size();
        return markup;
    }
    markup.closing = text[at] == '/';
    if (markup.closing)
        ++at;
    if (at >= text.size() || !isAsciiLetter(text[at]))
        return markup;
    const std::size_t gt = FindByte(text, at, '>');
    if (gt == kNone)
        return markup;
    std::size_t nameEnd = at;
    while (nameEnd < gt && !IsXmlSpace(text[nameEnd]) && text[nameEnd] != '/')
        ++nameEnd;
    markup.type = Markup::Type::Element;
    markup.end = gt + 1;
    markup.name = text.substr(at, nameEnd - at);
    markup.selfClosed = !markup.closing && text[gt - 1] == '/';
    return markup;
}

// Whether a structural element's name can start with c.
bool mayStartStructural(char c) {
    switch (c) {
    case 'd':
    case 'f':
    case 'm':
    case 'o':
    case 'p':
    case 's':
    case 't':
    case 'w':
        return true;
    default:
        return false;
    }
}

std::size_t structuralIndex(std::string_view name) {
    // Most tags are turned away by their first letter.
    if (name.empty() || !mayStartStructural(name.front()))
        return kNotStructural;
    for (std::size_t k = 0; k < std::size(kStructural); ++k)
        if (kStructural[k].name == name)
            return k;
    return kNotStructural;
}

bool isPageElement(std::string_view name) {
    // Page element names are at most ten letters long; the common ones are one to four.
    if (name.size() > 10)
        return false;
    for (const std::string_view element : kPageElements)
        if (name.size() == element.size() && StartsWithAtFolded(name, 0, element))
            return true;
    return false;
}

bool isBlank(std::string_view text, std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k)
        if (!IsXmlSpace(text[k]))
            return false;
    return true;
}

enum class Stage { BeforeImages, FinishedPage };

// One tag the sweep acts on: a tag of a structural element, with the tag that closes it when it is a
// start tag (its own index for an empty element, kNone when nothing closes it), or on the finished
// page a tag of an element that is no page element (element kNotStructural).
struct Record {
    std::size_t lt = 0;
    std::size_t end = 0;
    std::size_t element = kNotStructural;
    bool closing = false;
    bool selfClosed = false;
    // For a fallback: whether a choice's end (or an empty choice) stands right before it, white
    // space apart. Alternate content holds its choices first and its fallback last, so this is a
    // fallback whose alternate content has a choice.
    bool afterChoice = false;
    std::size_t match = kNone;
};

// The tags the sweep acts on, in order, in one scan of the text: each start tag of a structural
// element is paired with the end tag of the same name that closes it as nested elements close (an
// end tag closes the innermost start tag of its name still open; one with none open closes
// nothing). Elements of different names are paired each on their own, so markup that crosses them
// pairs what it can and stays linear.
std::vector<Record> tagsToSweep(std::string_view text, Stage stage) {
    std::vector<Record> records;
    std::vector<std::size_t> open[std::size(kStructural)];
    std::size_t lastChoiceEnd = kNone;
    for (std::size_t lt = FindByte(text, 0, '<'); lt != kNone;) {
        if (stage == Stage::BeforeImages) {
            // Before the images only structural elements matter: a tag whose name cannot be one is
            // passed over to its ">" without reading its name (as readMarkup would end it).
            std::size_t first = lt + 1;
            if (first < text.size() && text[first] == '/')
                ++first;
            if (first < text.size() && isAsciiLetter(text[first]) && !mayStartStructural(text[first])) {
                const std::size_t gt = FindByte(text, first, '>');
                lt = FindByte(text, gt == kNone ? lt + 1 : gt + 1, '<');
                continue;
            }
        }
        const Markup markup = readMarkup(text, lt);
        if (markup.type == Markup::Type::Text) {
            lt = FindByte(text, lt + 1, '<');
            continue;
        }
        if (markup.type == Markup::Type::Element) {
            const std::size_t element = structuralIndex(markup.name);
            if (element != kNotStructural) {
                Record record{lt, markup.end, element, markup.closing, markup.selfClosed};
                const Role role = kStructural[element].role;
                if (role == Role::Choice && (markup.closing || markup.selfClosed))
                    lastChoiceEnd = markup.end;
                if (role == Role::Fallback && !markup.closing)
                    record.afterChoice = lastChoiceEnd != kNone && isBlank(text, lastChoiceEnd, lt);
                const std::size_t index = records.size();
                if (markup.selfClosed) {
                    record.match = index;
                } else if (markup.closing) {
                    if (!open[element].empty()) {
                        records[open[element].back()].match = index;
                        open[element].pop_back();
                    }
                } else {
                    open[element].push_back(index);
                }
                records.push_back(record);
            } else if (stage == Stage::FinishedPage && !isPageElement(markup.name)) {
                records.push_back({lt, markup.end});
            }
        }
        lt = FindByte(text, markup.end, '<');
    }
    return records;
}

// Whether a start tag's element goes with its content at this stage.
bool removedWhole(const Record& record, Stage stage) {
    switch (kStructural[record.element].role) {
    case Role::Data:
        return true;
    case Role::Fallback:
        return record.afterChoice;
    case Role::Align:
        return stage == Stage::FinishedPage;
    default:
        return false;
    }
}

// Removes, in [from, to), the text between the tags that holds more than white space.
void dropText(std::string_view in, InPlaceEdit& edit, std::size_t from, std::size_t to) {
    std::size_t textStart = from;
    for (std::size_t lt = FindByte(in, from, '<'); lt != kNone && lt < to;) {
        const Markup markup = readMarkup(in, lt);
        if (markup.type == Markup::Type::Text) {
            lt = FindByte(in, lt + 1, '<');
            continue;
        }
        if (!isBlank(in, textStart, lt))
            edit.replace(textStart, lt);
        textStart = markup.end;
        lt = FindByte(in, markup.end, '<');
    }
    if (textStart < to && !isBlank(in, textStart, to))
        edit.replace(textStart, to);
}

// The sweep both passes make, in place: data elements and the fallbacks of alternate content that
// has a choice go with their content (only when their end tag is there: an element that is never
// closed keeps its content); inside a drawing, picture or object, and outside its text boxes, text
// goes (the tags stay for the passes after); a drawing's alignment stays until the images are
// made. On the finished page every tag of an element that is not a page element goes as well. The
// text is read once to find the tags to act on; only the inside of drawings is read again.
void sweep(std::string& text, Stage stage) {
    const std::vector<Record> records = tagsToSweep(text, stage);
    if (records.empty())
        return;

    // The open drawings and text boxes, innermost last, each with the index of the record that
    // closes it. An element closes no later than the one around it, so markup whose elements cross
    // still nests here.
    struct Frame {
        std::size_t closer;
        bool shape;
    };
    std::vector<Frame> frames;
    const auto inShapeData = [&frames] { return !frames.empty() && frames.back().shape; };
    const auto popClosed = [&frames](std::size_t passed) {
        while (!frames.empty() && frames.back().closer < passed)
            frames.pop_back();
    };

    const std::string_view in(text);
    InPlaceEdit edit(text);
    std::size_t done = 0; // the end of what the walk has dealt with
    for (std::size_t next = 0; next < records.size();) {
        const Record& record = records[next];
        if (inShapeData())
            dropText(in, edit, done, record.lt);
        popClosed(next);
        if (record.element == kNotStructural) {
            edit.replace(record.lt, record.end);
            done = record.end;
            ++next;
            continue;
        }
        const Role role = kStructural[record.element].role;
        if (!record.closing && record.match != kNone && removedWhole(record, stage)) {
            done = records[record.match].end;
            edit.replace(record.lt, done);
            next = record.match + 1;
            popClosed(next);
            continue;
        }
        done = record.end;
        if (!record.closing && !record.selfClosed && record.match != kNone &&
            (role == Role::Shape || role == Role::TextBox)) {
            const std::size_t closer = frames.empty() ? record.match : std::min(record.match, frames.back().closer);
            frames.push_back({closer, role == Role::Shape});
        } else if (!record.closing && record.match != kNone && role == Role::Align) {
            // Kept whole, text and all, for the image pass.
            done = records[record.match].end;
            next = record.match;
        }
        if (stage == Stage::FinishedPage)
            edit.replace(record.lt, done);
        ++next;
        popClosed(next);
    }
    if (inShapeData())
        dropText(in, edit, done, in.size());
    edit.finish();
}

} // namespace

void ForeignContentPass(ConversionContext& ctx) {
    sweep(ctx.workText, Stage::BeforeImages);
}

void ForeignMarkupPass(ConversionContext& ctx) {
    sweep(ctx.workText, Stage::FinishedPage);
}

} // namespace quillet
