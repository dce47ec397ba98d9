// The steps that end the table pass: row heights and the removal of the other row properties, then
// the renames of the cell and table tags left, the grid columns and the grid tags.

#include "engine/Passes.h"
#include "engine/TableScan.h"
#include "engine/Units.h"
#include "text/Rebuild.h"

#include <algorithm>
#include <string>

namespace quillet::tables {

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
    std::size_t at = FindLiteral(text, kBlock);
    while (at != kNone) {
        Element block;
        if (!elementAt(text, "trPr", at, block))
            break;
        std::size_t next = block.end;
        // The block must follow a row start tag directly.
        const std::size_t lt = at > 0 && text[at - 1] == '>' ? text.rfind('<', at - 1) : kNone;
        const bool afterRowTag = lt != kNone && IsTagNamed(text, lt, "tr");
        if (afterRowTag && StartsWithAt(text, block.contentBegin, kHeight)) {
            const std::size_t digits = block.contentBegin + kHeight.size();
            std::size_t end = digits;
            while (end < text.size() && text[end] >= '0' && text[end] <= '9')
                ++end;
            if (end > digits && end < text.size() && text[end] == '"') {
                ctx.spliceTexts.push_back("<tr height=\"" + TwipsToPx(ctx, text.substr(digits, end - digits)) + "\">");
                ctx.spliceSpans.push_back(static_cast<Pos>(lt) + 1);
                ctx.spliceSpans.push_back(static_cast<Pos>(block.end) + 1);
            }
        }
        at = FindLiteral(text, kBlock, next);
    }
    ApplySplices(ctx);
}

// Deletes the row property blocks left. A block without its end tag ends the sweep. The table
// property exceptions some rows carry ("<tblPrEx>") stay where they are: they hold no text, and a
// browser sets unknown elements aside.
void deleteRowProperties(ConversionContext& ctx) {
    constexpr std::string_view name = "trPr";
    const std::string_view text = ctx.workText;
    TextRebuild out(text);
    for (std::size_t at = FindLiteral(text, "<trPr"); at != kNone; at = FindLiteral(text, "<trPr", at + 1)) {
        if (!IsTagNamed(text, at, name))
            continue;
        Element block;
        if (!elementAt(text, name, at, block))
            break;
        out.copyTo(at);
        out.skipTo(block.end);
        at = block.end - 1;
    }
    out.finishInto(ctx.workText);
}

// ---------------------------------------------------------------------------------------------
// Closing literal steps

// "<tc style=...><rowspan=3>" becomes "<tc style=... rowspan=3>", and then every "<tc " (a cell
// start tag with attributes) becomes "<td ". One sweep does both: neither literal can overlap the
// other or itself, so each is found in the text as it stands, and the one "<tc " the first
// replacement can make is the "<tc" right before a "><rowspan".
void cellsWithAttributes(std::string& cells) {
    const std::string_view text = cells;
    constexpr std::string_view kRowspan = "><rowspan";
    constexpr std::string_view kCell = "<tc ";
    TextRebuild out(text);
    std::size_t rowspan = FindLiteral(text, kRowspan);
    std::size_t cell = FindLiteral(text, kCell);
    while (rowspan != kNone || cell != kNone) {
        if (cell != kNone && (rowspan == kNone || cell < rowspan)) {
            out.copyTo(cell);
            out.put("<td ");
            out.skipTo(cell + kCell.size());
            cell = FindLiteral(text, kCell, cell + kCell.size());
            continue;
        }
        if (rowspan >= out.copied() + 3 && StartsWithAt(text, rowspan - 3, "<tc")) {
            out.copyTo(rowspan - 3);
            out.put("<td rowspan");
        } else {
            out.copyTo(rowspan);
            out.put(" rowspan");
        }
        out.skipTo(rowspan + kRowspan.size());
        rowspan = FindLiteral(text, kRowspan, rowspan + kRowspan.size());
    }
    out.finishInto(cells);
}

namespace {

// Builds the text with "</tblGrid>" deleted from what is appended, as a replacement of every such
// end tag in the finished text would: an end tag may come together only as pieces meet, for
// instance where a "<tblGrid>" between its halves was left out, and a deletion never joins the
// text on its two sides into a new one.
class GridEndRemover {
public:
    // An empty rebuild hands over its buffer: within a TextRebuild::Reuse scope, the memory of the
    // text the last step replaced.
    explicit GridEndRemover(std::size_t capacity) : m_out(TextRebuild({}, capacity).finish()) {}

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

} // namespace

// The remaining cell and table tags, start and end alike, become HTML ("<tc>" "<td>", "</tc>"
// "</td>", "<tbl>" "<table>", "</tbl>" "</table>", and any other "tc>" "td>" and "tbl>" "table>"),
// each grid column "<gridCol w="N"/>" (in any letter case) "<col width=PX>", and the
// grid tags "<tblGrid>" and "</tblGrid>" go, as that series of replacements would leave the text.
// Each of the five ends at a ">" and none can overlap another or itself, so one look behind each
// ">" finds them all; none of the replacements can make one of the first four, and only the
// deletion of "<tblGrid>" can make a "</tblGrid>", which the remover catches.
void finalTags(const ConversionContext& ctx, std::string& tags) {
    const std::string_view text = tags;
    constexpr std::string_view kColumn = "<gridcol w=\"";
    constexpr std::string_view kGrid = "<tblGrid>";
    constexpr std::string_view kGridEnd = "</tblGrid>";
    GridEndRemover out(text.size() + 1024);
    std::size_t copied = 0;
    const auto replace = [&](std::size_t from, std::size_t to, std::string_view with) {
        out.append(text.substr(copied, from - copied));
        out.append(with);
        copied = to;
    };
    // The ">" at gt closes text ending with `from` (before holds it): an end tag "</from>" becomes
    // endTag, a start tag "<from>" startTag, any other "from>" bare.
    const auto rename = [&](std::size_t gt, std::string_view before, std::string_view from, std::string_view endTag,
                            std::string_view startTag, std::string_view bare) {
        const std::string_view head = before.substr(0, before.size() - from.size());
        if (head.ends_with("</"))
            replace(gt - from.size() - 2, gt + 1, endTag);
        else if (head.ends_with("<"))
            replace(gt - from.size() - 1, gt + 1, startTag);
        else
            replace(gt - from.size(), gt + 1, bare);
    };
    for (std::size_t gt = FindByte(text, 0, '>'); gt != kNone; gt = FindByte(text, gt + 1, '>')) {
        if (gt < 2)
            continue;
        const std::string_view before = text.substr(copied, gt - copied);
        switch (text[gt - 1]) {
        case 'c':
            if (before.ends_with("tc"))
                rename(gt, before, "tc", "</td>", "<td>", "td>");
            break;
        case 'l':
            if (before.ends_with("tbl"))
                rename(gt, before, "tbl", "</table>", "<table>", "table>");
            break;
        case 'd':
            if (before.ends_with(kGridEnd.substr(0, kGridEnd.size() - 1))) {
                const std::size_t lt = gt - (kGridEnd.size() - 1);
                out.append(text.substr(copied, lt - copied));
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
                !StartsWithAtFolded(text, digits - kColumn.size(), kColumn))
                break;
            std::string column = "<col width=";
            column += TwipsToPx(ctx, text.substr(digits, gt - 2 - digits));
            column += ">";
            replace(digits - kColumn.size(), gt + 1, column);
            break;
        }
        default:
            break;
        }
    }
    out.append(text.substr(copied));
    tags = out.finish();
}

} // namespace quillet::tables
