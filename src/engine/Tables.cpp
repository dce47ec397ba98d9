// The table pass: WordprocessingML tables, rows and cells become HTML table markup.
//
// Every rewriting step below reads the unchanged working text from left to right and builds its
// result in one output buffer, copying the stretches it leaves alone and appending what it
// generates, so each step costs the length of the text whatever the number of tables, rows, cells
// or replacements. Backward searches (for the start tag that owns a property block) never look
// further back than the end of the previous block, so they cannot run before the text's start and
// cannot add up to more than one sweep.

#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace quillet {

namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsAt(std::string_view text, std::size_t at, std::string_view literal) {
    return at <= text.size() && text.substr(at).starts_with(literal);
}

// True when the tag at `lt` (a "<") is named exactly `name`: the name is followed by ">", "/" or
// white space, so "<tc" does not take "<tcPr>" and "<tbl" does not take "<tblGrid>".
bool isTagNamed(std::string_view text, std::size_t lt, std::string_view name) {
    const std::size_t after = lt + 1 + name.size();
    if (after >= text.size() || text.compare(lt + 1, name.size(), name) != 0 || text[lt] != '<')
        return false;
    const char c = text[after];
    return c == '>' || c == '/' || isXmlSpace(c);
}

std::string_view slice(std::string_view text, std::size_t from, std::size_t to) {
    return text.substr(from, to - from);
}

std::string concat(std::initializer_list<std::string_view> parts) {
    std::string joined;
    for (std::string_view part : parts)
        joined += part;
    return joined;
}

// The next occurrence of a literal of two bytes or more at or after from; kNone when there is none.
// Sixteen candidate starts at a time are sifted by the literal's first and last byte, which in
// markup leaves few to compare in full: cheaper than memmem's set-up per call and its scan. The
// same answer as FindLiteral, which costs more here: most of these searches run over a cell or a
// property block, where its set-up per call and its tail outweigh its sharper sift.
std::size_t findText(std::string_view text, std::string_view literal, std::size_t from = 0) {
    const std::size_t n = literal.size();
    if (n < 2)
        return n == 1 ? FindByte(text, from, literal[0]) : kNone;
    if (n > text.size() || from > text.size() - n)
        return kNone;
    const char* const base = text.data();
    const std::size_t lastStart = text.size() - n;
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi8(literal[0]);
    const __m128i last = _mm_set1_epi8(literal[n - 1]);
    for (; i + 15 <= lastStart; i += 16) {
        const __m128i heads = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i));
        const __m128i tails = _mm_loadu_si128(reinterpret_cast<const __m128i*>(base + i + n - 1));
        auto hits = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(heads, first), _mm_cmpeq_epi8(tails, last))));
        while (hits != 0) {
            const std::size_t at = i + static_cast<std::size_t>(__builtin_ctz(hits));
            if (std::memcmp(base + at + 1, literal.data() + 1, n - 2) == 0)
                return at;
            hits &= hits - 1;
        }
    }
#endif
    for (; i <= lastStart; ++i)
        if (base[i] == literal[0] && std::memcmp(base + i, literal.data(), n) == 0)
            return i;
    return kNone;
}

// While the table pass runs its steps, the text a step replaces is kept to receive the result of
// the next one: writing into memory already in use costs much less than into fresh pages.
thread_local std::string* t_spare = nullptr;

class SpareText {
public:
    SpareText() : m_previous(t_spare) { t_spare = &m_text; }
    ~SpareText() { t_spare = m_previous; }
    SpareText(const SpareText&) = delete;
    SpareText& operator=(const SpareText&) = delete;

private:
    std::string m_text;
    std::string* m_previous;
};

// An empty buffer, with the room of the spare text when there is one.
std::string takeSpare() {
    std::string buffer;
    if (t_spare != nullptr) {
        buffer = std::move(*t_spare);
        buffer.clear();
    }
    return buffer;
}

// Puts next in the place of text, keeping the text replaced as the spare one.
void replaceText(std::string& text, std::string&& next) {
    if (t_spare != nullptr)
        *t_spare = std::move(text);
    text = std::move(next);
}

// Builds the rewritten copy of a text in one left-to-right sweep. The copy position only moves
// forward; copyTo appends the source up to a position, skipTo drops it.
class Sweep {
public:
    explicit Sweep(std::string_view source) : m_source(source), m_out(takeSpare()) {
        m_out.reserve(source.size() + 1024);
    }

    std::size_t copied() const { return m_copied; }
    void copyTo(std::size_t to) {
        if (to > m_copied) {
            m_out.append(slice(m_source, m_copied, to));
            m_copied = to;
        }
    }
    void skipTo(std::size_t to) {
        if (to > m_copied)
            m_copied = to;
    }
    void emit(std::string_view text) { m_out.append(text); }
    std::string finish() {
        copyTo(m_source.size());
        return std::move(m_out);
    }

private:
    std::string_view m_source;
    std::string m_out;
    std::size_t m_copied = 0;
};

// One element found in a text, as 0-based indices. For an empty element ("<x/>" or "<x a="1"/>")
// the content is empty and starts and ends at `end`.
struct Element {
    std::size_t start = 0;
    std::size_t contentBegin = 0;
    std::size_t contentEnd = 0;
    std::size_t end = 0; // just past the element
};

// The next start tag named `name` that opens content (not an empty element) at or after from and
// starting before limit; kNone when there is none before limit. A start tag without any ">" after
// it sets `last`: no later one can open content either.
std::size_t findOpeningTag(std::string_view text, std::string_view name, std::size_t from, std::size_t limit,
                           std::string_view opener, bool& last) {
    const std::string_view head = text.substr(0, limit + opener.size() - 1);
    for (std::size_t at = findText(head, opener, from); at != kNone; at = findText(head, opener, at + 1)) {
        if (!isTagNamed(text, at, name))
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

// For an element named `name` whose content starts at `from`, the index of the end tag that closes
// it, counting nested elements of the same name (a change record holds an older copy of the
// properties); kNone when the text ends first. Start tags are looked for only up to each end tag
// in turn, so reading an element costs its own length, not the distance to the next one.
std::size_t closingTagOf(std::string_view text, std::string_view name, std::size_t from) {
    const std::string opener = concat({"<", name});
    const std::string closer = concat({"</", name, ">"});
    int depth = 1;
    std::size_t counted = from; // start tags before this index are counted
    bool noMoreOpeners = false;
    for (std::size_t close = findText(text, closer, from); close != kNone;
         close = findText(text, closer, close + closer.size())) {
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

// Reads the element named `name` whose start tag begins at `at` (isTagNamed holds there). False
// when its start tag or its end tag is missing.
bool elementAt(std::string_view text, std::string_view name, std::size_t at, Element& el) {
    const std::size_t gt = text.find('>', at);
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

// TagName without a copy.
std::string_view tagNameOf(std::string_view text) {
    const std::size_t blank = text.find_first_of(" \t\r\n");
    if (blank == kNone)
        return {};
    const std::size_t gt = text.find('>');
    if (gt == kNone || blank < gt)
        return slice(text, 1, blank);
    std::size_t end = gt;
    if (text[text.size() - 2] == '/')
        --end;
    return end > 1 ? slice(text, 1, end) : std::string_view();
}

// NextElement without a copy, with a 0-based position: the search starts at `at`, which is left at
// the ">" of an empty element or just past the end tag of an element with content.
std::string_view nextElementAt(std::string_view text, std::size_t& at) {
    std::size_t from = text.find('<', at);
    while (from != kNone) {
        const std::size_t gt = text.find('>', from);
        if (gt == kNone)
            return {};
        if (text[gt - 1] == '/') {
            at = gt;
            return slice(text, from, gt + 1);
        }
        const std::string closer = concat({"</", slice(text, from + 1, gt), ">"});
        const std::size_t close = text.find(closer, from + 1);
        if (close != kNone) {
            at = close + closer.size();
            return slice(text, from, at);
        }
        // No end tag spelled like the start tag (it has attributes, or it is missing): pass over
        // the element, through an end tag of its bare name when one follows.
        std::size_t nameEnd = from + 1;
        while (nameEnd < gt && !isXmlSpace(text[nameEnd]))
            ++nameEnd;
        std::size_t resume = gt + 1;
        if (nameEnd < gt) {
            const std::string bareCloser = concat({"</", slice(text, from + 1, nameEnd), ">"});
            const std::size_t bareClose = text.find(bareCloser, gt + 1);
            if (bareClose != kNone)
                resume = bareClose + bareCloser.size();
        }
        from = text.find('<', resume);
    }
    return {};
}

// Border and style attributes of each table style used, worked out once per style: a document with
// thousands of tables of one style reads the style sheet once. The style sheet is indexed on first
// use, so looking up a style costs nothing more than the index.
class TableStyleBorders {
public:
    explicit TableStyleBorders(const ConversionContext& ctx) : m_ctx(ctx) {}

    const std::string& attributesOf(std::string_view styleId) {
        auto known = m_attributes.find(std::string(styleId));
        if (known != m_attributes.end())
            return known->second;
        return m_attributes.emplace(std::string(styleId), TableBorderAttributes(m_ctx, definitionOf(styleId)))
            .first->second;
    }

private:
    // The same text as StyleDefinition: the body after the first start tag ending in
    // styleId="ID">, up to the next "</style>".
    std::string_view definitionOf(std::string_view styleId) {
        if (!m_indexed) {
            indexStyles();
            m_indexed = true;
        }
        auto found = m_definitions.find(styleId);
        return found == m_definitions.end() ? std::string_view() : found->second;
    }

    void indexStyles() {
        constexpr std::string_view kOpener = "styleId=\"";
        const std::string_view styles = m_ctx.stylesText;
        for (std::size_t at = styles.find(kOpener); at != kNone; at = styles.find(kOpener, at + 1)) {
            const std::size_t idBegin = at + kOpener.size();
            const std::size_t quote = styles.find('"', idBegin);
            if (quote == kNone)
                break;
            if (quote + 1 >= styles.size() || styles[quote + 1] != '>')
                continue;
            const std::string_view id = slice(styles, idBegin, quote);
            if (m_definitions.contains(id))
                continue;
            const std::size_t bodyBegin = quote + 2;
            const std::size_t bodyEnd = styles.find("</style>", bodyBegin);
            m_definitions.emplace(id, bodyEnd == kNone ? std::string_view() : slice(styles, bodyBegin, bodyEnd));
        }
    }

    const ConversionContext& m_ctx;
    bool m_indexed = false;
    std::unordered_map<std::string_view, std::string_view> m_definitions;
    std::unordered_map<std::string, std::string> m_attributes;
};

// The attributes of a table start tag from the content of its property block: the width apart,
// because it always comes first, and the others in the order of their elements.
struct TableStart {
    std::string width;
    std::string attrs;
};

TableStart tableStartOf(const ConversionContext& ctx, TableStyleBorders& styles, std::string_view inner) {
    constexpr std::string_view kBorders = "<tblBorders>";
    constexpr std::string_view kBordersEnd = "</tblBorders>";
    TableStart start;
    std::size_t b = inner.find('<');
    while (b != kNone) {
        const std::size_t gt = inner.find('>', b);
        if (gt == kNone)
            break;
        const std::string_view tag = slice(inner, b, gt + 1);
        std::size_t next = gt + 1;
        if (tag == kBorders) {
            const std::size_t close = inner.find(kBordersEnd, next);
            if (close != kNone) {
                start.attrs += " " + TableBorderAttributes(ctx, slice(inner, next, close));
                next = close + kBordersEnd.size();
            } else {
                start.attrs += " ";
            }
        } else {
            const std::string_view name = tagNameOf(tag);
            if (name == "tblStyle") {
                const std::string id = AttrValue(tag, "val");
                start.attrs += " ";
                if (!id.empty())
                    start.attrs += styles.attributesOf(id);
            } else if (name == "tblCellSpacing") {
                std::string w = AttrValue(tag, "w");
                if (w.empty())
                    w = "0";
                start.attrs += " cellspacing=" + TwipsToPx(ctx, w);
            } else if (name == "tblW") {
                const std::string v = TableWidth(ctx, tag);
                start.width = v.empty() ? std::string() : " width=" + v;
            } else if (name == "jc") {
                const std::string v = AttrValue(tag, "val");
                if (!v.empty())
                    start.attrs += " align=" + v;
            } else if (name == "shd") {
                std::string fill;
                if (AttrValue(tag, "val") != "clear")
                    fill = AttrValue(tag, "fill");
                if (fill == "auto")
                    fill = ctx.autoShadeColor;
                if (!fill.empty())
                    start.attrs += " bgcolor=" + fill;
            } else if (name == "tblPrChange" && !tag.ends_with("/>")) {
                // A tracked change keeps the earlier properties inside; they are not the table's.
                const std::size_t close = inner.find("</tblPrChange>", next);
                if (close != kNone)
                    next = close;
            }
        }
        b = inner.find('<', next);
    }
    return start;
}

// ---------------------------------------------------------------------------------------------
// Merged cells

enum class MergeMark { None, Start, Continue };

// A cell whose start tag the merge step changes, or which it removes.
struct CellEdit {
    std::size_t start = 0;   // its "<tc"
    std::size_t tagEnd = 0;  // just past its start tag
    std::size_t end = kNone; // just past its end tag; kNone when that is missing
    MergeMark mark = MergeMark::None;
    std::size_t merge = kNone; // index of its row count, for a merge start
    std::string_view span;     // the colspan value text, when it has a span
    bool hasSpan = false;
};

// A cell of the open row, as the grid-column count needs it.
struct RowCell {
    std::size_t edit = kNone;
    MergeMark mark = MergeMark::None;
    bool spans = false;          // its properties hold "<gridSpan "
    std::string_view spanNumber; // the text of its span value
};

// One open table: the merge starts by grid column and the cells of its open row.
struct TableLevel {
    std::unordered_map<long long, std::size_t> mergeAtColumn;
    std::vector<RowCell> row;
    bool rowHasMerge = false;
    std::size_t openCellEdit = kNone;
    bool cellOpen = false;
};

constexpr std::string_view kSpanOpener = "<gridSpan val=\"";
constexpr std::string_view kSpanCloser = "\"/>";

// The merge mark of a cell's properties: its first vMerge element. "restart" (or any other value)
// starts a merge; "continue", an empty value or none at all continues the merge above.
MergeMark mergeMarkOf(std::string_view props) {
    constexpr std::string_view kMerge = "<vMerge";
    for (std::size_t at = props.find(kMerge); at != kNone; at = props.find(kMerge, at + 1)) {
        if (!isTagNamed(props, at, "vMerge"))
            continue;
        const std::size_t gt = props.find('>', at);
        const std::string_view tag = slice(props, at, gt == kNone ? props.size() : gt + 1);
        const std::string val = AttrValue(tag, "val");
        return val.empty() || val == "continue" ? MergeMark::Continue : MergeMark::Start;
    }
    return MergeMark::None;
}

class MergeScanner {
public:
    explicit MergeScanner(std::string_view text) : m_text(text) { m_levels.emplace_back(); }

    void scan() {
        const std::string_view text = m_text;
        std::size_t i = FindByte(text, 0, '<');
        while (i != kNone) {
            std::size_t next = i + 1;
            // Only tags starting with "t" or "/t" matter; most tags of a document are neither.
            const char c = i + 2 < text.size() ? text[i + 1] : '\0';
            if (c == 't') {
                if (isTagNamed(text, i, "tc")) {
                    next = openCell(i);
                } else if (isTagNamed(text, i, "tr")) {
                    next = startTagEnd(i);
                    closeRow(i);
                } else if (isTagNamed(text, i, "tbl") || isTagNamed(text, i, "table")) {
                    next = startTagEnd(i);
                    if (text[next - 2] != '/')
                        m_levels.emplace_back();
                }
            } else if (c == '/' && text[i + 2] == 't') {
                if (startsAt(text, i, "</tc>")) {
                    closeCell(i + 5, true);
                    next = i + 5;
                } else if (startsAt(text, i, "</tr>")) {
                    closeRow(i);
                    next = i + 5;
                } else if (startsAt(text, i, "</tbl>") || startsAt(text, i, "</table>")) {
                    closeTable(i);
                    next = i + 6;
                }
            }
            i = FindByte(text, next, '<');
        }
        while (!m_levels.empty())
            closeTable(text.size());
    }

    std::vector<CellEdit>& edits() { return m_edits; }
    const std::vector<long long>& counts() const { return m_counts; }

private:
    std::size_t startTagEnd(std::size_t lt) const {
        const std::size_t gt = m_text.find('>', lt);
        return gt == kNone ? m_text.size() : gt + 1;
    }

    TableLevel& level() { return m_levels.back(); }

    // A property block without its end tag ends the reading of cell properties, as it ends the
    // cell property step: the search for its end has run to the end of the text once already.
    bool readProperties(std::size_t at, Element& props) {
        if (elementAt(m_text, "tcPr", at, props))
            return true;
        m_readProperties = false;
        return false;
    }

    std::size_t openCell(std::size_t lt) {
        closeCell(lt);
        const std::size_t tagEnd = startTagEnd(lt);
        TableLevel& lv = level();
        lv.cellOpen = true;
        lv.openCellEdit = kNone;
        RowCell cell;
        std::size_t resume = tagEnd;

        // The cell's properties are its first child.
        std::size_t p = tagEnd;
        while (p < m_text.size() && isXmlSpace(m_text[p]))
            ++p;
        Element props;
        if (m_readProperties && p < m_text.size() && isTagNamed(m_text, p, "tcPr") && readProperties(p, props)) {
            const std::string_view inner = slice(m_text, props.contentBegin, props.contentEnd);
            cell.mark = mergeMarkOf(inner);
            cell.spans = inner.find("<gridSpan ") != kNone;
            if (cell.spans)
                cell.spanNumber = textBetween(inner, kSpanOpener, kSpanCloser);
            const std::size_t spanAt = inner.find(kSpanOpener);
            if (cell.mark != MergeMark::None || spanAt != kNone) {
                CellEdit edit;
                edit.start = lt;
                edit.tagEnd = tagEnd;
                edit.mark = cell.mark;
                if (spanAt != kNone) {
                    edit.hasSpan = true;
                    const std::size_t valueBegin = props.contentBegin + spanAt + kSpanOpener.size();
                    const std::size_t quote = m_text.find('"', valueBegin);
                    edit.span = quote == kNone ? std::string_view() : slice(m_text, valueBegin, quote);
                }
                cell.edit = m_edits.size();
                lv.openCellEdit = cell.edit;
                m_edits.push_back(edit);
            }
            if (cell.mark != MergeMark::None)
                lv.rowHasMerge = true;
            resume = props.end;
        }
        lv.row.push_back(cell);
        return resume;
    }

    // Ends the open cell of the innermost table. Only a cell closed by its end tag can be removed:
    // one that ends because something else begins (its end tag is missing) keeps its content.
    void closeCell(std::size_t end, bool byEndTag = false) {
        TableLevel& lv = level();
        if (!lv.cellOpen)
            return;
        if (lv.openCellEdit != kNone && byEndTag)
            m_edits[lv.openCellEdit].end = end;
        lv.cellOpen = false;
        lv.openCellEdit = kNone;
    }

    // Ends the open row (and its open cell) of the innermost table, matching its merge marks to
    // the merge starts above them by grid column.
    void closeRow(std::size_t at) {
        closeCell(at);
        TableLevel& lv = level();
        if (lv.rowHasMerge) {
            long long column = 0;
            for (const RowCell& cell : lv.row) {
                ++column;
                if (cell.mark == MergeMark::Start) {
                    m_edits[cell.edit].merge = m_counts.size();
                    lv.mergeAtColumn[column] = m_counts.size();
                    m_counts.push_back(1);
                } else if (cell.mark == MergeMark::Continue) {
                    auto start = lv.mergeAtColumn.find(column);
                    if (start != lv.mergeAtColumn.end())
                        ++m_counts[start->second];
                    else
                        m_edits[cell.edit].mark = MergeMark::None; // nothing above to continue
                }
                if (cell.spans)
                    column += ParseWholeNumber(cell.spanNumber) - 1;
            }
        }
        lv.row.clear();
        lv.rowHasMerge = false;
    }

    void closeTable(std::size_t at) {
        closeRow(at);
        if (m_levels.size() > 1 || at == m_text.size())
            m_levels.pop_back();
    }

    static std::string_view textBetween(std::string_view text, std::string_view open, std::string_view close) {
        const std::size_t a = text.find(open);
        if (a == kNone)
            return {};
        const std::size_t s = a + open.size();
        const std::size_t b = text.find(close, s);
        return b == kNone || b == s ? std::string_view() : slice(text, s, b);
    }

    std::string_view m_text;
    std::vector<TableLevel> m_levels;
    std::vector<CellEdit> m_edits;
    std::vector<long long> m_counts;
    bool m_readProperties = true;
};

// ---------------------------------------------------------------------------------------------
// Cell properties

void appendCellCss(const ConversionContext& ctx, std::string_view el, std::string& style) {
    const std::string_view name = tagNameOf(el);
    if (name == "tcW") {
        // A width element without a width gives no width.
        const std::string w = AttrValue(el, "w");
        if (!w.empty() && w != "0")
            style += "width:" + TwipsToPx(ctx, w) + "px;";
    } else if (name == "shd") {
        std::string fill = AttrValue(el, "fill");
        if (fill == "auto")
            fill = ctx.autoShadeColor;
        if (!fill.empty() && fill != "FFFFFF") {
            if (fill.size() == 6)
                fill.insert(0, "#");
            style += "background-color:" + fill + ";";
        }
    } else if (name == "vAlign") {
        const std::string v = AttrValue(el, "val");
        style += v.empty() ? std::string("vertical-align:top;") : " vertical-align:" + v + ";";
    } else if (name == "tcBorders") {
        style += BorderCss(ctx, TextBetween(el, "Borders>", "Borders>"));
    } else if (name == "tcMar") {
        style += CellMarginsCss(ctx, el);
    }
}

std::string cellStyleOf(const ConversionContext& ctx, std::string_view inner) {
    std::string style;
    std::size_t at = 0;
    for (std::string_view el = nextElementAt(inner, at); !el.empty(); el = nextElementAt(inner, at))
        appendCellCss(ctx, el, style);
    return style;
}

// The last cell start tag ("<tc>" or "<tc " with attributes) in text[from, before); kNone if none.
std::size_t lastCellStart(std::string_view text, std::size_t from, std::size_t before) {
    std::size_t at = before;
    while (at > from) {
        at = text.rfind("<tc", at - 1);
        if (at == kNone || at < from)
            return kNone;
        const char c = at + 3 < text.size() ? text[at + 3] : '\0';
        if (c == '>' || isXmlSpace(c))
            return at;
    }
    return kNone;
}

// ---------------------------------------------------------------------------------------------
// Row properties

// A row whose property block starts with a height element whose first attribute is val becomes
// "<tr height="N">", the rest of that block dropped.
void rowHeights(ConversionContext& ctx) {
    constexpr std::string_view kBlock = "<trPr>";
    constexpr std::string_view kHeight = "<trHeight val=\"";
    const std::string_view text = ctx.workText;
    ctx.spliceSpans.assign(1, 1);
    ctx.spliceTexts.clear();
    std::size_t at = findText(text, kBlock);
    while (at != kNone) {
        Element block;
        if (!elementAt(text, "trPr", at, block))
            break;
        std::size_t next = block.end;
        // The block must follow a row start tag directly.
        const std::size_t lt = at > 0 && text[at - 1] == '>' ? text.rfind('<', at - 1) : kNone;
        const bool afterRowTag = lt != kNone && isTagNamed(text, lt, "tr");
        if (afterRowTag && startsAt(text, block.contentBegin, kHeight)) {
            const std::size_t digits = block.contentBegin + kHeight.size();
            std::size_t end = digits;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end > digits && end < text.size() && text[end] == '"') {
                ctx.spliceTexts.push_back("<tr height=\"" + TwipsToPx(ctx, slice(text, digits, end)) + "\">");
                ctx.spliceSpans.push_back(static_cast<Pos>(lt) + 1);
                ctx.spliceSpans.push_back(static_cast<Pos>(block.end) + 1);
            }
        }
        at = findText(text, kBlock, next);
    }
    ApplySplices(ctx);
}

// Deletes the row property blocks left. A block without its end tag ends the sweep. The table
// property exceptions some rows carry ("<tblPrEx>") stay where they are: they hold no text, and a
// browser sets unknown elements aside.
void deleteRowProperties(ConversionContext& ctx) {
    constexpr std::string_view name = "trPr";
    const std::string_view text = ctx.workText;
    Sweep out(text);
    for (std::size_t at = findText(text, "<trPr"); at != kNone; at = findText(text, "<trPr", at + 1)) {
        if (!isTagNamed(text, at, name))
            continue;
        Element block;
        if (!elementAt(text, name, at, block))
            break;
        out.copyTo(at);
        out.skipTo(block.end);
        at = block.end - 1;
    }
    replaceText(ctx.workText, out.finish());
}

// ---------------------------------------------------------------------------------------------
// Closing literal steps

// "<tc style=...><rowspan=3>" becomes "<tc style=... rowspan=3>", and then every "<tc " (a cell
// start tag with attributes) becomes "<td ". One sweep does both: neither literal can overlap the
// other or itself, so each is found in the text as it stands, and the one "<tc " the first
// replacement can make is the "<tc" right before a "><rowspan".
std::string cellsWithAttributes(std::string_view text) {
    constexpr std::string_view kRowspan = "><rowspan";
    constexpr std::string_view kCell = "<tc ";
    Sweep out(text);
    std::size_t rowspan = findText(text, kRowspan);
    std::size_t cell = findText(text, kCell);
    while (rowspan != kNone || cell != kNone) {
        if (cell != kNone && (rowspan == kNone || cell < rowspan)) {
            out.copyTo(cell);
            out.emit("<td ");
            out.skipTo(cell + kCell.size());
            cell = findText(text, kCell, cell + kCell.size());
            continue;
        }
        if (rowspan >= out.copied() + 3 && slice(text, rowspan - 3, rowspan) == "<tc") {
            out.copyTo(rowspan - 3);
            out.emit("<td rowspan");
        } else {
            out.copyTo(rowspan);
            out.emit(" rowspan");
        }
        out.skipTo(rowspan + kRowspan.size());
        rowspan = findText(text, kRowspan, rowspan + kRowspan.size());
    }
    return out.finish();
}

// ASCII letters compare without regard to case, as the grid column pattern does.
bool equalsFolded(std::string_view text, std::string_view lowerLiteral) {
    if (text.size() != lowerLiteral.size())
        return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != lowerLiteral[i])
            return false;
    }
    return true;
}

// Builds the text with "</tblGrid>" deleted from what is appended, as a replacement of every such
// end tag in the finished text would: an end tag may come together only as pieces meet, for
// instance where a "<tblGrid>" between its halves was left out, and a deletion never joins the
// text on its two sides into a new one.
class GridEndRemover {
public:
    explicit GridEndRemover(std::size_t capacity) : m_out(takeSpare()) { m_out.reserve(capacity); }

    void append(std::string_view piece) {
        // An end tag begun in the text already kept and finished by this piece.
        const std::size_t size = m_out.size();
        std::size_t q = size - std::min(size - m_mark, kEnd.size() - 1);
        for (; q < size; ++q) {
            if (m_out[q] != '<')
                continue;
            const std::size_t kept = size - q;
            const std::size_t rest = kEnd.size() - kept;
            if (piece.size() >= rest && std::string_view(m_out).substr(q) == kEnd.substr(0, kept) &&
                piece.substr(0, rest) == kEnd.substr(kept)) {
                m_out.resize(q);
                m_mark = q;
                piece.remove_prefix(rest);
                break;
            }
        }
        m_out.append(piece);
    }

    // An end tag of the text itself, left out.
    void dropEnd() { m_mark = m_out.size(); }

    std::string finish() { return std::move(m_out); }

private:
    static constexpr std::string_view kEnd = "</tblGrid>";
    std::string m_out;
    std::size_t m_mark = 0; // nothing before this index can begin an end tag still to delete
};

// The remaining cell and table tags, start and end alike, become HTML ("tc>" "td>", "tbl>"
// "table>"), each grid column "<gridCol w="N"/>" (in any letter case) "<col width=PX>", and the
// grid tags "<tblGrid>" and "</tblGrid>" go, as that series of replacements would leave the text.
// Each of the five ends at a ">" and none can overlap another or itself, so one look behind each
// ">" finds them all; none of the replacements can make one of the first four, and only the
// deletion of "<tblGrid>" can make a "</tblGrid>", which the remover catches.
std::string finalTags(const ConversionContext& ctx, std::string_view text) {
    constexpr std::string_view kColumn = "<gridcol w=\"";
    constexpr std::string_view kGrid = "<tblGrid>";
    constexpr std::string_view kGridEnd = "</tblGrid>";
    GridEndRemover out(text.size() + 1024);
    std::size_t copied = 0;
    const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        out.append(slice(text, copied, from));
        out.append(with);
        copied = to;
    };
    for (std::size_t gt = FindByte(text, 0, '>'); gt != kNone; gt = FindByte(text, gt + 1, '>')) {
        if (gt < 2)
            continue;
        const std::string_view before = slice(text, copied, gt);
        switch (text[gt - 1]) {
        case 'c':
            if (before.ends_with("tc"))
                replace(gt - 1, gt, "d");
            break;
        case 'l':
            if (before.ends_with("tbl"))
                replace(gt - 3, gt + 1, "table>");
            break;
        case 'd':
            if (before.ends_with(kGridEnd.substr(0, kGridEnd.size() - 1))) {
                out.append(slice(text, copied, gt - (kGridEnd.size() - 1)));
                out.dropEnd();
                copied = gt + 1;
            } else if (before.ends_with(kGrid.substr(0, kGrid.size() - 1))) {
                replace(gt - (kGrid.size() - 1), gt + 1, "");
            }
            break;
        case '/': {
            if (text[gt - 2] != '"')
                break;
            std::size_t digits = gt - 2;
            while (digits > copied && text[digits - 1] >= '0' && text[digits - 1] <= '9')
                --digits;
            if (digits == gt - 2 || digits < copied + kColumn.size() ||
                !equalsFolded(slice(text, digits - kColumn.size(), digits), kColumn))
                break;
            std::string column = "<col width=";
            column += TwipsToPx(ctx, slice(text, digits, gt - 2));
            column += ">";
            replace(digits - kColumn.size(), gt + 1, column);
            break;
        }
        default:
            break;
        }
    }
    out.append(text.substr(copied));
    return out.finish();
}

} // namespace

// -------------------------------------------------------------------------------------------------

void TablePass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    const SpareText spare;
    TablePropertiesPass(ctx);
    MergedCellsPass(ctx);
    CellPropertiesPass(ctx);
    replaceText(text, cellsWithAttributes(text));
    rowHeights(ctx);
    deleteRowProperties(ctx);
    replaceText(text, finalTags(ctx, text));
}

void TablePropertiesPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    Sweep out(text);
    TableStyleBorders styles(ctx);
    // The table start tag waiting for its property block: its "<" and the index past its ">".
    std::size_t tableTag = kNone;
    std::size_t tableTagEnd = 0;
    // A start tag with attributes of its own and no property block keeps no attributes.
    const auto settleBareTable = [&] {
        if (tableTag != kNone && tableTagEnd - tableTag > 5) {
            out.copyTo(tableTag);
            out.emit("<tbl>");
            out.skipTo(tableTagEnd);
        }
        tableTag = kNone;
    };

    std::size_t at = findText(text, "<tbl");
    while (at != kNone) {
        if (isTagNamed(text, at, "tbl")) {
            const std::size_t gt = text.find('>', at);
            if (gt == kNone)
                break;
            if (text[gt - 1] != '/') {
                settleBareTable();
                tableTag = at;
                tableTagEnd = gt + 1;
            }
            at = findText(text, "<tbl", gt + 1);
            continue;
        }
        if (isTagNamed(text, at, "tblPr")) {
            Element block;
            if (!elementAt(text, "tblPr", at, block)) {
                // No end tag: everything from here on stays as it is.
                tableTag = kNone;
                break;
            }
            if (tableTag != kNone) {
                const TableStart start = tableStartOf(ctx, styles, slice(text, block.contentBegin, block.contentEnd));
                out.copyTo(tableTag);
                out.emit("<table");
                out.emit(start.width);
                out.emit(start.attrs);
                // From the ">" of the start tag to the block, normally just ">".
                out.skipTo(tableTagEnd - 1);
            }
            // A block with no table start tag of its own before it is dropped.
            out.copyTo(block.start);
            out.skipTo(block.end);
            tableTag = kNone;
            at = findText(text, "<tbl", block.end);
            continue;
        }
        at = findText(text, "<tbl", at + 4);
    }
    settleBareTable();
    replaceText(ctx.workText, out.finish());
}

namespace {
// Whether a measure reads as nothing: "0", and also "0.0", "0pt" or "0%" as other writers put it.
bool isZeroMeasure(std::string_view w) {
    const std::size_t unit = w.find_last_of("+-.0123456789");
    if (unit == std::string_view::npos)
        return false;
    const std::string_view number = w.substr(0, unit + 1);
    const std::string_view suffix = w.substr(unit + 1);
    return number.find_first_of("123456789") == std::string_view::npos && number.find('0') != std::string_view::npos &&
           number.find_first_not_of("+-.0") == std::string_view::npos &&
           (suffix.empty() || suffix == "%" || suffix == "pt" || suffix == "pc" || suffix == "pi" || suffix == "in" ||
            suffix == "cm" || suffix == "mm");
}
} // namespace

std::string TableWidth(const ConversionContext& ctx, std::string_view tag) {
    const std::string w = AttrValue(tag, "w");
    if (w.empty() || isZeroMeasure(w))
        return {};
    const std::string type = AttrValue(tag, "type");
    if (type == "pct") {
        // A percentage written as one ("50%", as newer writers do) stands as it is, rounded.
        if (w.ends_with('%')) {
            const std::string_view number = std::string_view(w).substr(0, w.size() - 1);
            if (number.find_first_not_of(" +-.0123456789") != std::string_view::npos)
                ParseWholeNumber(w);
            return std::to_string(ReadMeasure(number, MeasureUnit::Twips)) + "%";
        }
        // Fiftieths of a percent, to the nearest whole percent with halves to even.
        const auto q = static_cast<long long>(std::nearbyint(ReadMeasure(w, MeasureUnit::Twips) / 50.0));
        return std::to_string(q) + "%";
    }
    if (type == "dxa")
        return TwipsToPx(ctx, w) + "px";
    return w;
}

std::string TableBorderAttributes(const ConversionContext& ctx, std::string_view group) {
    const std::string insideH = TextBetween(group, "<insideH", ">");
    const std::string sz = AttrValue(insideH, "sz");
    std::string result;
    if (!sz.empty())
        result = " border=" + TwipsToPx(ctx, sz, MeasureUnit::EighthPoints);
    const std::string css = BorderCss(ctx, group);
    if (!css.empty())
        result += " style=\"" + css + "\"";
    return result;
}

std::string StyleDefinition(const ConversionContext& ctx, std::string_view styleId) {
    const std::string opener = "styleId=\"" + std::string(styleId) + "\">";
    return TextBetween(ctx.stylesText, opener, "</style>");
}

void MergedCellsPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    if (findText(text, "<vMerge") == kNone && findText(text, "<gridSpan") == kNone)
        return;
    MergeScanner scanner(text);
    scanner.scan();

    Sweep out(text);
    for (const CellEdit& edit : scanner.edits()) {
        // Inside a cell already removed.
        if (edit.start < out.copied())
            continue;
        if (edit.mark == MergeMark::Continue && edit.end != kNone) {
            out.copyTo(edit.start);
            out.skipTo(edit.end);
            continue;
        }
        if (!edit.hasSpan && edit.mark != MergeMark::Start)
            continue;
        out.copyTo(edit.start + 3);
        if (edit.hasSpan) {
            out.emit(" colspan=");
            out.emit(edit.span);
        }
        out.copyTo(edit.tagEnd);
        if (edit.mark == MergeMark::Start) {
            const long long rows = edit.merge < scanner.counts().size() ? scanner.counts()[edit.merge] : 1;
            out.emit("<rowspan=" + std::to_string(rows) + ">");
        }
    }
    replaceText(ctx.workText, out.finish());
}

void CellPropertiesPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    Sweep out(text);
    std::unordered_map<std::string_view, std::string> styles;
    std::size_t at = findText(text, "<tcPr");
    while (at != kNone) {
        if (!isTagNamed(text, at, "tcPr")) {
            at = findText(text, "<tcPr", at + 5);
            continue;
        }
        Element block;
        if (!elementAt(text, "tcPr", at, block))
            break; // no end tag: everything from here on stays as it is
        // Cells of one table mostly repeat the same properties: each set is turned into CSS once.
        const std::string_view inner = slice(text, block.contentBegin, block.contentEnd);
        auto known = styles.find(inner);
        if (known == styles.end())
            known = styles.emplace(inner, cellStyleOf(ctx, inner)).first;
        const std::string& style = known->second;
        const std::size_t cell = lastCellStart(text, out.copied(), at);
        if (cell != kNone) {
            out.copyTo(cell + 3);
            if (!style.empty())
                out.emit(" style=\"" + style + "\"");
        }
        // A block with no cell start tag of its own before it is dropped.
        out.copyTo(at);
        out.skipTo(block.end);
        at = findText(text, "<tcPr", block.end);
    }
    replaceText(ctx.workText, out.finish());
}

std::string CellMarginsCss(const ConversionContext& ctx, std::string_view element) {
    static constexpr std::string_view kSides[] = {"top", "left", "right", "bottom"};
    std::string values[4];
    int given = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string side = SpanBetween(element, concat({"<", kSides[i]}), "/>");
        const std::string w = AttrValue(side, "w");
        if (!w.empty()) {
            values[i] = TwipsToPx(ctx, w) + "px";
            ++given;
        }
    }
    if (given == 4)
        return "padding:" + values[0] + " " + values[2] + " " + values[3] + " " + values[1] + ";";
    std::string css;
    for (int i = 0; i < 4; ++i)
        if (!values[i].empty())
            css += "padding-" + std::string(kSides[i]) + ":" + values[i] + ";";
    return css;
}

void ReplaceTwipsGroup(ConversionContext& ctx, int group, std::string_view prefix, std::string_view suffix) {
    ctx.spliceSpans.assign(1, 1);
    ctx.spliceTexts.clear();
    TQvRegEx& regex = SharedRegex();
    regex.SetSubject(ctx.workText);
    while (regex.MatchNext()) {
        std::string replacement(prefix);
        replacement += TwipsToPx(ctx, regex.Submatch(group));
        replacement += suffix;
        ctx.spliceTexts.push_back(std::move(replacement));
        ctx.spliceSpans.push_back(regex.MatchStart());
        ctx.spliceSpans.push_back(regex.MatchEnd());
    }
    ApplySplices(ctx);
}

void ApplySplices(ConversionContext& ctx) {
    const std::size_t n = ctx.spliceTexts.size();
    if (n == 0)
        return;
    if (ctx.spliceSpans.size() != 2 * n + 1)
        throw std::logic_error("ApplySplices: " + std::to_string(ctx.spliceSpans.size()) + " positions for " +
                               std::to_string(n) + " replacements");
    const std::string_view text = ctx.workText;
    Sweep out(text);
    for (std::size_t i = 0; i < n; ++i) {
        // Positions are 1-based: the stretch before a replacement ends just before its start.
        out.copyTo(static_cast<std::size_t>(ctx.spliceSpans[2 * i + 1] - 1));
        out.emit(ctx.spliceTexts[i]);
        out.skipTo(static_cast<std::size_t>(ctx.spliceSpans[2 * i + 2] - 1));
    }
    replaceText(ctx.workText, out.finish());
}

std::string TagName(std::string_view text) {
    return std::string(tagNameOf(text));
}

std::string NextElement(std::string_view text, Pos& pos) {
    std::size_t at = pos < 1 ? 0 : static_cast<std::size_t>(pos - 1);
    const std::string_view el = nextElementAt(text, at);
    if (!el.empty())
        pos = static_cast<Pos>(at) + 1;
    return std::string(el);
}

} // namespace quillet
