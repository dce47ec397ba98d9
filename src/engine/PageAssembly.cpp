#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/Rebuild.h"
#include "text/Scan.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <optional>
#include <string>

namespace quillet {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The style sheet's constant rules, one a line, after the paragraph and heading rules.
constexpr std::string_view kStyleRules[] = {
    "ol,ul{margin-top:0px;margin-bottom:0px;margin-left:1em}",
    "table{border-collapse:collapse;}",
    "td{padding:1 2;border-color:gray;}",
    "blockquote{margin-top:0px;margin-bottom:0px;disply:inline;}",
    ".tab{margin-left:3em}",
};

// A file name is text, not markup: the characters that would start a tag or an entity are escaped.
void appendEscapedText(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        default:
            out += c;
        }
    }
}

// The paragraph rule, from the document defaults where the styles part gives them, and on the next
// line the heading rule: the same declarations, normal weight and, when the paragraph rule sets no
// size, the size of the text around, so a heading looks as its own paragraph style says.
void appendParagraphRules(std::string& head, const ConversionContext& ctx) {
    std::string declarations = ctx.defaultSpacing.empty() ? "margin-top:0px;margin-bottom:0px;" : ctx.defaultSpacing;
    declarations += "font-family:'";
    declarations += ctx.defaultFont.empty() ? "Times New Roman" : ctx.defaultFont;
    declarations += "'";
    if (!ctx.defaultFontSize.empty())
        declarations += ";font-size:" + ctx.defaultFontSize;
    head += "p{" + declarations + "}";
    head += kCrLf;
    head += "h1,h2,h3,h4,h5,h6{" + declarations + ";font-weight:normal";
    if (ctx.defaultFontSize.empty())
        head += ";font-size:1em";
    head += "}";
}

// The fixed head: title, content type and the style sheet's constant rules. No line break follows
// the last rule.
void appendHead(std::string& head, const ConversionContext& ctx) {
    head += "<html>";
    head += kCrLf;
    head += "<head><title>";
    appendEscapedText(head, ctx.outputBaseName);
    head += "</title>";
    head += kCrLf;
    head += "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=";
    head += ctx.docEncoding;
    head += "\"/>";
    head += kCrLf;
    head += "<style>";
    head += kCrLf;
    appendParagraphRules(head, ctx);
    for (std::string_view rule : kStyleRules) {
        head += kCrLf;
        head += rule;
    }
}

// The extent of the page box's content: the paper's extent less the two margins, which are the
// box's padding, and never below 0. The paper's extent as it is when it or a margin is not a number
// (a page without a size or margins).
std::string contentExtent(const std::string& paper, const std::string& margin1, const std::string& margin2) {
    const auto number = [](const std::string& px) -> std::optional<long long> {
        if (px.empty() || px.size() > 12 || px.find_first_not_of("0123456789") != std::string::npos)
            return std::nullopt;
        return std::stoll(px);
    };
    const auto extent = number(paper);
    const auto a = number(margin1);
    const auto b = number(margin2);
    if (!extent || !a || !b)
        return paper;
    return std::to_string(std::max(0LL, *extent - *a - *b));
}

// The page box rules, on the same line as the last constant rule.
void appendPageBox(std::string& head, const ConversionContext& ctx) {
    head += "body{background-color:gray;";
    head += "text-align:center;}";
    head += kCrLf;
    head += " div.page{width:";
    head += contentExtent(ctx.pageWidthPx, ctx.marginLeftPx, ctx.marginRightPx);
    head += ";padding:";
    head += ctx.marginTopPx;
    head += " ";
    head += ctx.marginRightPx;
    head += " ";
    head += ctx.marginBottomPx;
    head += " ";
    head += ctx.marginLeftPx;
    head += "; background-color:white;";
    head += "border:1px solid black;text-align:left;";
    const std::string height = contentExtent(ctx.pageHeightPx, ctx.marginTopPx, ctx.marginBottomPx);
    head += "min-height:";
    head += height;
    head += "; _height:";
    head += height;
    head += ";margin:20px 0;}";
    head += " td div.page{width:0;height:0}";
}

// The start tag of the first element that opener ("<" and the element's name) begins, letter case
// ignored, from its "<" through its ">"; empty when there is none.
std::string_view firstStartTag(std::string_view text, std::string_view opener) {
    for (std::size_t start = FindLiteralFolded(text, opener); start != kNone;
         start = FindLiteralFolded(text, opener, start + 1)) {
        const std::size_t after = start + opener.size();
        if (after < text.size() && (IsXmlSpace(text[after]) || text[after] == '/' || text[after] == '>')) {
            const std::size_t end = FindByte(text, after, '>');
            return end == kNone ? std::string_view() : text.substr(start, end + 1 - start);
        }
    }
    return {};
}

// The value of the attribute called name (letter case ignored) in a start tag or declaration, in
// double or single quotes, with optional white space around "=".
std::optional<std::string_view> tagAttribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    // Skip the element name; then attributes follow, each after white space.
    while (i < tag.size() && !IsXmlSpace(tag[i]))
        ++i;
    while (i < tag.size()) {
        while (i < tag.size() && IsXmlSpace(tag[i]))
            ++i;
        const std::size_t nameStart = i;
        while (i < tag.size() && !IsXmlSpace(tag[i]) && tag[i] != '=' && tag[i] != '>' && tag[i] != '/')
            ++i;
        const std::string_view attribute = tag.substr(nameStart, i - nameStart);
        while (i < tag.size() && IsXmlSpace(tag[i]))
            ++i;
        if (attribute.empty() || i >= tag.size() || tag[i] != '=') {
            if (i == nameStart)
                ++i;
            continue;
        }
        ++i;
        while (i < tag.size() && IsXmlSpace(tag[i]))
            ++i;
        if (i >= tag.size() || (tag[i] != '"' && tag[i] != '\''))
            continue;
        const std::size_t close = FindByte(tag, i + 1, tag[i]);
        if (close == kNone)
            return std::nullopt;
        const std::string_view value = tag.substr(i + 1, close - i - 1);
        if (attribute.size() == name.size() && StartsWithAtFolded(attribute, 0, name))
            return value;
        i = close + 1;
    }
    return std::nullopt;
}

// The value of the attribute called name when it is all decimal digits.
std::optional<std::string_view> digitsAttribute(std::string_view tag, std::string_view name) {
    const auto value = tagAttribute(tag, name);
    if (!value || value->empty())
        return std::nullopt;
    for (const char c : *value)
        if (c < '0' || c > '9')
            return std::nullopt;
    return value;
}

} // namespace

std::string DeclaredEncoding(std::string_view xml) {
    constexpr std::string_view kDefault = "UTF-8";
    std::size_t i = 0;
    if (xml.starts_with("\xEF\xBB\xBF"))
        i = 3;
    while (i < xml.size() && IsXmlSpace(xml[i]))
        ++i;
    const std::string_view rest = xml.substr(i);
    if (!rest.starts_with("<?xml") || rest.size() < 6 || !(IsXmlSpace(rest[5]) || rest[5] == '?'))
        return std::string(kDefault);
    const std::size_t end = FindLiteral(rest, "?>");
    const auto encoding = tagAttribute(rest.substr(0, end == kNone ? rest.size() : end), "encoding");
    return encoding && !encoding->empty() ? std::string(*encoding) : std::string(kDefault);
}

void ReadPageSetup(ConversionContext& ctx) {
    const std::string_view text = ctx.workText;
    const std::string_view pageSize = firstStartTag(text, "<pgSz");
    const auto width = digitsAttribute(pageSize, "w");
    const auto height = digitsAttribute(pageSize, "h");
    if (width && height) {
        ctx.pageWidthPx = TwipsToPx(ctx, *width);
        ctx.pageHeightPx = TwipsToPx(ctx, *height);
    }
    // All four margins or none.
    const std::string_view margins = firstStartTag(text, "<pgMar");
    const auto top = digitsAttribute(margins, "top");
    const auto right = digitsAttribute(margins, "right");
    const auto bottom = digitsAttribute(margins, "bottom");
    const auto left = digitsAttribute(margins, "left");
    if (top && right && bottom && left) {
        ctx.marginTopPx = TwipsToPx(ctx, *top);
        ctx.marginRightPx = TwipsToPx(ctx, *right);
        ctx.marginBottomPx = TwipsToPx(ctx, *bottom);
        ctx.marginLeftPx = TwipsToPx(ctx, *left);
    }
    ctx.docEncoding = DeclaredEncoding(text);
}

void AssemblePage(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    // A second deletion of LF CR pairs: it removes the pairs that the first one brought together.
    RegexDeleteAll(text, "\\n\\r");

    // Keep the body from its start tag to the final section properties.
    std::size_t bodyStart = FindLiteral(text, "<body");
    if (bodyStart == kNone)
        bodyStart = 0;
    std::size_t bodyEnd = FindLiteral(text, "<sectPr", bodyStart);
    if (bodyEnd == kNone)
        bodyEnd = text.size();

    std::string head;
    head.reserve(1024);
    appendHead(head, ctx);
    if (ctx.pageMargin)
        appendPageBox(head, ctx);
    head += "</style></head>";
    TextRebuild page(std::string_view(text).substr(0, bodyEnd), head.size() + 64);
    page.put(head);
    page.skipTo(bodyStart);
    if (ctx.pageMargin) {
        // The page box opens right after the body start tag and is closed only by the body's end.
        const std::size_t tagEnd = FindByte(text, bodyStart, '>');
        page.copyTo(tagEnd == kNone || tagEnd >= bodyEnd ? bodyStart : tagEnd + 1);
        page.put("<div class=page>");
    }
    page.copyTo(bodyEnd);
    page.put("</body></html>");
    text = page.finish();
}

} // namespace quillet
