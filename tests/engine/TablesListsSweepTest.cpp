// The table and list passes against oracles written from their steps in the plainest form (the
// literal searches, cuts and replacements of StrUtils, the patterns on a regex instance, positions
// 1-based as the steps count them) on many random texts made of the passes' own tags and of broken
// pieces of them: the fused sweeps must leave the very same bytes, and fail with the very same
// error, whatever the input.

#include "common/OracleRegex.h"
#include "engine/ListNumbering.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// ---------------------------------------------------------------------------------------------
// The oracles. Positions are 1-based, as the steps count them; a search that finds nothing gives 0.

// The character at position p, or NUL outside the text.
char charAt(std::string_view text, Pos p) {
    return p >= 1 && p <= static_cast<Pos>(text.size()) ? text[static_cast<std::size_t>(p - 1)] : '\0';
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool startsAt(std::string_view text, Pos p, std::string_view literal) {
    return Copy(text, p, static_cast<Pos>(literal.size())) == literal;
}

// A tag named exactly `name` starts at p: "<" + name, then ">", "/" or white space.
bool namedAt(std::string_view text, Pos p, std::string_view name) {
    const char after = charAt(text, p + 1 + static_cast<Pos>(name.size()));
    return startsAt(text, p, "<" + std::string(name)) && (after == '>' || after == '/' || isXmlSpace(after));
}

// The next start tag named `name` at or after from that opens content: the first ">" after it
// does not follow a "/". 0 when there is none.
Pos nextOpening(std::string_view text, std::string_view name, Pos from) {
    const std::string opener = "<" + std::string(name);
    for (Pos q = PosFrom(text, opener, from); q > 0; q = PosFrom(text, opener, q + 1)) {
        const Pos gt = PosFrom(text, ">", q);
        if (gt == 0)
            return 0;
        if (namedAt(text, q, name) && charAt(text, gt - 1) != '/')
            return q;
    }
    return 0;
}

// The position just past the element named `name` whose start tag is at p: past its ">" when it is
// empty ("/>"), else past the end tag that closes it, the start tags of elements of that name
// inside it each waiting for an end tag of their own. 0 when the start tag has no ">" or the end
// tag is missing.
Pos elementEnd(std::string_view text, std::string_view name, Pos p) {
    const Pos gt = PosFrom(text, ">", p);
    if (gt == 0)
        return 0;
    if (charAt(text, gt - 1) == '/')
        return gt + 1;
    const std::string closer = "</" + std::string(name) + ">";
    int depth = 1;
    Pos open = nextOpening(text, name, gt + 1);
    for (Pos close = PosFrom(text, closer, gt + 1); close > 0;
         close = PosFrom(text, closer, close + static_cast<Pos>(closer.size()))) {
        for (; open > 0 && open < close; open = nextOpening(text, name, open + 1))
            ++depth;
        if (--depth == 0)
            return close + static_cast<Pos>(closer.size());
    }
    return 0;
}

// The content of the element from p to end (as elementEnd gives it); empty for an empty element.
std::string contentOf(std::string_view text, std::string_view name, Pos p, Pos end) {
    const Pos gt = PosFrom(text, ">", p);
    if (charAt(text, gt - 1) == '/')
        return {};
    return Copy(text, gt + 1, end - static_cast<Pos>(name.size()) - 3 - gt - 1);
}

// The name of an element's text: up to the first white space when that comes before the first
// ">", else up to that ">" (one shorter when the text's last but one character is "/"); empty
// when the text holds no white space at all.
std::string tagName(const std::string& element) {
    Pos blank = 0;
    for (Pos q = 1; q <= static_cast<Pos>(element.size()) && blank == 0; ++q)
        if (isXmlSpace(charAt(element, q)))
            blank = q;
    if (blank == 0)
        return {};
    const Pos gt = PosIn(element, ">");
    if (gt == 0 || blank < gt)
        return Copy(element, 2, blank - 2);
    return Copy(element, 2, gt - 2 - (charAt(element, static_cast<Pos>(element.size()) - 1) == '/' ? 1 : 0));
}

std::string borderAttributes(const ConversionContext& ctx, const std::string& group) {
    const std::string sz = AttrValue(TextBetween(group, "<insideH", ">"), "sz");
    const std::string css = BorderCss(ctx, group);
    return (sz.empty() ? "" : " border=" + TwipsToPx(ctx, sz)) + (css.empty() ? "" : " style=\"" + css + "\"");
}

// The width and the other attributes of a table start tag, from its property block's content.
std::pair<std::string, std::string> tableAttributes(const ConversionContext& ctx, const std::string& inner) {
    std::string width;
    std::string attrs;
    for (Pos b = PosIn(inner, "<"); b > 0;) {
        const std::string tag = SpanBetweenFrom(inner, "<", ">", b);
        if (tag.empty())
            break;
        Pos next = b + static_cast<Pos>(tag.size());
        const std::string name = tagName(tag);
        if (tag == "<tblBorders>") {
            const Pos close = PosFrom(inner, "</tblBorders>", next);
            attrs += " " + (close == 0 ? "" : borderAttributes(ctx, Copy(inner, next, close - next)));
            if (close > 0)
                next = close + 13;
        } else if (name == "tblStyle") {
            const std::string id = AttrValue(tag, "val");
            attrs +=
                " " + (id.empty()
                           ? ""
                           : borderAttributes(ctx, TextBetween(ctx.stylesText, "styleId=\"" + id + "\">", "</style>")));
        } else if (name == "tblCellSpacing") {
            const std::string w = AttrValue(tag, "w");
            attrs += " cellspacing=" + TwipsToPx(ctx, w.empty() ? "0" : w);
        } else if (name == "tblW") {
            const std::string w = AttrValue(tag, "w");
            const std::string type = AttrValue(tag, "type");
            width.clear();
            if (!w.empty() && w != "0" && type == "pct")
                width = " width=" + std::to_string(static_cast<long long>(std::nearbyint(ParseWholeNumber(w) / 50.0))) +
                        "%";
            else if (!w.empty() && w != "0")
                width = " width=" + (type == "dxa" ? TwipsToPx(ctx, w) + "px" : w);
        } else if (name == "jc" && !AttrValue(tag, "val").empty()) {
            attrs += " align=" + AttrValue(tag, "val");
        } else if (name == "shd") {
            std::string fill = AttrValue(tag, "val") == "clear" ? "" : AttrValue(tag, "fill");
            if (fill == "auto")
                fill = ctx.autoShadeColor;
            if (!fill.empty())
                attrs += " bgcolor=" + fill;
        } else if (name == "tblPrChange" && RightStr(tag, 2) != "/>" && PosFrom(inner, "</tblPrChange>", next) > 0) {
            // A tracked change holds the earlier properties; they are not the table's.
            next = PosFrom(inner, "</tblPrChange>", next);
        }
        b = PosFrom(inner, "<", next);
    }
    return {width, attrs};
}

// Each table start tag with the property block that follows it (before the next table start tag)
// becomes "<table" + width + attributes, its own attributes dropped; a block that no table start
// tag waits for goes; a start tag with attributes and no block becomes "<tbl>". A block without
// its end tag ends the rewrite there.
void oracleTableProperties(ConversionContext& ctx) {
    const std::string text = ctx.workText;
    std::string out;
    Pos copied = 1;
    Pos table = 0; // the start tag waiting for its block
    Pos tableEnd = 0;
    const auto settle = [&] {
        if (table > 0 && tableEnd - table > 5) {
            out += Copy(text, copied, table - copied) + "<tbl>";
            copied = tableEnd;
        }
        table = 0;
    };
    for (Pos p = PosIn(text, "<tbl"); p > 0;) {
        if (namedAt(text, p, "tbl")) {
            const Pos gt = PosFrom(text, ">", p);
            if (gt == 0)
                break;
            if (charAt(text, gt - 1) != '/') {
                settle();
                table = p;
                tableEnd = gt + 1;
            }
            p = PosFrom(text, "<tbl", gt + 1);
        } else if (namedAt(text, p, "tblPr")) {
            const Pos end = elementEnd(text, "tblPr", p);
            if (end == 0) {
                table = 0;
                break;
            }
            if (table > 0) {
                const auto [width, attrs] = tableAttributes(ctx, contentOf(text, "tblPr", p, end));
                out += Copy(text, copied, table - copied) + "<table" + width + attrs;
                copied = tableEnd - 1;
            }
            out += Copy(text, copied, p - copied);
            copied = end;
            table = 0;
            p = PosFrom(text, "<tbl", end);
        } else {
            p = PosFrom(text, "<tbl", p + 4);
        }
    }
    settle();
    ctx.workText = out + TailFrom(text, copied);
}

// A cell as the merge step sees it.
struct MergeCell {
    Pos start = 0;
    Pos tagEnd = 0;
    Pos end = 0;            // past its "</tc>"; 0 when something else ended it
    char mark = ' ';        // 'S' starts a merge, 'C' continues the one above, ' ' neither
    bool spans = false;     // "<gridSpan " in its properties
    std::string spanNumber; // what the column count reads
    bool hasSpanValue = false;
    std::string span; // the colspan value written
    long long rows = 1;
};

// One open table: the cell starting a merge at each grid column, the cells of the open row, the
// open cell.
struct MergeTable {
    std::map<long long, std::size_t> startAt;
    std::vector<std::size_t> row;
    long long open = -1;
};

// The first vMerge element of a cell's properties: a val other than "continue" starts a merge,
// none (or an empty one) continues the merge above.
char mergeMark(const std::string& props) {
    for (Pos m = PosIn(props, "<vMerge"); m > 0; m = PosFrom(props, "<vMerge", m + 1)) {
        if (!namedAt(props, m, "vMerge"))
            continue;
        const Pos gt = PosFrom(props, ">", m);
        const std::string val = AttrValue(gt == 0 ? TailFrom(props, m) : Copy(props, m, gt - m + 1), "val");
        return val.empty() || val == "continue" ? 'C' : 'S';
    }
    return ' ';
}

// Row spans from vertical merges and column spans, matching each continuing cell to the merge
// start above it by grid column within its own table (tables nest: each has its rows and merges).
void oracleMergedCells(ConversionContext& ctx) {
    const std::string text = ctx.workText;
    if (PosIn(text, "<vMerge") == 0 && PosIn(text, "<gridSpan") == 0)
        return;
    std::vector<MergeCell> cells;
    std::vector<MergeTable> tables(1);
    bool readProperties = true; // until a property block without its end tag
    const auto closeCell = [&](Pos end) {
        MergeTable& table = tables.back();
        if (table.open >= 0 && end > 0)
            cells[static_cast<std::size_t>(table.open)].end = end;
        table.open = -1;
    };
    const auto closeRow = [&] {
        closeCell(0);
        MergeTable& table = tables.back();
        const bool merges =
            std::any_of(table.row.begin(), table.row.end(), [&](std::size_t c) { return cells[c].mark != ' '; });
        long long column = 0;
        for (std::size_t c : merges ? table.row : std::vector<std::size_t>()) {
            MergeCell& cell = cells[c];
            ++column;
            if (cell.mark == 'S') {
                table.startAt[column] = c;
            } else if (cell.mark == 'C') {
                if (table.startAt.contains(column))
                    ++cells[table.startAt[column]].rows;
                else
                    cell.mark = ' ';
            }
            if (cell.spans)
                column += ParseWholeNumber(cell.spanNumber) - 1;
        }
        table.row.clear();
    };
    const Pos length = static_cast<Pos>(text.size());
    const auto pastTag = [&](Pos lt) {
        const Pos gt = PosFrom(text, ">", lt);
        return gt == 0 ? length + 1 : gt + 1;
    };
    for (Pos i = PosIn(text, "<"); i > 0;) {
        Pos next = i + 1;
        if (namedAt(text, i, "tc")) {
            closeCell(0);
            MergeCell cell;
            cell.start = i;
            cell.tagEnd = pastTag(i);
            next = cell.tagEnd;
            Pos p = cell.tagEnd;
            while (isXmlSpace(charAt(text, p)))
                ++p;
            // The cell's properties are its first child.
            if (readProperties && namedAt(text, p, "tcPr")) {
                const Pos end = elementEnd(text, "tcPr", p);
                readProperties = end > 0;
                if (end > 0) {
                    const std::string props = contentOf(text, "tcPr", p, end);
                    cell.mark = mergeMark(props);
                    cell.spans = PosIn(props, "<gridSpan ") > 0;
                    cell.spanNumber = TextBetween(props, "<gridSpan val=\"", "\"/>");
                    const Pos spanAt = PosIn(props, "<gridSpan val=\"");
                    if (spanAt > 0) {
                        cell.hasSpanValue = true;
                        const Pos value = PosFrom(text, ">", p) + spanAt + 15;
                        const Pos quote = PosFrom(text, "\"", value);
                        cell.span = quote == 0 ? "" : Copy(text, value, quote - value);
                    }
                    next = end;
                }
            }
            tables.back().open = static_cast<long long>(cells.size());
            tables.back().row.push_back(cells.size());
            cells.push_back(cell);
        } else if (namedAt(text, i, "tr")) {
            next = pastTag(i);
            closeRow();
        } else if (namedAt(text, i, "tbl") || namedAt(text, i, "table")) {
            next = pastTag(i);
            if (charAt(text, next - 2) != '/')
                tables.emplace_back();
        } else if (startsAt(text, i, "</tc>")) {
            closeCell(i + 5);
        } else if (startsAt(text, i, "</tr>")) {
            closeRow();
        } else if (startsAt(text, i, "</tbl>") || startsAt(text, i, "</table>")) {
            closeRow();
            if (tables.size() > 1)
                tables.pop_back();
        }
        i = PosFrom(text, "<", next);
    }
    for (; !tables.empty(); tables.pop_back())
        closeRow();

    std::string out;
    Pos copied = 1;
    for (const MergeCell& cell : cells) {
        if (cell.start < copied) // inside a cell removed
            continue;
        if (cell.mark == 'C' && cell.end > 0) {
            out += Copy(text, copied, cell.start - copied);
            copied = cell.end;
        } else if (cell.hasSpanValue || cell.mark == 'S') {
            out += Copy(text, copied, cell.start + 3 - copied) + (cell.hasSpanValue ? " colspan=" + cell.span : "") +
                   Copy(text, cell.start + 3, cell.tagEnd - cell.start - 3) +
                   (cell.mark == 'S' ? "<rowspan=" + std::to_string(cell.rows) + ">" : "");
            copied = cell.tagEnd;
        }
    }
    ctx.workText = out + TailFrom(text, copied);
}

std::string marginsCss(const ConversionContext& ctx, const std::string& element) {
    const std::string sides[] = {"top", "left", "right", "bottom"};
    std::string values[4];
    std::string css;
    for (int i = 0; i < 4; ++i) {
        const std::string w = AttrValue(SpanBetween(element, "<" + sides[i], "/>"), "w");
        values[i] = w.empty() ? "" : TwipsToPx(ctx, w) + "px";
        css += w.empty() ? "" : "padding-" + sides[i] + ":" + values[i] + ";";
    }
    if (values[0].empty() || values[1].empty() || values[2].empty() || values[3].empty())
        return css;
    return "padding:" + values[0] + " " + values[2] + " " + values[3] + " " + values[1] + ";";
}

// The declarations one cell property element gives.
std::string cellCss(const ConversionContext& ctx, const std::string& element) {
    const std::string name = tagName(element);
    const std::string w = AttrValue(element, "w");
    const std::string val = AttrValue(element, "val");
    // Shading: a nil pattern paints nothing, a clear one (or none) its fill unless that is automatic,
    // a solid one its pattern colour, any other its fill or else its pattern colour; an automatic
    // colour that is painted is the automatic shade.
    std::string fill;
    if (val != "nil") {
        const std::string ownFill = AttrValue(element, "fill") == "auto" ? "" : AttrValue(element, "fill");
        fill = val.empty() || val == "clear"       ? ownFill
               : val == "solid" || ownFill.empty() ? AttrValue(element, "color")
                                                   : ownFill;
        if (fill == "auto")
            fill = ctx.autoShadeColor;
    }
    if (name == "tcW")
        return w.empty() || w == "0" ? "" : "width:" + TwipsToPx(ctx, w) + "px;";
    if (name == "shd" && !fill.empty() && fill != "FFFFFF")
        return "background-color:" + std::string(fill.size() == 6 ? "#" : "") + fill + ";";
    if (name == "vAlign")
        return val.empty() ? "vertical-align:top;" : " vertical-align:" + val + ";";
    if (name == "tcBorders")
        return BorderCss(ctx, TextBetween(element, "Borders>", "Borders>"));
    return name == "tcMar" ? marginsCss(ctx, element) : "";
}

// The CSS of a cell property block's content, element by element: an empty element through its
// "/>", one with content through its end tag; one whose end tag is not spelled like its start tag
// is passed over, with its content when an end tag of its bare name follows.
std::string cellStyle(const ConversionContext& ctx, const std::string& inner) {
    std::string style;
    for (Pos from = PosIn(inner, "<"); from > 0;) {
        const Pos gt = PosFrom(inner, ">", from);
        if (gt == 0)
            break;
        Pos resume = gt;
        if (charAt(inner, gt - 1) == '/') {
            style += cellCss(ctx, Copy(inner, from, gt - from + 1));
        } else {
            const std::string startInner = Copy(inner, from + 1, gt - from - 1);
            const std::string closer = "</" + startInner + ">";
            const Pos close = PosFrom(inner, closer, from + 1);
            resume = close == 0 ? gt + 1 : close + static_cast<Pos>(closer.size());
            if (close > 0) {
                style += cellCss(ctx, Copy(inner, from, resume - from));
            } else {
                Pos blank = 1;
                while (blank <= static_cast<Pos>(startInner.size()) && !isXmlSpace(charAt(startInner, blank)))
                    ++blank;
                const std::string bare = "</" + LeftStr(startInner, blank - 1) + ">";
                if (blank <= static_cast<Pos>(startInner.size()) && PosFrom(inner, bare, gt + 1) > 0)
                    resume = PosFrom(inner, bare, gt + 1) + static_cast<Pos>(bare.size());
            }
        }
        from = PosFrom(inner, "<", resume);
    }
    return style;
}

// Each cell property block goes and its CSS goes on the cell start tag before it ("<tc>" or "<tc"
// and white space) after the previous block; a block without its end tag ends the rewrite there.
void oracleCellProperties(ConversionContext& ctx) {
    const std::string text = ctx.workText;
    std::string out;
    Pos copied = 1;
    for (Pos p = PosIn(text, "<tcPr"); p > 0;) {
        if (!namedAt(text, p, "tcPr")) {
            p = PosFrom(text, "<tcPr", p + 5);
            continue;
        }
        const Pos end = elementEnd(text, "tcPr", p);
        if (end == 0)
            break;
        const std::string style = cellStyle(ctx, contentOf(text, "tcPr", p, end));
        Pos cell = p > 1 ? LastPos(text, "<tc", p - 1) : 0;
        while (cell >= copied && cell > 0 && charAt(text, cell + 3) != '>' && !isXmlSpace(charAt(text, cell + 3)))
            cell = cell > 1 ? LastPos(text, "<tc", cell - 1) : 0;
        if (cell >= copied && cell > 0) {
            out += Copy(text, copied, cell + 3 - copied) + (style.empty() ? "" : " style=\"" + style + "\"");
            copied = cell + 3;
        }
        out += Copy(text, copied, p - copied);
        copied = end;
        p = PosFrom(text, "<tcPr", end);
    }
    ctx.workText = out + TailFrom(text, copied);
}

// A stretch [start, end) of a text and what takes its place.
struct Splice {
    Pos start;
    Pos end;
    std::string with;
};

// text with each splice made; the splices come in order and do not overlap.
std::string spliced(const std::string& text, const std::vector<Splice>& splices) {
    std::string out;
    Pos copied = 1;
    for (const Splice& splice : splices) {
        out += Copy(text, copied, splice.start - copied) + splice.with;
        copied = splice.end;
    }
    return out + TailFrom(text, copied);
}

// A row start tag directly followed by a property block that starts with a height element whose
// first attribute is val (digits only) becomes "<tr height="PX">", the block with it.
void oracleRowHeights(ConversionContext& ctx) {
    const std::string& text = ctx.workText;
    std::vector<Splice> heights;
    for (Pos p = PosIn(text, "<trPr>"); p > 0;) {
        const Pos end = elementEnd(text, "trPr", p);
        if (end == 0)
            break;
        const Pos lt = charAt(text, p - 1) == '>' ? LastPos(text, "<", p - 1) : 0;
        Pos digits = p + 21; // past "<trPr>" and the height element up to its value
        while (std::isdigit(static_cast<unsigned char>(charAt(text, digits))))
            ++digits;
        if (lt > 0 && namedAt(text, lt, "tr") && startsAt(text, p + 6, "<trHeight val=\"") && digits > p + 21 &&
            charAt(text, digits) == '"')
            heights.push_back({lt, end, "<tr height=\"" + TwipsToPx(ctx, Copy(text, p + 21, digits - p - 21)) + "\">"});
        p = PosFrom(text, "<trPr>", end);
    }
    ctx.workText = spliced(text, heights);
}

// Every row property block left goes; one without its end tag ends the deletion there.
void oracleRowPropertiesDeleted(ConversionContext& ctx) {
    std::vector<Splice> blocks;
    for (Pos p = PosIn(ctx.workText, "<trPr"); p > 0; p = PosFrom(ctx.workText, "<trPr", p + 1)) {
        const Pos end = namedAt(ctx.workText, p, "trPr") ? elementEnd(ctx.workText, "trPr", p) : p;
        if (end == 0)
            break;
        if (end > p)
            blocks.push_back({p, end, ""});
        p = std::max(p, end - 1);
    }
    ctx.workText = spliced(ctx.workText, blocks);
}

void oracleTablePass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    oracleTableProperties(ctx);
    oracleMergedCells(ctx);
    oracleCellProperties(ctx);
    text = ReplaceAll(text, "><rowspan", " rowspan");
    text = ReplaceAll(text, "<tc ", "<td ");
    oracleRowHeights(ctx);
    oracleRowPropertiesDeleted(ctx);
    text = ReplaceAll(text, "tc>", "td>");
    text = ReplaceAll(text, "tbl>", "table>");
    TQvRegEx& regex = CaselessRegex();
    regex.SetPattern("<gridCol w=\"(\\d+)\"/>");
    regex.SetSubject(text);
    while (regex.MatchNext())
        regex.ReplaceMatch("<col width=" + TwipsToPx(ctx, regex.Submatch(1)) + ">");
    text = ReplaceAll(regex.Subject(), "<tblGrid>", "");
    text = ReplaceAll(text, "</tblGrid>", "");
}

// Texts put in before 1-based positions of text as it stands; at one position they keep the order
// in which they were given.
void insertAll(std::string& text, std::vector<std::pair<Pos, std::string>> insertions) {
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = insertions.rbegin(); it != insertions.rend(); ++it)
        text.insert(static_cast<std::size_t>(it->first - 1), it->second);
}

// Each numbered paragraph with text (anything left once "<[^>]+>" is deleted) goes between "<li>"
// and "</li>", unless its numbering identifier is all zeros (numbering switched off). A numbering
// element after the last paragraph end belongs to no paragraph; one before the first paragraph
// start takes the text from its first byte (Copy counts a start of 0 as 1).
void oracleListItemPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    ctx.listsPresent = PosIn(text, "<numPr>") > 0;
    std::vector<std::pair<Pos, std::string>> insertions;
    for (Pos pos = PosIn(text, "<numPr>"); pos > 0;) {
        const Pos a = PosFrom(text, "</p>", pos);
        if (a == 0)
            break;
        const Pos from = LastPos(text, "<p>", pos);
        std::string bare = Copy(text, from, a - from);
        RegexDeleteAll(bare, "<[^>]+>");
        const Pos numPrEnd = PosFrom(text, "</numPr>", pos);
        const std::string id = ElementVal(Copy(text, pos, (numPrEnd > 0 ? std::min(numPrEnd, a) : a) - pos), "numId");
        if (!bare.empty() && (id.empty() || id.find_first_not_of('0') != std::string::npos)) {
            insertions.emplace_back(std::max<Pos>(from, 1), "<li>");
            insertions.emplace_back(a + 4, "</li>");
        }
        pos = PosFrom(text, "<numPr>", a);
    }
    insertAll(text, std::move(insertions));
}

std::string oracleListTag(const std::string& numbering, const std::string& text) {
    const std::string num =
        TextBetween(numbering, "<num numId=\"" + TextBetween(text, "<numId val=\"", "\""), "</num>");
    const std::string abs = TextBetween(
        numbering, "<abstractNum abstractNumId=\"" + AttrValue(num, "<abstractNumId val"), "</abstractNum>");
    return AttrValue(abs, "<numFmt val") == "decimal" ? "ol" : "ul";
}

// An item's level: its first level element's value, 0 without a level element.
int oracleLevel(const std::string& item) {
    const std::string level = ElementVal(item, "ilvl");
    TQvRegEx& exact = ExactRegex();
    exact.SetPattern(R"(<ilvl(?:[\s/>]|\z))");
    exact.SetSubject(item);
    if (level.empty() && !exact.Match())
        return 0;
    try {
        return ParseWholeNumber(level);
    } catch (const EConvertError&) {
        throw EConvertError("List level '" + level + "' is not a valid integer value");
    }
}

// How many "<numPr>" start in text before the 1-based position pos: wrapping adds none, so a
// numbering element keeps its ordinal.
std::size_t numberingOrdinal(const std::string& text, Pos pos) {
    std::size_t n = 0;
    for (Pos at = PosIn(text, "<numPr>"); at > 0 && at < pos; at = PosFrom(text, "<numPr>", at + 1))
        ++n;
    return n;
}

// Word's number of each numbered paragraph of text the numbering knows, by the ordinal of its
// numbering element: paragraphs found as the item pass finds them, with or without text, unless
// numbering is switched off; the level is the element's first level value, 0 without one, and a
// value that is not a whole number is not counted.
std::map<std::size_t, ListNumber> oracleNumbers(const NumberingDefinitions& definitions, const std::string& text) {
    ListCounters counters(definitions);
    std::map<std::size_t, ListNumber> numbers;
    for (Pos pos = PosIn(text, "<numPr>"); pos > 0;) {
        const Pos a = PosFrom(text, "</p>", pos);
        if (a == 0)
            break;
        const Pos numPrEnd = PosFrom(text, "</numPr>", pos);
        const std::string numPr = Copy(text, pos, (numPrEnd > 0 ? std::min(numPrEnd, a) : a) - pos);
        const std::string id = ElementVal(numPr, "numId");
        const std::string levelText = ElementVal(numPr, "ilvl");
        TQvRegEx& exact = ExactRegex();
        exact.SetPattern(R"(<ilvl(?:[\s/>]|\z))");
        exact.SetSubject(numPr);
        const std::optional<long long> level =
            levelText.empty() && !exact.Match() ? std::optional<long long>(0) : WholeNumberOf(levelText);
        const bool off = !id.empty() && id.find_first_not_of('0') == std::string::npos;
        if (!off && level)
            if (const auto number = counters.count(id, static_cast<int>(*level)))
                numbers[numberingOrdinal(text, pos)] = *number;
        pos = PosFrom(text, "<numPr>", a);
    }
    return numbers;
}

// The start tag of a list whose first item is piece, standing at 1-based position at of text:
// from the number of its first numbering element when that is counted, else the bare tag ListTag
// reads from the piece.
std::string oracleListOpen(const std::string& numbering, const std::map<std::size_t, ListNumber>& numbers,
                           const std::string& text, const std::string& piece, Pos at) {
    const Pos numPr = PosIn(piece, "<numPr>");
    const auto found = numPr == 0 ? numbers.end() : numbers.find(numberingOrdinal(text, at + numPr - 1));
    if (found == numbers.end())
        return "<" + oracleListTag(numbering, piece) + ">";
    return ListStartTag(found->second, found->second.level ? "" : oracleListTag(numbering, piece));
}

// piece without the marks that stand for the attributes of the wrapping tags.
std::string withoutMarks(const std::string& piece) {
    std::string out;
    for (std::size_t at = 0; at < piece.size(); ++at) {
        if (piece[at] == '\x01')
            at = piece.find('\x02', at);
        else
            out += piece[at];
    }
    return out;
}

// Runs of items become lists where they stand, then each list found again is nested by its items'
// levels and put back where it stands. A wrapping tag is written bare, followed by a mark standing
// for its attributes, which are put in at the end.
void oracleListBuildPass(ConversionContext& ctx) {
    if (!ctx.listsPresent)
        return;
    std::string& text = ctx.workText;
    const NumberingDefinitions definitions(ctx);
    const std::map<std::size_t, ListNumber> numbers = oracleNumbers(definitions, text);
    TQvRegEx& regex = CaselessRegex();
    regex.SetPattern(R"(((<li>.+?</li>\s*)+))");
    regex.SetSubject(text);
    std::vector<std::pair<Pos, std::string>> insertions;
    std::vector<std::string> attributes;
    while (regex.MatchNext()) {
        const std::string open =
            oracleListOpen(ctx.numberingText, numbers, text, regex.MatchText(), regex.MatchStart());
        const std::string bare = open.substr(0, 3) + ">";
        const std::string mark = "\x01" + std::to_string(attributes.size()) + "\x02";
        attributes.push_back(open.substr(3, open.size() - 4));
        insertions.emplace_back(regex.MatchStart(), bare + mark);
        insertions.emplace_back(regex.MatchEnd(), "</" + bare.substr(1));
    }
    if (insertions.empty())
        return;
    insertAll(text, std::move(insertions));

    regex.SetPattern(R"(<([uo]l)>.+?</\1>)");
    regex.SetSubject(text);
    std::vector<std::pair<std::pair<Pos, Pos>, std::string>> lists;
    while (regex.MatchNext()) {
        StringList pieces = SplitString(regex.MatchText(), "</li>");
        // The levels of the nested lists open, innermost last, and whether each is ordered.
        std::vector<std::pair<int, bool>> open;
        int outer = oracleLevel(withoutMarks(pieces[0]));
        Pos at = regex.MatchStart();
        for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
            const Pos pieceAt = at;
            at += static_cast<Pos>(pieces[i].size()) + 5;
            pieces[i] += "</li>";
            const std::string item = withoutMarks(pieces[i]);
            const int lvl = oracleLevel(item);
            std::string before;
            while (!open.empty() && lvl < open.back().first) {
                before += open.back().second ? "</ol>" : "</ul>";
                open.pop_back();
            }
            if (lvl > (open.empty() ? outer : open.back().first)) {
                const std::string tag = oracleListOpen(ctx.numberingText, numbers, text, pieces[i], pieceAt);
                before += tag;
                open.emplace_back(lvl, tag.starts_with("<ol"));
            } else if (open.empty() && lvl < outer) {
                outer = lvl;
            }
            pieces[i] = before + pieces[i];
        }
        // The innermost list closes first: put before the last piece from the outermost in.
        for (const auto& [level, ordered] : open)
            pieces.back() = (ordered ? "</ol>" : "</ul>") + pieces.back();
        lists.push_back({{regex.MatchStart(), regex.MatchEnd()}, JoinList(pieces, "")});
    }
    for (auto it = lists.rbegin(); it != lists.rend(); ++it)
        text.replace(static_cast<std::size_t>(it->first.first - 1),
                     static_cast<std::size_t>(it->first.second - it->first.first), it->second);
    for (std::size_t k = 0; k < attributes.size(); ++k)
        text = ReplaceAll(text, ">\x01" + std::to_string(k) + "\x02", attributes[k] + ">");
}

// ---------------------------------------------------------------------------------------------

constexpr const char* kTableStyles =
    R"(<style type="table" styleId="Grid"><tblPr><tblBorders><top val="single" sz="4"/>)"
    R"(<insideH val="single" sz="8"/></tblBorders></tblPr></style>)";

// Level 1 of numbering 0 counts in letters from 2, level 2 in roman numerals; numbering 1 has the
// bullet "o"; instance 2 restarts its level 0 at 5.
constexpr const char* kNumbering =
    R"(<abstractNum abstractNumId="0"><lvl ilvl="0"><numFmt val="decimal"/></lvl>)"
    R"(<lvl ilvl="1"><start val="2"/><numFmt val="lowerLetter"/></lvl><lvl ilvl="2"><numFmt val="upperRoman"/></lvl>)"
    R"(</abstractNum><abstractNum abstractNumId="1"><lvl ilvl="0"><numFmt val="bullet"/><lvlText val="o"/></lvl>)"
    R"(</abstractNum><num numId="1"><abstractNumId val="0"/></num><num numId="2"><abstractNumId val="1"/>)"
    R"(<lvlOverride ilvl="0"><startOverride val="5"/></lvlOverride></num><num numId="10"><abstractNumId val="1"/></num>)";

ConversionContext contextFor(std::string text) {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    ctx.stylesText = kTableStyles;
    ctx.numberingText = kNumbering;
    ctx.workText = std::move(text);
    return ctx;
}

// The text a pass leaves, or the error it raises, as one comparable text.
template <typename Pass>
std::string outcome(std::string text, Pass pass, bool listsPresent = false) {
    ConversionContext ctx = contextFor(std::move(text));
    ctx.listsPresent = listsPresent;
    try {
        pass(ctx);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    return ctx.workText + (ctx.listsPresent ? "|lists" : "|none");
}

std::string randomText(std::mt19937& random, const std::vector<std::string_view>& fragments, int maxPieces) {
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += fragments[pick(random)];
    return text;
}

const std::vector<std::string_view> kTableFragments = {
    "<tbl>",
    "<tbl>",
    "</tbl>",
    "</tbl>",
    "<tbl a=\"1\">",
    "<tbl/>",
    "<table>",
    "</table>",
    "<tblPr>",
    "</tblPr>",
    "<tblPr/>",
    "<tblStyle val=\"Grid\"/>",
    "<tblW w=\"5000\" type=\"pct\"/>",
    "<tblW w=\"2880\" type=\"dxa\"/>",
    "<jc val=\"center\"/>",
    "<shd val=\"solid\" fill=\"auto\"/>",
    "<tblCellSpacing w=\"20\"/>",
    "<tblBorders>",
    "</tblBorders>",
    "<top val=\"single\" sz=\"4\"/>",
    "<insideH sz=\"12\"/>",
    "<tblPrChange>",
    "</tblPrChange>",
    "<tblGrid>",
    "</tblGrid>",
    "<gridCol w=\"1440\"/>",
    "<GRIDCOL W=\"30\"/>",
    "<gridCol w=\"\"/>",
    "<gridCol w=\"7",
    "\"/>",
    "<tr>",
    "<tr>",
    "</tr>",
    "</tr>",
    "<tr a=\"1\">",
    "<trPr>",
    "</trPr>",
    "<trPr/>",
    "<trHeight val=\"567\"/>",
    "<trHeight val=\"x\"/>",
    "<trHeight hRule=\"exact\"/>",
    "<trHeight val=\"\"/>",
    "<tr><trPr><trHeight val=\"567\"/></trPr>",
    "<tr><trPr><trHeight val=\"\"/>",
    "<cantSplit/>",
    "<tblPrEx>",
    "</tblPrEx>",
    "<tc>",
    "<tc>",
    "<tc>",
    "</tc>",
    "</tc>",
    "</tc>",
    "<tc a=\"1\">",
    "<tc/>",
    "<tcPr>",
    "<tcPr>",
    "</tcPr>",
    "</tcPr>",
    "<tcPr/>",
    "<tcW w=\"2880\" type=\"dxa\"/>",
    "<tcW w=\"0\"/>",
    "<vMerge/>",
    "<vMerge val=\"restart\"/>",
    "<vMerge val=\"continue\"/>",
    "<vMerge>",
    "</vMerge>",
    "<gridSpan val=\"2\"/>",
    "<gridSpan val=\"3\"/>",
    "<gridSpan val=\"\"/>",
    "<gridSpan  val=\"2\"/>",
    "<vAlign val=\"center\"/>",
    "<vAlign/>",
    "<shd val=\"clear\" fill=\"FF0000\"/>",
    "<shd fill=\"FFFFFF\"/>",
    "<shd fill=\"ffffff\"/>",
    "<shd val=\"nil\" fill=\"00FF00\"/>",
    "<shd val=\"solid\" color=\"00FF00\"/>",
    "<shd val=\"pct10\" color=\"auto\"/>",
    "<tcBorders>",
    "</tcBorders>",
    "<tcMar><top w=\"100\"/><left w=\"50\"/></tcMar>",
    "<p>",
    "</p>",
    "<p>x</p>",
    "<r>",
    "</r>",
    "x",
    "etc>",
    "tc>",
    "tbl>",
    "<tc ",
    "<tc",
    "<tbl",
    "</tbl",
    "<tblGri",
    "d>",
    "Grid>",
    "</tblGri",
    "<tr",
    "<rowspan=2>",
    "><rowspan",
    "<td>",
    "<",
    ">",
    "/",
    "\"",
    " ",
    "\n",
    "/>",
    "<>",
    "</",
    "0",
    "12",
};

const std::vector<std::string_view> kListFragments = {
    "<p>",
    "<p>",
    "<p>",
    "</p>",
    "</p>",
    "</p>",
    "<numPr>",
    "<numPr>",
    "</numPr>",
    "</numPr>",
    "<ilvl val=\"0\"/>",
    "<ilvl val=\"1\"/>",
    "<ilvl val=\"2\"/>",
    "<ilvl val=\"1\"/>",
    "<ilvl/>",
    "<ilvl val=\"x\"/>",
    "<ilvl>",
    "<numId val=\"1\"/>",
    "<numId val=\"1\"/>",
    "<numId val=\"2\"/>",
    "<numId val=\"0\"/>",
    "<numId val=\"00\"/>",
    "<numId val=\"\"/>",
    "<numId val=\"3\"/>",
    "<li>",
    "</li>",
    "<LI>",
    "</Li>",
    "<ol>",
    "</ol>",
    "<ul>",
    "</ul>",
    "<OL>",
    "</UL>",
    "<pPr>",
    "</pPr>",
    "<r>",
    "</r>",
    "x",
    "text",
    " ",
    "\n",
    "\t",
    "<",
    ">",
    "<>",
    "/",
    "\"",
    "<b/>",
};

TEST(TablesListsSweepTest, TablePassMatchesItsStepsOnRandomTexts) {
    std::mt19937 random(20240612);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, kTableFragments, round < 20000 ? 30 : 120);
        const std::string want = outcome(text, [](ConversionContext& c) { oracleTablePass(c); });
        const std::string got = outcome(text, [](ConversionContext& c) { TablePass(c); });
        ASSERT_EQ(got, want) << "text: " << text;
    }
}

// Small pieces of the tags the closing steps rewrite, so that they meet in every order: a grid
// end tag made whole by deleting a grid start tag between its halves, grid columns in odd case.
TEST(TablesListsSweepTest, ClosingTagStepsMatchTheirStepsOnPiecesOfTags) {
    const std::vector<std::string_view> pieces = {
        "</",
        "<",
        ">",
        "/",
        "t",
        "c",
        "tc>",
        "tbl",
        "tbl>",
        "Grid>",
        "<tblGrid>",
        "<tblGrid>",
        "</tblGrid>",
        "</tbl",
        "<tbl",
        "Gri",
        "d>",
        "<tblGri",
        "</tblGri",
        "<gridCol w=\"",
        "<GridCOL W=\"",
        "12",
        "7",
        "\"/>",
        "><rowspan",
        "<tc",
        "<tc ",
        " ",
        "<tr>",
        "<trPr>",
        "</trPr>",
        "<trHeight val=\"30\"/>",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, pieces, 24);
        ASSERT_EQ(outcome(text, [](ConversionContext& c) { TablePass(c); }),
                  outcome(text, [](ConversionContext& c) { oracleTablePass(c); }))
            << "text: " << text;
    }
}

TEST(TablesListsSweepTest, ListPassesMatchTheirStepsOnRandomTexts) {
    std::mt19937 random(61224);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, kListFragments, round < 20000 ? 30 : 120);
        ASSERT_EQ(outcome(text, [](ConversionContext& c) { ListItemPass(c); }),
                  outcome(text, [](ConversionContext& c) { oracleListItemPass(c); }))
            << "text: " << text;
        ASSERT_EQ(outcome(
                      text, [](ConversionContext& c) { ListBuildPass(c); }, true),
                  outcome(
                      text, [](ConversionContext& c) { oracleListBuildPass(c); }, true))
            << "text: " << text;
        const auto both = [](auto item, auto build) {
            return [=](ConversionContext& c) {
                item(c);
                build(c);
            };
        };
        ASSERT_EQ(outcome(text, both([](ConversionContext& c) { ListItemPass(c); },
                                     [](ConversionContext& c) { ListBuildPass(c); })),
                  outcome(text, both([](ConversionContext& c) { oracleListItemPass(c); },
                                     [](ConversionContext& c) { oracleListBuildPass(c); })))
            << "text: " << text;
    }
}

// Lists whose text holds no list tag of its own, which the list build nests where the runs stand
// without wrapping them first, and pieces that come close to such a tag or to a level element.
TEST(TablesListsSweepTest, ListBuildMatchesItsStepsOnItemsWithoutListTags) {
    const std::vector<std::string_view> fragments = {
        "<li>",
        "<li>",
        "<li>",
        "</li>",
        "</li>",
        "</li>",
        "<LI>",
        "</lI>",
        "</li></li>",
        "<ilvl val=\"0\"/>",
        "<ilvl val=\"1\"/>",
        "<ilvl val=\"2\"/>",
        "<ilvl val=\"3\"/>",
        "<ilvl val=\" 1\"/>",
        "<ilvl val=\"-1\"/>",
        "<ilvl val=\"x\"/>",
        "<ilvl/>",
        "<ilvl",
        "<ilvl val=\"",
        "\"/>",
        "<numId val=\"1\"/>",
        "<numId val=\"2\"/>",
        "<numId val=\"10\"/>",
        "<numId val=\"",
        "<p>",
        "</p>",
        "<tbl>",
        "</tbl>",
        "<o",
        "<u",
        "</",
        "l>",
        "L>",
        "x",
        " ",
        "\n",
        "<",
        ">",
    };
    std::mt19937 random(90210);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, fragments, round < 20000 ? 24 : 100);
        ASSERT_EQ(outcome(
                      text, [](ConversionContext& c) { ListBuildPass(c); }, true),
                  outcome(
                      text, [](ConversionContext& c) { oracleListBuildPass(c); }, true))
            << "text: " << text;
    }
}

} // namespace
} // namespace quillet
