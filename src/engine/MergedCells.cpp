// The merged cell step of the table pass: vertical merges become row spans on the merge's first
// cell and the cells continuing them go; horizontal spans become colspan attributes. One scan over
// the text records what changes at which cell, then one rebuild applies it.

#include "engine/Passes.h"
#include "engine/TableScan.h"
#include "engine/Units.h"
#include "text/Rebuild.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace quillet {

namespace {

using tables::Element;
using tables::elementAt;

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
    for (std::size_t at = FindLiteral(props, kMerge); at != kNone; at = FindLiteral(props, kMerge, at + 1)) {
        if (!IsTagNamed(props, at, "vMerge"))
            continue;
        const std::size_t gt = FindByte(props, at, '>');
        const std::string_view tag = props.substr(at, gt == kNone ? kNone : gt + 1 - at);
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
                if (IsTagNamed(text, i, "tc")) {
                    next = openCell(i);
                } else if (IsTagNamed(text, i, "tr")) {
                    next = startTagEnd(i);
                    closeRow(i);
                } else if (IsTagNamed(text, i, "tbl") || IsTagNamed(text, i, "table")) {
                    next = startTagEnd(i);
                    if (text[next - 2] != '/')
                        m_levels.emplace_back();
                }
            } else if (c == '/' && text[i + 2] == 't') {
                if (StartsWithAt(text, i, "</tc>")) {
                    closeCell(i + 5, true);
                    next = i + 5;
                } else if (StartsWithAt(text, i, "</tr>")) {
                    closeRow(i);
                    next = i + 5;
                } else if (StartsWithAt(text, i, "</tbl>") || StartsWithAt(text, i, "</table>")) {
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
        const std::size_t gt = FindByte(m_text, lt, '>');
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
        while (p < m_text.size() && IsXmlSpace(m_text[p]))
            ++p;
        Element props;
        if (m_readProperties && p < m_text.size() && IsTagNamed(m_text, p, "tcPr") && readProperties(p, props)) {
            const std::string_view inner = m_text.substr(props.contentBegin, props.contentEnd - props.contentBegin);
            cell.mark = mergeMarkOf(inner);
            cell.spans = FindLiteral(inner, "<gridSpan ") != kNone;
            if (cell.spans)
                cell.spanNumber = textBetween(inner, kSpanOpener, kSpanCloser);
            const std::size_t spanAt = FindLiteral(inner, kSpanOpener);
            if (cell.mark != MergeMark::None || spanAt != kNone) {
                CellEdit edit;
                edit.start = lt;
                edit.tagEnd = tagEnd;
                edit.mark = cell.mark;
                if (spanAt != kNone) {
                    edit.hasSpan = true;
                    const std::size_t valueBegin = props.contentBegin + spanAt + kSpanOpener.size();
                    const std::size_t quote = FindByte(m_text, valueBegin, '"');
                    edit.span = quote == kNone ? std::string_view() : m_text.substr(valueBegin, quote - valueBegin);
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
        const std::size_t a = FindLiteral(text, open);
        if (a == kNone)
            return {};
        const std::size_t s = a + open.size();
        const std::size_t b = FindLiteral(text, close, s);
        return b == kNone || b == s ? std::string_view() : text.substr(s, b - s);
    }

    std::string_view m_text;
    std::vector<TableLevel> m_levels;
    std::vector<CellEdit> m_edits;
    std::vector<long long> m_counts;
    bool m_readProperties = true;
};

} // namespace

void MergedCellsPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    if (FindLiteral(text, "<vMerge") == kNone && FindLiteral(text, "<gridSpan") == kNone)
        return;
    MergeScanner scanner(text);
    scanner.scan();

    TextRebuild out(text);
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
            out.put(" colspan=");
            out.put(edit.span);
        }
        out.copyTo(edit.tagEnd);
        if (edit.mark == MergeMark::Start) {
            const long long rows = edit.merge < scanner.counts().size() ? scanner.counts()[edit.merge] : 1;
            out.put("<rowspan=" + std::to_string(rows) + ">");
        }
    }
    out.finishInto(ctx.workText);
}

} // namespace quillet
