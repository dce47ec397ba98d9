// The table pass: WordprocessingML tables, rows and cells become HTML table markup. The table and
// cell property steps are here; the merged cell step is in MergedCells.cpp, the row steps and the
// closing renames in TableTags.cpp, the element reading they share in TableElements.cpp.
//
// Every rewriting step reads the unchanged working text from left to right and builds its
// result in one TextRebuild, copying the stretches it leaves alone and appending what it
// generates, so each step costs the length of the text whatever the number of tables, rows, cells
// or replacements. Backward searches (for the start tag that owns a property block) never look
// further back than the end of the previous block, so they cannot run before the text's start and
// cannot add up to more than one sweep.

#include "engine/ChainAnswers.h"
#include "engine/Passes.h"
#include "engine/PropertyCss.h"
#include "engine/TableScan.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <unordered_map>

namespace quillet {

namespace {

using tables::Element;
using tables::elementAt;
using tables::nextElementAt;
using tables::tagNameOf;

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
        for (std::size_t at = FindLiteral(styles, kOpener); at != kNone; at = FindLiteral(styles, kOpener, at + 1)) {
            const std::size_t idBegin = at + kOpener.size();
            const std::size_t quote = FindByte(styles, idBegin, '"');
            if (quote == kNone)
                break;
            if (quote + 1 >= styles.size() || styles[quote + 1] != '>')
                continue;
            const std::string_view id = styles.substr(idBegin, quote - idBegin);
            if (m_definitions.contains(id))
                continue;
            const std::size_t bodyBegin = quote + 2;
            const std::size_t bodyEnd = FindLiteral(styles, "</style>", bodyBegin);
            m_definitions.emplace(id, bodyEnd == kNone ? std::string_view()
                                                       : styles.substr(bodyBegin, bodyEnd - bodyBegin));
        }
    }

    const ConversionContext& m_ctx;
    bool m_indexed = false;
    std::unordered_map<std::string_view, std::string_view> m_definitions;
    std::unordered_map<std::string, std::string> m_attributes;
};

// Whether a table runs right to left: "<bidiVisual/>" in the content of its property block, else in
// the nearest style of its table style's chain that says.
bool runsRightToLeft(const ConversionContext& ctx, std::string_view properties, ChainAnswers<bool>& styles) {
    if (const std::optional<bool> own = TableRightToLeftIn(properties))
        return *own;
    const auto entry = ctx.styleIndex.find(AttrValue(properties, "<tblStyle val"));
    return entry != ctx.styleIndex.end() && styles.of(entry->second).value_or(false);
}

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
    std::size_t b = FindByte(inner, 0, '<');
    while (b != kNone) {
        const std::size_t gt = FindByte(inner, b, '>');
        if (gt == kNone)
            break;
        const std::string_view tag = inner.substr(b, gt + 1 - b);
        std::size_t next = gt + 1;
        if (tag == kBorders) {
            const std::size_t close = FindLiteral(inner, kBordersEnd, next);
            if (close != kNone) {
                start.attrs += " " + TableBorderAttributes(ctx, inner.substr(next, close - next));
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
                const std::size_t close = FindLiteral(inner, "</tblPrChange>", next);
                if (close != kNone)
                    next = close;
            }
        }
        b = FindByte(inner, next, '<');
    }
    return start;
}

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
        std::string fill = ShadingColor(ctx, el);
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
        if (c == '>' || IsXmlSpace(c))
            return at;
    }
    return kNone;
}

} // namespace

// -------------------------------------------------------------------------------------------------

void TablePass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    // Each step rebuilds the whole text: each writes into the memory of the text the one before
    // replaced.
    const TextRebuild::Reuse reuse;
    TablePropertiesPass(ctx);
    MergedCellsPass(ctx);
    CellPropertiesPass(ctx);
    tables::cellsWithAttributes(text);
    tables::rowHeights(ctx);
    tables::deleteRowProperties(ctx);
    tables::finalTags(ctx, text);
}

void TablePropertiesPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    TextRebuild out(text);
    TableStyleBorders styles(ctx);
    ChainAnswers<bool> directions(ctx.styleTable, TableRightToLeftIn);
    // The table start tag waiting for its property block: its "<" and the index past its ">".
    std::size_t tableTag = kNone;
    std::size_t tableTagEnd = 0;
    // A start tag with attributes of its own and no property block keeps no attributes.
    const auto settleBareTable = [&] {
        if (tableTag != kNone && tableTagEnd - tableTag > 5) {
            out.copyTo(tableTag);
            out.put("<tbl>");
            out.skipTo(tableTagEnd);
        }
        tableTag = kNone;
    };

    std::size_t at = FindLiteral(text, "<tbl");
    while (at != kNone) {
        if (IsTagNamed(text, at, "tbl")) {
            const std::size_t gt = FindByte(text, at, '>');
            if (gt == kNone)
                break;
            if (text[gt - 1] != '/') {
                settleBareTable();
                tableTag = at;
                tableTagEnd = gt + 1;
            }
            at = FindLiteral(text, "<tbl", gt + 1);
            continue;
        }
        if (IsTagNamed(text, at, "tblPr")) {
            Element block;
            if (!elementAt(text, "tblPr", at, block)) {
                // No end tag: everything from here on stays as it is.
                tableTag = kNone;
                break;
            }
            if (tableTag != kNone) {
                const std::string_view properties =
                    text.substr(block.contentBegin, block.contentEnd - block.contentBegin);
                const TableStart start = tableStartOf(ctx, styles, properties);
                out.copyTo(tableTag);
                out.put("<table");
                if (runsRightToLeft(ctx, properties, directions))
                    out.put(" dir=rtl");
                out.put(start.width);
                out.put(start.attrs);
                // From the ">" of the start tag to the block, normally just ">".
                out.skipTo(tableTagEnd - 1);
            }
            // A block with no table start tag of its own before it is dropped.
            out.copyTo(block.start);
            out.skipTo(block.end);
            tableTag = kNone;
            at = FindLiteral(text, "<tbl", block.end);
            continue;
        }
        at = FindLiteral(text, "<tbl", at + 4);
    }
    settleBareTable();
    out.finishInto(ctx.workText);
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

void CellPropertiesPass(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    TextRebuild out(text);
    std::unordered_map<std::string_view, std::string> styles;
    std::size_t at = FindLiteral(text, "<tcPr");
    while (at != kNone) {
        if (!IsTagNamed(text, at, "tcPr")) {
            at = FindLiteral(text, "<tcPr", at + 5);
            continue;
        }
        Element block;
        if (!elementAt(text, "tcPr", at, block))
            break; // no end tag: everything from here on stays as it is
        // Cells of one table mostly repeat the same properties: each set is turned into CSS once.
        const std::string_view inner = text.substr(block.contentBegin, block.contentEnd - block.contentBegin);
        auto known = styles.find(inner);
        if (known == styles.end())
            known = styles.emplace(inner, cellStyleOf(ctx, inner)).first;
        const std::string& style = known->second;
        const std::size_t cell = lastCellStart(text, out.copied(), at);
        if (cell != kNone) {
            out.copyTo(cell + 3);
            if (!style.empty())
                out.put(" style=\"" + style + "\"");
        }
        // A block with no cell start tag of its own before it is dropped.
        out.copyTo(at);
        out.skipTo(block.end);
        at = FindLiteral(text, "<tcPr", block.end);
    }
    out.finishInto(ctx.workText);
}

std::string CellMarginsCss(const ConversionContext& ctx, std::string_view element) {
    static constexpr std::string_view kSides[] = {"top", "left", "right", "bottom"};
    std::string values[4];
    int given = 0;
    for (int i = 0; i < 4; ++i) {
        const std::string side = SpanBetween(element, std::string("<").append(kSides[i]), "/>");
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
    TextRebuild out(text);
    for (std::size_t i = 0; i < n; ++i) {
        // Positions are 1-based.
        out.replace(static_cast<std::size_t>(ctx.spliceSpans[2 * i + 1] - 1),
                    static_cast<std::size_t>(ctx.spliceSpans[2 * i + 2] - 1), ctx.spliceTexts[i]);
    }
    out.finishInto(ctx.workText);
}

} // namespace quillet
