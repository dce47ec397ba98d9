// The link, picture, drop-cap and field passes against oracles written from their steps in the
// plainest form (the patterns walked and replaced on a regex instance of their own, the literal
// searches and cuts of StrUtils) on many random texts made of the passes' own tags and of broken
// pieces of them: the hand-written sweeps must leave the very same bytes whatever the input.

#include "common/OracleRegex.h"
#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quillet {
namespace {

// ---------------------------------------------------------------------------------------------
// The oracles: each pass as its steps read, on 1-based positions.

// Every match of pattern in text, walked left to right as the passes' regex does (letters in
// either case, "." any byte), replaced by element(match text, its first group); the walk goes on
// after what was put in. The element goes in as it is, without "$" references expanded.
template <typename Element>
std::string walkAndReplace(std::string text, std::string_view pattern, Element element) {
    TQvRegEx& regex = CaselessRegex();
    regex.SetPattern(pattern);
    regex.SetSubject(std::move(text));
    std::string replacement;
    regex.OnReplace = [&](TQvRegEx&, std::string& with) { with = replacement; };
    while (regex.MatchNext()) {
        replacement = element(regex.MatchText(), regex.Submatch(1));
        regex.ReplaceMatch("");
    }
    regex.OnReplace = nullptr;
    return regex.Subject();
}

// Texts put in before 1-based positions of text as it stands; at one position they keep the order
// in which they were given.
void insertAll(std::string& text, std::vector<std::pair<Pos, std::string>> insertions) {
    std::stable_sort(insertions.begin(), insertions.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = insertions.rbegin(); it != insertions.rend(); ++it)
        text.insert(static_cast<std::size_t>(it->first - 1), it->second);
}

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// The target of the first relationship element whose Id attribute (at the element's start or
// after white space, so not the tail of "TargetId") is id. An element runs from "<Relationship"
// and white space up to the next ">" or the end; elements are looked for at every
// "<Relationship", also inside the attributes of another.
std::string oracleRelTarget(std::string_view rels, std::string_view id) {
    TQvRegEx& regex = ExactRegex();
    regex.SetPattern("<Relationship(?=([ \\t\\n\\r][^>]*))");
    regex.SetSubject(std::string(rels));
    while (regex.MatchNext()) {
        const std::string element = regex.Submatch(1);
        std::string elementId;
        for (Pos at = PosIn(element, "Id=\""); at > 0; at = PosFrom(element, "Id=\"", at + 1)) {
            if (at == 1 || isXmlSpace(element[static_cast<std::size_t>(at - 2)])) {
                if (PosFrom(element, "\"", at + 4) > 0)
                    elementId = Copy(element, at + 4, PosFrom(element, "\"", at + 4) - at - 4);
                break;
            }
        }
        if (elementId == id)
            return TextBetween(element, "Target=\"", "\"");
    }
    return {};
}

void oracleLinkPass(ConversionContext& ctx) {
    const auto anchorElement = [&](const std::string& match, const std::string& content) {
        const std::string anchor = AttrValue(match, "anchor");
        const std::string href =
            anchor.empty() ? oracleRelTarget(ctx.relsText, TextBetween(match, "r:id=\"", "\"")) : "#" + anchor;
        return "<a href=\"" + href + "\">" + content + "</a>";
    };
    // Empty elements first; then the content runs from after the white space behind the start tag
    // to the first end tag, and may be empty.
    ctx.workText = walkAndReplace(ctx.workText, "<hyperlink[^>]+/>", anchorElement);
    ctx.workText = walkAndReplace(ctx.workText, R"(<hyperlink[^>]+>\s*(.*?)</hyperlink>)", anchorElement);
    // The name is taken from the bookmark's own tag, wherever it stands among the attributes.
    RegexReplaceAll(ctx.workText, R"re(<bookmarkStart[^>]*? name="([^"]*)"[^>]*/>)re", R"(<a name="$1"/>)");
    RegexDeleteAll(ctx.workText, "<bookMark[^>]+/>");
}

std::string emuToPx(const std::string& emu) {
    return std::to_string(std::lround(ParseWholeNumber(emu) / 9525.0));
}

void oracleImagePass(ConversionContext& ctx, const std::string& mediaWord) {
    ctx.workText =
        walkAndReplace(ctx.workText, "<drawing>.*?</drawing>", [&](const std::string& match, const std::string&) {
            // The first picture element's embedded picture, else its linked one; a drawing without
            // either gives nothing.
            std::string src;
            TQvRegEx& regex = ExactRegex();
            regex.SetPattern("<a:blip[\\s/>][^>]*>");
            regex.SetSubject(match);
            if (regex.Match()) {
                const std::string tag = regex.Submatch(0);
                for (const char* name : {"r:embed", "r:link"}) {
                    regex.SetPattern(std::string("\\s") + name + "=(\"[^\"]*\"|'[^']*')");
                    regex.SetSubject(tag);
                    const std::string id =
                        regex.Match() ? regex.Submatch(1).substr(1, regex.Submatch(1).size() - 2) : "";
                    src = id.empty() ? "" : oracleRelTarget(ctx.relsText, id);
                    if (!src.empty())
                        break;
                }
            }
            if (src.empty())
                return std::string();
            // Only a target in the package's media folder is pointed into the page's.
            if (LeftStr(src, static_cast<Pos>(mediaWord.size()) + 1) == mediaWord + "/")
                src = ctx.outputBaseName + "." + src;
            else if (LeftStr(src, static_cast<Pos>(mediaWord.size()) + 7) == "/word/" + mediaWord + "/")
                src = ctx.outputBaseName + "." + TailFrom(src, 7);
            std::string align = TextBetween(match, "<wp:align>", "</wp:align>");
            const std::string extent = SpanBetween(match, "<wp:extent", "/>");
            const std::string cx = AttrValue(extent, "cx");
            const std::string cy = AttrValue(extent, "cy");
            return "<img src=\"" + src + "\"" + (align.empty() ? "" : " align=" + align) +
                   (cx.empty() ? "" : " width=" + emuToPx(cx)) + (cy.empty() ? "" : " height=" + emuToPx(cy)) + "/>";
        });
}

void oracleDropCapPass(ConversionContext& ctx) {
    std::string& text = ctx.workText;
    std::vector<std::pair<Pos, std::string>> insertions;
    // A frame after the last paragraph end belongs to no paragraph; one before the first paragraph
    // start takes the text from its first byte.
    for (Pos pos = PosIn(text, "<framePr dropCap=\""); pos > 0;) {
        const Pos a = PosFrom(text, "</p>", pos);
        if (a == 0)
            break;
        insertions.emplace_back(std::max<Pos>(LastPos(text, "<p>", pos), 1), "<div style=\"float:left\">");
        insertions.emplace_back(a + 4, "</div>");
        pos = PosFrom(text, "<framePr dropCap=", a);
    }
    insertAll(text, std::move(insertions));
}

void oracleFieldPass(ConversionContext& ctx) {
    constexpr std::string_view kBegin = "<fldChar fldCharType=\"begin\"/>";
    constexpr std::string_view kSeparator = "<fldChar fldCharType=\"separate\"/>";
    constexpr std::string_view kEnd = "<fldChar fldCharType=\"end\"/>";
    // An empty instruction element ends at its own "/>".
    constexpr std::string_view kInstruction = "<instrText(?:[^>]*/>|[^>]*>.*?</instrText>)";
    std::string& text = ctx.workText;
    if (PosIn(text, "<fldChar") == 0)
        return;
    RegexDeleteAll(text, kInstruction);
    // Without a begin marker, or an end marker after it, the text stays as it is now.
    const Pos a = PosIn(text, kBegin);
    Pos c = 0;
    for (Pos hit = a == 0 ? 0 : PosFrom(text, kEnd, a + 30); hit > 0; hit = PosFrom(text, kEnd, hit + 28))
        c = hit;
    if (c == 0)
        return;
    std::string mid = Copy(text, a + 30, c - a - 30);
    RegexDeleteAll(mid, kInstruction);
    mid = ReplaceAll(mid, kBegin, "<span style=\"float:right\">");
    mid = ReplaceAll(mid, kSeparator, "");
    RegexDeleteAll(mid, "<span[^>]+></span>");
    RegexDeleteAll(mid, "<b [^>]+></b>");
    text = LeftStr(text, a - 1) + mid + TailFrom(text, c + 28);
}

// ---------------------------------------------------------------------------------------------

constexpr const char* kRels =
    R"(<Relationships><Relationship Id="rId1" Type="x" Target="https://example.org/a"/>)"
    R"(<Relationship TargetMode="External" Id="rId2" Target="media/image1.png"/>)"
    R"(<Relationship Id="rId3" Target="/word/media/b.jpeg"/><Relationship Id="rId1" Target="second"/>)"
    R"(<Relationship Id="rId4" Target="<hyperlink r:id=&quot;x&quot;>"/></Relationships>)";

std::string randomText(std::mt19937& random, const std::vector<std::string_view>& pieces, int maxPieces) {
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::uniform_int_distribution<int> length(0, maxPieces);
    std::string text;
    for (int k = length(random); k > 0; --k)
        text += pieces[pick(random)];
    return text;
}

// The text a pass leaves, or the error it raises, as one comparable text.
template <typename Pass>
std::string outcome(const std::string& text, Pass pass) {
    ConversionContext ctx;
    ctx.relsText = kRels;
    ctx.outputBaseName = "page";
    ctx.workText = text;
    try {
        pass(ctx);
    } catch (const std::exception& e) {
        return std::string("error: ") + e.what();
    }
    return ctx.workText;
}

template <typename Pass, typename Oracle>
void compareOnRandomTexts(const std::vector<std::string_view>& pieces, unsigned seed, Pass pass, Oracle oracle) {
    std::mt19937 random(seed);
    for (int round = 0; round < 30000; ++round) {
        const std::string text = randomText(random, pieces, round < 20000 ? 20 : 120);
        ASSERT_EQ(outcome(text, pass), outcome(text, oracle)) << "text: " << text;
    }
}

const std::vector<std::string_view> kLinkPieces = {
    "<hyperlink",
    "<hyperlink",
    "<HyperLink",
    "<hyperlink r:id=\"rId1\">",
    "<hyperlink r:id=\"rId2\" history=\"1\">",
    "<hyperlink r:id=\"rId4\">",
    "<hyperlink anchor=\"_Toc1\">",
    "<hyperlink w:anchor=\"x\"/>",
    "<hyperlink r:id=\"rId9\"/>",
    "</hyperlink>",
    "</hyperlink>",
    "</HYPERLINK>",
    "</hyperlink",
    " r:id=\"rId1\"",
    " anchor=\"",
    "anchor=\"a\"",
    "<bookmarkStart",
    "<bookmarkStart id=\"0\" name=\"_Toc1\"/>",
    "<bookmarkStart name=\"b\" id=\"1\"/>",
    "<BOOKMARKSTART NAME=\"c\"/>",
    "<bookmarkEnd id=\"0\"/>",
    "<bookMark/>",
    "<bookmark",
    " name=\"",
    " NAME=\"x",
    "name=\"",
    "\"",
    "\"",
    "/>",
    "/",
    ">",
    ">",
    "<",
    " ",
    "\n",
    "\t\r\v\f",
    "text",
    "<p>",
    "</p>",
    "<r><t>x</t></r>",
};

TEST(LinksImagesFieldsEquivalenceTest, LinkPassMatchesItsStepsOnRandomTexts) {
    compareOnRandomTexts(
        kLinkPieces, 17, [](ConversionContext& c) { LinkPass(c); }, [](ConversionContext& c) { oracleLinkPass(c); });
}

const std::vector<std::string_view> kImagePieces = {
    "<drawing>",
    "<drawing>",
    "<DRAWING>",
    "</drawing>",
    "</drawing>",
    "</Drawing>",
    "<drawing/>",
    "<a:blip r:embed=\"rId2\"/>",
    "<a:blip r:embed=\"rId3\">",
    "<a:blip r:embed=\"rId1\"/>",
    "<a:blip r:embed=\"",
    "<a:blip cstate=\"print\" r:embed=\"rId2\"/>",
    "<a:blip r:link=\"rId1\"/>",
    "<a:blipFill>",
    "<wp:align>center</wp:align>",
    "<wp:align>",
    "</wp:align>",
    "<wp:extent cx=\"952500\" cy=\"1905000\"/>",
    "<wp:extent cy=\"4762\"/>",
    "<wp:extent cx=\"x\"/>",
    "<wp:extent",
    " cx=\"",
    "12",
    "\"",
    "/>",
    ">",
    "<",
    "\n",
    "text",
};

TEST(LinksImagesFieldsEquivalenceTest, ImagePassMatchesItsStepsOnRandomTexts) {
    compareOnRandomTexts(
        kImagePieces, 23, [](ConversionContext& c) { ImagePass(c, "media"); },
        [](ConversionContext& c) { oracleImagePass(c, "media"); });
}

const std::vector<std::string_view> kDropCapPieces = {
    "<framePr dropCap=\"drop\"/>",
    "<framePr dropCap=\"margin\" lines=\"3\"/>",
    "<framePr dropCap=",
    "<framePr ",
    "<p>",
    "<p>",
    "</p>",
    "</p>",
    "<p",
    "</p",
    "p>",
    "<",
    ">",
    "x",
};

TEST(LinksImagesFieldsEquivalenceTest, DropCapPassMatchesItsStepsOnRandomTexts) {
    compareOnRandomTexts(
        kDropCapPieces, 29, [](ConversionContext& c) { DropCapPass(c); },
        [](ConversionContext& c) { oracleDropCapPass(c); });
}

const std::vector<std::string_view> kFieldPieces = {
    "<fldChar fldCharType=\"begin\"/>",
    "<fldChar fldCharType=\"separate\"/>",
    "<fldChar fldCharType=\"end\"/>",
    "<fldChar fldCharType=\"begin\" dirty=\"true\"/>",
    "<fldChar",
    "<instrText>PAGE</instrText>",
    "<instrText xml:space=\"preserve\"/>",
    "<instrText>",
    "<instrText",
    "</instrText>",
    "<span a=\"1\"></span>",
    "<span",
    "></span>",
    "<b x=\"1\"></b>",
    "<b ",
    "</b>",
    "<span style=\"float:right\">",
    ">",
    "/>",
    "<",
    "x",
};

TEST(LinksImagesFieldsEquivalenceTest, FieldPassMatchesItsStepsOnRandomTexts) {
    compareOnRandomTexts(
        kFieldPieces, 37, [](ConversionContext& c) { FieldPass(c); }, [](ConversionContext& c) { oracleFieldPass(c); });
}

// Relationship parts of odd shapes: identifiers inside other names, missing quotes, repeated
// identifiers, elements without an end.
TEST(LinksImagesFieldsEquivalenceTest, RelationshipTargetsMatchTheirReadingOnRandomParts) {
    const std::vector<std::string_view> relsPieces = {
        "<Relationship ",
        "<Relationship ",
        "<Relationship\t",
        "<Relationships>",
        "<RelationshipX ",
        "Id=\"rId1\" ",
        "Id=\"rId2\"",
        " Id=\"rId1\"",
        "TargetId=\"rId2\" ",
        "xId=\"rId1\" ",
        "Id=\"",
        "Id=",
        "Target=\"https://example.org/a?b=c\" ",
        "Target=\"media/image1.png\"",
        "Target=\"",
        "TargetMode=\"External\" ",
        "=",
        "=\"",
        "\"",
        " ",
        "/>",
        ">",
        "rId1",
    };
    const std::string work =
        R"(<hyperlink r:id="rId1">a</hyperlink><hyperlink r:id="rId2"/>)"
        R"(<drawing><a:blip r:embed="rId1"/></drawing><drawing><a:blip r:embed="rId2"/></drawing>)";
    std::mt19937 random(41);
    for (int round = 0; round < 20000; ++round) {
        const std::string rels = randomText(random, relsPieces, round < 15000 ? 12 : 60);
        const auto run = [&](auto pass) {
            ConversionContext ctx;
            ctx.relsText = rels;
            ctx.outputBaseName = "page";
            ctx.workText = work;
            pass(ctx);
            return ctx.workText + "|" + RelTarget(ctx, "rId1") + "|" + RelTarget(ctx, "rId2");
        };
        const auto byOracle = [&](auto pass) {
            ConversionContext ctx;
            ctx.relsText = rels;
            ctx.outputBaseName = "page";
            ctx.workText = work;
            pass(ctx);
            return ctx.workText + "|" + oracleRelTarget(ctx.relsText, "rId1") + "|" +
                   oracleRelTarget(ctx.relsText, "rId2");
        };
        ASSERT_EQ(run([](ConversionContext& c) { LinkPass(c); }),
                  byOracle([](ConversionContext& c) { oracleLinkPass(c); }))
            << "rels: " << rels;
        ASSERT_EQ(run([](ConversionContext& c) { ImagePass(c, "media"); }),
                  byOracle([](ConversionContext& c) { oracleImagePass(c, "media"); }))
            << "rels: " << rels;
    }
}

} // namespace
} // namespace quillet
