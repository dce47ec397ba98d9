#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/TQvRegEx.h"

namespace quillet {

namespace {

constexpr std::string_view kCrLf = "\r\n";

// The style sheet's constant rules, one a line.
constexpr std::string_view kStyleRules[] = {
    "p{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman'}",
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
    for (std::string_view rule : kStyleRules) {
        head += kCrLf;
        head += rule;
    }
}

// The page box rules, on the same line as the last constant rule.
void appendPageBox(std::string& head, const ConversionContext& ctx) {
    head += "body{background-color:gray;";
    head += "text-align:center;}";
    head += kCrLf;
    head += " div.page{width:";
    head += ctx.pageWidthPx;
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
    head += "min-height:";
    head += ctx.pageHeightPx;
    head += "; _height:";
    head += ctx.pageHeightPx;
    head += ";margin:20px 0;}";
    head += " td div.page{width:0;height:0}";
}

} // namespace

void ReadPageSetup(ConversionContext& ctx) {
    TQvRegEx& re = SharedRegex();
    re.SetSubject(ctx.workText);
    re.SetPattern(R"re(<pgSz w="(\d+)" h="(\d+)")re");
    if (re.Match()) {
        ctx.pageWidthPx = TwipsToPx(ctx, re.Submatch(1));
        ctx.pageHeightPx = TwipsToPx(ctx, re.Submatch(2));
    }
    re.SetPattern(R"re(<pgMar top="(\d+)" right="(\d+)" bottom="(\d+)" left="(\d+)")re");
    if (re.Match()) {
        ctx.marginTopPx = TwipsToPx(ctx, re.Submatch(1));
        ctx.marginRightPx = TwipsToPx(ctx, re.Submatch(2));
        ctx.marginBottomPx = TwipsToPx(ctx, re.Submatch(3));
        ctx.marginLeftPx = TwipsToPx(ctx, re.Submatch(4));
    }
    ctx.docEncoding = AttrValue(ctx.workText, "encoding");
}

void AssemblePage(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    // A second deletion of LF CR pairs: it removes the pairs that the first one brought together.
    RegexDeleteAll(text, "\\n\\r");

    // Keep the body from its start tag to the final section properties.
    const std::size_t bodyStart = text.find("<body");
    std::string_view body(text);
    if (bodyStart != std::string::npos)
        body.remove_prefix(bodyStart);
    if (const std::size_t cut = body.find("<sectPr"); cut != std::string_view::npos)
        body = body.substr(0, cut);

    std::string page;
    page.reserve(body.size() + 1024);
    appendHead(page, ctx);
    if (ctx.pageMargin)
        appendPageBox(page, ctx);
    page += "</style></head>";
    if (ctx.pageMargin) {
        // The page box opens right after the body start tag and is closed only by the body's end.
        const std::size_t tagEnd = body.find('>');
        const std::size_t split = tagEnd == std::string_view::npos ? 0 : tagEnd + 1;
        page.append(body.substr(0, split));
        page += "<div class=page>";
        page.append(body.substr(split));
    } else {
        page.append(body);
    }
    page += "</body></html>";
    text = std::move(page);
}

} // namespace quillet
