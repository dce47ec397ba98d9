#include "engine/Pipeline.h"

#include "common/ScratchDir.h"
#include "engine/Passes.h"
#include "engine/Units.h"
#include "text/Errors.h"
#include "text/FileIO.h"
#include "text/StrUtils.h"
#include "text/TQvRegEx.h"

#include <array>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <random>
#include <stdexcept>
#include <sys/file.h>
#include <unistd.h>

namespace quillet {
namespace {

// The prefix removal as first written, with a search for every closing quote and a copy per
// dropped stretch: the one-pass copy must give the same bytes for any text.
bool isXmlSpaceForReference(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t endOfCloserForReference(std::string_view text, std::size_t from, std::string_view closer) {
    const std::size_t found = text.find(closer, from);
    return found == std::string_view::npos ? text.size() : found + closer.size();
}

constexpr std::array<bool, 256> kTagSpecialForReference = [] {
    std::array<bool, 256> special{};
    for (unsigned char c : std::string_view("\"'> \t\n\r<"))
        special[c] = true;
    return special;
}();

std::string referenceStripWordPrefixes(std::string_view xml) {
    // The text is copied in stretches into a buffer of the input's size (the output is never
    // longer); only the bytes to drop (a prefix, blanks before "/>") end a stretch.
    std::string out(xml.size(), '\0');
    char* write = out.data();
    std::size_t copied = 0;
    auto drop = [&](std::size_t from, std::size_t to) {
        std::memcpy(write, xml.data() + copied, from - copied);
        write += from - copied;
        copied = to;
    };
    const std::size_t n = xml.size();
    auto dropPrefixAt = [&](std::size_t& i) {
        if (i + 1 < n && xml[i] == 'w' && xml[i + 1] == ':') {
            drop(i, i + 2);
            i += 2;
        }
    };

    std::size_t i = 0;
    while (i < n) {
        const std::size_t lt = xml.find('<', i);
        if (lt == std::string_view::npos)
            break;
        i = lt + 1;
        if (i < n && (xml[i] == '!' || xml[i] == '?')) {
            // Comments, CDATA sections, processing instructions and declarations carry no names to
            // fix.
            if (xml.substr(lt, 4) == "<!--")
                i = endOfCloserForReference(xml, lt, "-->");
            else if (xml.substr(lt, 9) == "<![CDATA[")
                i = endOfCloserForReference(xml, lt, "]]>");
            else if (xml[i] == '?')
                i = endOfCloserForReference(xml, lt, "?>");
            else
                i = endOfCloserForReference(xml, lt, ">");
            continue;
        }

        // A start or end tag: the element name may carry the prefix, and so may every attribute
        // name, which always follows white space. Attribute values are copied untouched.
        if (i < n && xml[i] == '/')
            ++i;
        dropPrefixAt(i);
        while (i < n) {
            const char c = xml[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = xml.find(c, i + 1);
                i = close == std::string_view::npos ? n : close + 1;
            } else if (c == '>') {
                ++i;
                break;
            } else if (isXmlSpaceForReference(c)) {
                std::size_t j = i;
                while (j < n && isXmlSpaceForReference(xml[j]))
                    ++j;
                // Blanks before "/>" mean nothing to XML but defeat the literal patterns of later passes.
                if (j + 1 < n && xml[j] == '/' && xml[j + 1] == '>')
                    drop(i, j);
                i = j;
                dropPrefixAt(i);
            } else if (c == '<') {
                // Malformed markup: a new tag starts before this one ended.
                break;
            } else {
                // A run of name or value characters.
                while (i < n && !kTagSpecialForReference[static_cast<unsigned char>(xml[i])])
                    ++i;
            }
        }
    }
    drop(n, n);
    out.resize(static_cast<std::size_t>(write - out.data()));
    return out;
}

namespace fs = std::filesystem;

ConversionContext loadedContext() {
    ConversionContext ctx;
    SetDocumentDefaults(ctx);
    return ctx;
}

TEST(UnitsTest, TwipsToPxTable) {
    const ConversionContext ctx = loadedContext();
    const std::pair<const char*, const char*> cases[] = {
        {"7", "1"},   {"8", "1"},  {"22", "1"}, {"23", "2"}, {"720", "48"}, {"1440", "96"},   {"0", "0"},   {"-7", "1"},
        {"-8", "-1"}, {"00", "1"}, {"", ""},    {"  ", ""},  {" 15", "1"},  {"12240", "816"}, {"+30", "2"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(TwipsToPx(ctx, in), out) << "input '" << in << "'";
}

TEST(UnitsTest, HalfPointsToPxTable) {
    const std::pair<const char*, const char*> cases[] = {
        {"24", "16px"}, {"22", "15px"}, {"21", "14px"}, {"20", "13px"}, {"1", "1px"}, {"0", "0px"}, {"-1", "-1px"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(HalfPointsToPx(in), out) << "input '" << in << "'";
}

TEST(UnitsTest, NonIntegersRaiseAConversionErrorNamingTheValue) {
    const ConversionContext ctx = loadedContext();
    // Only blanks may stand before the digits: a tab or control byte makes the text no number,
    // even when nothing else is there.
    for (const char* bad : {"12px", "12 pt", "12PT", "pt", ".", "1.5.5", "1e3", "--1", "auto", "-", "99999999999", "7 ",
                            "\t7", "\t", "\x01", " \n", "99999999999.5", "2000000in"}) {
        try {
            TwipsToPx(ctx, bad);
            ADD_FAILURE() << "no error for '" << bad << "'";
        } catch (const EConvertError& e) {
            EXPECT_NE(std::string(e.what()).find(bad), std::string::npos) << e.what();
        }
    }
    EXPECT_THROW(HalfPointsToPx(""), EConvertError);
    EXPECT_THROW(HalfPointsToPx("x"), EConvertError);
}

// Fractions round half away from zero; universal measures are converted into the attribute's unit.
TEST(UnitsTest, MeasuresWithFractionsAndUnitsAreRead) {
    struct Case {
        const char* text;
        MeasureUnit unit;
        int value;
    };
    const Case cases[] = {
        {"9634.0", MeasureUnit::Twips, 9634},
        {"12.5", MeasureUnit::Twips, 13},
        {"-12.5", MeasureUnit::Twips, -13},
        {"12.49", MeasureUnit::Twips, 12},
        {"+0.5", MeasureUnit::Twips, 1},
        {" 3.", MeasureUnit::Twips, 3},
        {"72pt", MeasureUnit::Twips, 1440},
        {"1in", MeasureUnit::Twips, 1440},
        {"1pc", MeasureUnit::Twips, 240},
        {"1pi", MeasureUnit::Twips, 240},
        {"2.54cm", MeasureUnit::Twips, 1440},
        {"1cm", MeasureUnit::Twips, 567},
        {"-1mm", MeasureUnit::Twips, -57},
        {"12pt", MeasureUnit::HalfPoints, 24},
        {"10.5pt", MeasureUnit::HalfPoints, 21},
        {"18pt", MeasureUnit::HalfPoints, 36},
        {"1in", MeasureUnit::Emu, 914400},
        {"0.5pt", MeasureUnit::Emu, 6350},
        {"12700.4", MeasureUnit::Emu, 12700},
        {"0.0000000001in", MeasureUnit::Twips, 0},
        {"42", MeasureUnit::Emu, 42},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ReadMeasure(c.text, c.unit), c.value) << c.text;

    const ConversionContext ctx = loadedContext();
    EXPECT_EQ(TwipsToPx(ctx, "9634.0"), "642");
    EXPECT_EQ(TwipsToPx(ctx, "1in"), "96");
    EXPECT_EQ(TwipsToPx(ctx, "0.0"), "0");
    EXPECT_EQ(TwipsToPx(ctx, "0.4"), "0");
    EXPECT_EQ(TwipsToPx(ctx, "1.0"), "1");
    EXPECT_EQ(HalfPointsToPx("12pt"), "16px");
    EXPECT_EQ(HalfPointsToPx("18pt"), "24px");
    EXPECT_EQ(EmuToPx("1in"), "96");
}

TEST(UnitsTest, AttrValueTakesTheFirstOccurrence) {
    EXPECT_EQ(AttrValue(R"(<sz val="24"/>)", "<sz val"), "24");
    EXPECT_EQ(AttrValue(R"(<x eval="1" val="2"/>)", "val"), "1");
    EXPECT_EQ(AttrValue(R"(<x val=""/>)", "val"), "");
    EXPECT_EQ(AttrValue(R"(<x other="1"/>)", "val"), "");
    EXPECT_EQ(AttrValue(R"(<x val="unterminated)", "val"), "");
    EXPECT_EQ(AttrValue(R"(<x VAL="1"/>)", "val"), "");
}

TEST(PreCleanTest, PrefixRemovalAgreesWithTheReferenceOnRandomMarkup) {
    static constexpr const char* kFragments[] = {"<",  "</",           "w:",   "w", ":",  " ",         "\t",   "\n",
                                                 "\r", "/>",           ">",    "/", "\"", "'",         "<!--", "-->",
                                                 "<!", "<?",           "?>",   "p", "x:", "<![CDATA[", "]]>",  "<w:p ",
                                                 "=",  "w:a=\"w:b\" ", "  />", "\v"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        ASSERT_EQ(StripWordPrefixes(text), referenceStripWordPrefixes(text)) << "text: " << text;
    }
}

// The whole clean-up as first written, one search after another over the text, against the
// pass's own scans on random markup made of the tags they handle and broken pieces of them.
TEST(PreCleanTest, PassAgreesWithTheSearchesOnRandomMarkup) {
    static constexpr const char* kFragments[] = {"<t ",         "<T ",       "<t>",
                                                 "</t>",        "<tr ",      "<TR ",
                                                 "<tr>",        "<v:",       "</v:",
                                                 "<V:",         "</V:x>",    "<proofErr",
                                                 "<PROOFERR a", "<smartTag", "<SmartTag x>",
                                                 "</smartTag>", "/",         ">",
                                                 "/>",          "x",         " ",
                                                 "<",           "<p ",       "<p>",
                                                 "<w:t ",       "\"",        "<del>",
                                                 "</del>",      "<ins>",     "</ins ",
                                                 "w:",          "\t",        "<w:proofErr w:type=\"x\"/>",
                                                 "<r>"};
    std::mt19937 random(5);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> length(0, 30);
    for (int round = 0; round < 30000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        std::string want = referenceStripWordPrefixes(text);
        want = ReplaceAll(want, "<t>", "");
        RegexDeleteAll(want, "<t [^>]+>");
        RegexReplaceAll(want, R"(<p\s(?:[^<>"'/]|"[^<"]*"|'[^<']*')++>)", "<p>");
        RegexReplaceAll(want, "<tr [^>]+>", "<tr>");
        want = ReplaceAll(want, "</t>", "");
        RegexDeleteAll(want, "</?v:[^>]+>");
        RegexDeleteAll(want, "<proofErr[^>]+/>");
        RegexDeleteAll(want, "<smartTag[^>]+>");
        want = ReplaceAll(want, "</smartTag>", "");
        RegexDeleteAll(want, R"(<(del|moveFrom)(?:\s[^>]*)?(?<!/)>.*?</\1>)");
        RegexDeleteAll(want, R"(</?(?:ins|moveTo)(?:\s[^>]*)?>)");
        ConversionContext ctx;
        ctx.workText = text;
        PreCleanPass(ctx);
        ASSERT_EQ(ctx.workText, want) << "text: " << text;
    }
}

TEST(PreCleanTest, PrefixesGoOnlyFromNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"<w:r><w:t>Now: go</w:t></w:r>", "<r><t>Now: go</t></r>"},
        {"<w:t>as follows below:</w:t>", "<t>as follows below:</t>"},
        {R"(<w:ilvl w:val="0" />)", R"(<ilvl val="0"/>)"},
        {R"(<w:br/>)", R"(<br/>)"},
        {"<w:tab\n\t/>", "<tab/>"},
        {R"(<w:p w:rsidR="1" xmlns:w="urn:w:x">W:P w:x</w:p>)", R"(<p rsidR="1" xmlns:w="urn:w:x">W:P w:x</p>)"},
        {R"(<w:x w:a='w:b'>)", R"(<x a='w:b'>)"},
        {"<W:P>", "<W:P>"},
        {"<w14:paraId w:val=\"1\">", "<w14:paraId val=\"1\">"},
        {"<!-- <w:p> --><![CDATA[<w:p>]]><?pi w:x?>", "<!-- <w:p> --><![CDATA[<w:p>]]><?pi w:x?>"},
        {"a > b <w:p", "a > b <p"},
        {"<w:p w:x=\"1\" <w:r>", "<p x=\"1\" <r>"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(StripWordPrefixes(in), out) << "input " << in;
}

TEST(PreCleanTest, PassTable) {
    const std::pair<const char*, const char*> cases[] = {
        // Text element tags go; their characters stay.
        {R"(<w:r><w:t xml:space="preserve"> a </w:t><w:t>b</w:t></w:r>)", "<r> a b</r>"},
        // Paragraph start tags with attributes become <p>, also with a "/" inside a value.
        {R"(<w:p w:rsidR="00A1" xmlns:wp14="http://x/y"><w:r/></w:p>)", "<p><r/></p>"},
        {R"(<P CLASS="x">)", "<p>"},
        // Self-closing paragraph tags keep their attributes (after the blank before "/>" goes).
        {R"(<w:p w:rsidR="00B2" />)", R"(<p rsidR="00B2"/>)"},
        {R"(<w:pPr><w:pStyle w:val="a"/></w:pPr>)", R"(<pPr><pStyle val="a"/></pPr>)"},
        {R"(<w:tr w:rsidR="1"><w:tc>)", "<tr><tc>"},
        {R"(<v:shape id="1"><v:textbox>box</v:textbox></v:shape>)", "box"},
        {R"(a<w:proofErr w:type="spellStart"/>b)", "ab"},
        {R"(<w:smartTag w:uri="u" w:element="place"><w:r>x</w:r></w:smartTag>)", "<r>x</r>"},
    };
    for (const auto& [in, out] : cases) {
        ConversionContext ctx;
        ctx.workText = in;
        PreCleanPass(ctx);
        EXPECT_EQ(ctx.workText, out) << "input " << in;
    }
}

TEST(PreCleanTest, UnfinishedParagraphTagsPassThrough) {
    // Tags that never close are left alone; their cost is watched by BM_PreCleanPassHostile.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "<p <p a=\"/\" ";
    text += "\"/>";
    ConversionContext ctx;
    ctx.workText = text;
    PreCleanPass(ctx);
    EXPECT_EQ(ctx.workText, text);
}

TEST(PreCleanTest, FinalLineBreaksBeforeTagsStartingWithPTDAndHeadings) {
    ConversionContext ctx;
    ctx.workText = "<html><head><title>t</title><p>a</p><TD x>\r\n<div><b><h1 dir=rtl>h</h1><hr><H6>";
    FinalLineBreakPass(ctx);
    EXPECT_EQ(
        ctx.workText,
        "<html><head>\r\n<title>t</title>\r\n<p>a</p>\r\n<TD x>\r\n\r\n<div><b>\r\n<h1 dir=rtl>h</h1><hr>\r\n<H6>");

    static constexpr const char* kFragments[] = {"<",  "p",    "P",    "t", "T", "d", "D", "/", "x",
                                                 "<<", "\r\n", "\xf0", "h", "H", "1", "6", "7", "0"};
    std::mt19937 random(3);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(kFragments) - 1);
    std::uniform_int_distribution<int> length(0, 40);
    for (int round = 0; round < 5000; ++round) {
        std::string text;
        for (int k = length(random); k > 0; --k)
            text += kFragments[pick(random)];
        std::string want = text;
        RegexReplaceAll(want, "<(?=[ptd]|h[1-6])", "\r\n<");
        ctx.workText = text;
        FinalLineBreakPass(ctx);
        ASSERT_EQ(ctx.workText, want) << "text: " << text;
    }
}

TEST(PreCleanTest, LineFeedCarriageReturnPairsCollapseTwice) {
    ConversionContext ctx;
    ctx.workText = "<body>a\n\n\r\rb\r\nc<sectPr/></body>";
    LinePairRemoval(ctx);
    EXPECT_EQ(ctx.workText, "<body>a\n\rb\r\nc<sectPr/></body>");
    ctx.pageMargin = false;
    AssemblePage(ctx);
    EXPECT_NE(ctx.workText.find("<body>ab\r\nc</body></html>"), std::string::npos) << ctx.workText;
}

// The fixed head of every page, up to the page box rules.
std::string expectedHead(const std::string& title, const std::string& charset) {
    return "<html>\r\n<head><title>" + title + "</title>\r\n" +
           "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=" + charset + "\"/>\r\n" +
           "<style>\r\n"
           "p{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman'}\r\n"
           "h1,h2,h3,h4,h5,h6{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman';font-weight:normal;"
           "font-size:1em}\r\n"
           "ol,ul{margin-top:0px;margin-bottom:0px;margin-left:1em}\r\n"
           "table{border-collapse:collapse;}\r\n"
           "td{padding:1 2;border-color:gray;}\r\n"
           "blockquote{margin-top:0px;margin-bottom:0px;disply:inline;}\r\n"
           ".tab{margin-left:3em}";
}

TEST(PageAssemblyTest, ReadsPageSetupByAttributeName) {
    struct Case {
        const char* text;
        const char* size;    // width x height
        const char* margins; // top right bottom left
    };
    const Case cases[] = {
        // Word's order, with further attributes.
        {R"(<pgSz w="12240" h="15840" orient="portrait"/><pgMar top="1440" right="1800" bottom="1440" left="1800" )"
         R"(header="720" footer="720" gutter="0"/>)",
         "816x1056", "96 120 96 120"},
        // Other orders and single quotes.
        {R"(<pgSz orient='landscape' h='12240' w='15840'/><pgMar left="1" header="0" bottom="22" top="7" right="8"/>)",
         "1056x816", "1 1 1 1"},
        {R"(<PGSZ W="11906" H="16838"/><PGMAR TOP="720" RIGHT="1440" BOTTOM="1440" LEFT="23"/>)", "794x1123",
         "48 96 96 2"},
        // Only the first element of each counts; a value that is not all digits, or a missing one,
        // leaves the fields alone (all four margins or none).
        {R"(<pgSz w="12240"/><pgSz w="1" h="1"/><pgMar top="-5" right="0" bottom="0" left="0"/>)"
         R"(<pgMar top="15" right="15" bottom="15" left="15"/>)",
         "x", "   "},
        {R"(<pgSzX w="15" h="15"/><pgMarX top="15" right="15" bottom="15" left="15"/>)", "x", "   "},
        {R"(<pgMar top="1440" right="1440" bottom="1440"/>)", "x", "   "},
    };
    for (const Case& c : cases) {
        ConversionContext ctx = loadedContext();
        ctx.workText = c.text;
        ReadPageSetup(ctx);
        EXPECT_EQ(ctx.pageWidthPx + "x" + ctx.pageHeightPx, c.size) << c.text;
        EXPECT_EQ(ctx.marginTopPx + " " + ctx.marginRightPx + " " + ctx.marginBottomPx + " " + ctx.marginLeftPx,
                  c.margins)
            << c.text;
    }
}

TEST(PageAssemblyTest, CharsetIsTheDeclaredEncodingOrUtf8) {
    const std::pair<const char*, const char*> cases[] = {
        {R"(<?xml version="1.0" encoding="windows-1252"?><document/>)", "windows-1252"},
        {R"(<?xml version='1.0' encoding='UTF-8' standalone='yes'?>)", "UTF-8"},
        {"\xEF\xBB\xBF\r\n<?xml version=\"1.0\" encoding = 'ISO-8859-1'?>", "ISO-8859-1"},
        {R"(<?xml version="1.0" standalone="yes"?><x encoding="latin1"/>)", "UTF-8"},
        {R"(<document><x encoding="latin1"/></document>)", "UTF-8"},
        {R"(<?xml version="1.0" encoding=""?>)", "UTF-8"},
        {"", "UTF-8"},
    };
    for (const auto& [text, encoding] : cases) {
        ConversionContext ctx = loadedContext();
        ctx.workText = text;
        ReadPageSetup(ctx);
        EXPECT_EQ(ctx.docEncoding, encoding) << text;
    }
}

TEST(PageAssemblyTest, WithoutBodyOrSectionPropertiesTheTextStaysWhole) {
    ConversionContext ctx;
    ctx.pageMargin = true;
    ctx.outputBaseName = "x";
    ctx.workText = "plain</body></document>";
    AssemblePage(ctx);
    const std::string tail = "</style></head>plain</body><div class=page></document></body></html>";
    ASSERT_GE(ctx.workText.size(), tail.size());
    EXPECT_EQ(ctx.workText.substr(ctx.workText.size() - tail.size()), tail);
    EXPECT_NE(ctx.workText.find("div.page{width:;padding:   ;"), std::string::npos);
}

// The lines of the head from "<style>" to "ol,ul{".
std::string paragraphRules(const ConversionContext& ctx) {
    ConversionContext page = ctx;
    page.workText = "<body><p>x</p>";
    AssemblePage(page);
    const std::size_t from = page.workText.find("<style>\r\n") + 9;
    return page.workText.substr(from, page.workText.find("ol,ul{") - from);
}

TEST(PageAssemblyTest, HeadingRuleRepeatsTheParagraphRuleFromTheDocumentDefaults) {
    struct Case {
        const char* font;
        const char* size;
        const char* spacing;
        const char* rules;
    };
    const Case cases[] = {
        {"", "", "",
         "p{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman'}\r\n"
         "h1,h2,h3,h4,h5,h6{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman';font-weight:normal;"
         "font-size:1em}\r\n"},
        {"Calibri", "15px", "margin-top:0px;margin-bottom:11px;line-height:17px;",
         "p{margin-top:0px;margin-bottom:11px;line-height:17px;font-family:'Calibri';font-size:15px}\r\n"
         "h1,h2,h3,h4,h5,h6{margin-top:0px;margin-bottom:11px;line-height:17px;font-family:'Calibri';font-size:15px;"
         "font-weight:normal}\r\n"},
        {"Cambria", "", "margin-top:8px;margin-bottom:0px;",
         "p{margin-top:8px;margin-bottom:0px;font-family:'Cambria'}\r\n"
         "h1,h2,h3,h4,h5,h6{margin-top:8px;margin-bottom:0px;font-family:'Cambria';font-weight:normal;"
         "font-size:1em}\r\n"},
        {"", "16px", "",
         "p{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman';font-size:16px}\r\n"
         "h1,h2,h3,h4,h5,h6{margin-top:0px;margin-bottom:0px;font-family:'Times New Roman';font-size:16px;"
         "font-weight:normal}\r\n"},
    };
    for (const bool pageMargin : {false, true}) {
        for (const Case& c : cases) {
            ConversionContext ctx = loadedContext();
            ctx.pageMargin = pageMargin;
            ctx.defaultFont = c.font;
            ctx.defaultFontSize = c.size;
            ctx.defaultSpacing = c.spacing;
            EXPECT_EQ(paragraphRules(ctx), c.rules) << c.font << c.size << c.spacing;
        }
    }
}

TEST(PageAssemblyTest, PageBoxIsThePaperLessItsMargins) {
    struct Case {
        const char* setup;
        const char* box;
    };
    const Case cases[] = {
        // Letter and A4 with margins of an inch.
        {R"(<pgSz w="12240" h="15840"/><pgMar top="1440" right="1440" bottom="1440" left="1440"/>)",
         "div.page{width:624;padding:96 96 96 96; background-color:white;border:1px solid black;text-align:left;"
         "min-height:864; _height:864;margin:20px 0;}"},
        {R"(<pgSz w="11906" h="16838"/><pgMar top="1440" right="1134" bottom="1134" left="1701"/>)",
         "div.page{width:605;padding:96 76 76 113; background-color:white;border:1px solid black;text-align:left;"
         "min-height:951; _height:951;margin:20px 0;}"},
        // Margins wider than the paper leave no room; without margins the box is the paper.
        {R"(<pgSz w="1500" h="1500"/><pgMar top="1440" right="1440" bottom="0" left="1440"/>)",
         "div.page{width:0;padding:96 96 0 96; background-color:white;border:1px solid black;text-align:left;"
         "min-height:4; _height:4;margin:20px 0;}"},
        {R"(<pgSz w="12240" h="15840"/>)",
         "div.page{width:816;padding:   ; background-color:white;border:1px solid black;text-align:left;"
         "min-height:1056; _height:1056;margin:20px 0;}"},
        {"", "div.page{width:;padding:   ; background-color:white;border:1px solid black;text-align:left;"
             "min-height:; _height:;margin:20px 0;}"},
    };
    for (const Case& c : cases) {
        ConversionContext ctx = loadedContext();
        ctx.pageMargin = true;
        ctx.workText = std::string("<body><p>x</p>") + c.setup;
        ReadPageSetup(ctx);
        AssemblePage(ctx);
        EXPECT_NE(ctx.workText.find(c.box), std::string::npos) << c.setup << "\n" << ctx.workText;
    }
}

TEST(PageAssemblyTest, TheTitleIsTheDocumentNameAsText) {
    ConversionContext ctx;
    ctx.pageMargin = false;
    ctx.outputBaseName = "R&D <draft> 'v2'";
    ctx.workText = "<body><p>x</p>";
    AssemblePage(ctx);
    EXPECT_NE(ctx.workText.find("<title>R&amp;D &lt;draft&gt; 'v2'</title>"), std::string::npos);
}

class RecordingSink : public StatusSink {
public:
    void showStatus(std::string_view text) override { statuses.emplace_back(text); }
    void showGauge(int percent) override { gauge = percent; }
    std::vector<std::string> statuses;
    int gauge = 0;
};

class PackageFixtureTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::copy(fs::path(QUILLET_FIXTURE_DIR) / "basic", m_dir / "pkg", fs::copy_options::recursive);
        ctx.packageDir = (m_dir / "pkg").string() + "/";
    }

    std::string convert(bool pageMargin) {
        PrepareEngine(ctx, /*optimizeHtml=*/false, pageMargin);
        ResetDocumentState(ctx);
        ctx.outputBaseName = "basic";
        LoadPackageTexts(ctx);
        RunPasses(ctx, sink);
        const std::string out = (m_dir / "basic.htm").string();
        SaveWorkText(ctx, out);
        return LoadTextFile(out);
    }

    test::ScratchDir m_scratch{"quillet-engine"};
    fs::path m_dir = m_scratch.path();
    ConversionContext ctx;
    RecordingSink sink;
};

const std::string kBasicBody = "<body>\r\n<div class=page>"
                               "\r\n<p>Now: goas follows below: </p>"
                               "\r\n<table>\r\n<tr>\r\n<td>\r\n<p>cell</p></td></tr></table>"
                               "\r\n<p>&nbsp;</p></body></html>";

TEST_F(PackageFixtureTest, WholePackageGivesTheExactPageWithPageMargin) {
    const std::string head = expectedHead("basic", "UTF-8");
    const std::string expected =
        std::string(head).replace(head.find("<title>"), 0, "\r\n") +
        "body{background-color:gray;text-align:center;}\r\n"
        " div.page{width:576;padding:96 120 96 120; background-color:white;border:1px solid black;"
        "text-align:left;min-height:864; _height:864;margin:20px 0;} td div.page{width:0;height:0}"
        "</style></head>" +
        kBasicBody;
    EXPECT_EQ(convert(true), expected);

    EXPECT_EQ(sink.statuses, (std::vector<std::string>{"Preparing conversion", "Parsing table", "ParsingList",
                                                       "Parsing text", "Optimizing", "Done"}));
    EXPECT_EQ(sink.gauge, 60);
}

TEST_F(PackageFixtureTest, WholePackageGivesTheExactPageWithoutPageMargin) {
    const std::string head = expectedHead("basic", "UTF-8");
    std::string body = kBasicBody;
    body.erase(body.find("\r\n<div class=page>"), std::string("\r\n<div class=page>").size());
    const std::string expected = std::string(head).replace(head.find("<title>"), 0, "\r\n") + "</style></head>" + body;
    EXPECT_EQ(convert(false), expected);
}

TEST_F(PackageFixtureTest, SideTextsLoseTheirPrefixesButKeepValues) {
    convert(true);
    EXPECT_NE(ctx.relsText.find(R"(Target="http://example.com/w:x")"), std::string::npos);
    EXPECT_NE(ctx.stylesText.find(R"(<style type="paragraph" default="1" styleId="Normal"><name val="Normal"/>)"),
              std::string::npos);
    EXPECT_NE(ctx.stylesText.find(R"(<sz val="24"/>)"), std::string::npos);
    EXPECT_NE(ctx.numberingText.find(R"(<lvl ilvl="0"><numFmt val="decimal"/><lvlText val="%1."/>)"),
              std::string::npos);
    EXPECT_EQ(ctx.documentXml.substr(0, 5), "<?xml");
    EXPECT_EQ(ctx.twipsPerPixel, 15);
    EXPECT_EQ(ctx.autoShadeColor, "#eeeeee");
}

TEST_F(PackageFixtureTest, PageSetupIsReadFromThePreCleanedDocument) {
    LoadPackageTexts(ctx);
    RunPassesThrough(ctx, "ReadPageSetup");
    EXPECT_EQ(ctx.pageWidthPx + "x" + ctx.pageHeightPx, "816x1056");
    EXPECT_EQ(ctx.marginTopPx + " " + ctx.marginRightPx + " " + ctx.marginBottomPx + " " + ctx.marginLeftPx,
              "96 120 96 120");
    EXPECT_EQ(ctx.docEncoding, "UTF-8");
    // Still the document, not yet the page.
    EXPECT_EQ(ctx.workText.rfind("<?xml", 0), 0u);
    EXPECT_EQ(ctx.workText.find("<w:"), std::string::npos);
}

TEST(PipelineTest, RunPassesThroughStopsAfterTheNamedStepAndRejectsOtherNames) {
    const std::string document = R"(<w:body><w:p w:rsidR="1"><w:r><w:t>x</w:t></w:r></w:p></w:body>)";
    ConversionContext ctx = loadedContext();
    ctx.workText = document;
    RunPassesThrough(ctx, "PreCleanPass");
    EXPECT_EQ(ctx.workText, "<body><p><r>x</r></p></body>");
    // A name no step has (a misspelling, another letter case, the closing status row's empty
    // name) is refused before any step runs, with the name in the message.
    for (const char* name : {"NoSuchPass", "preCleanPass", "", "Done", "Preparing conversion"}) {
        ctx.workText = document;
        try {
            RunPassesThrough(ctx, name);
            ADD_FAILURE() << "no error for \"" << name << "\"";
        } catch (const std::invalid_argument& e) {
            EXPECT_NE(std::string(e.what()).find('"' + std::string(name) + '"'), std::string::npos) << e.what();
        }
        EXPECT_EQ(ctx.workText, document) << name;
    }
}

TEST_F(PackageFixtureTest, PageFieldsDoNotLeakIntoTheNextDocument) {
    convert(true);
    ASSERT_EQ(ctx.pageWidthPx, "816");
    // A second document without page settings gets an empty page box, not the first one's.
    std::string doc = LoadTextFile(ctx.packageDir + "word/document.xml");
    doc.erase(doc.find("<w:sectPr"), doc.find("</w:sectPr>") + 11 - doc.find("<w:sectPr"));
    SaveTextFile(ctx.packageDir + "word/document.xml", doc);
    const std::string page = convert(true);
    EXPECT_NE(page.find(" div.page{width:;padding:   ;"), std::string::npos);
}

TEST_F(PackageFixtureTest, TheThemeNamesTheDefaultFontAndRunFontsGivenByRole) {
    const std::string word = ctx.packageDir + "word/";
    fs::create_directories(word + "theme");
    SaveTextFile(word + "theme/theme1.xml",
                 R"(<a:theme xmlns:a="x"><a:themeElements><a:fontScheme name="Office"><a:majorFont>)"
                 R"(<a:latin typeface="Calibri Light"/></a:majorFont><a:minorFont><a:latin typeface="Calibri"/>)"
                 R"(</a:minorFont></a:fontScheme></a:themeElements></a:theme>)");
    std::string rels = LoadTextFile(word + "_rels/document.xml.rels");
    rels.insert(rels.find("</Relationships>"),
                R"(<Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/)"
                R"(relationships/theme" Target="theme/theme1.xml"/>)");
    SaveTextFile(word + "_rels/document.xml.rels", rels);
    SaveTextFile(word + "styles.xml",
                 R"(<w:styles xmlns:w="x"><w:docDefaults><w:rPrDefault><w:rPr><w:rFonts w:asciiTheme="minorHAnsi" )"
                 R"(w:eastAsiaTheme="minorEastAsia" w:hAnsiTheme="minorHAnsi"/><w:sz w:val="22"/></w:rPr>)"
                 R"(</w:rPrDefault><w:pPrDefault><w:pPr><w:spacing w:after="160" w:line="259" w:lineRule="auto"/>)"
                 R"(</w:pPr></w:pPrDefault></w:docDefaults><w:style w:type="paragraph" w:styleId="Title">)"
                 R"(<w:pPr><w:jc w:val="center"/></w:pPr><w:rPr><w:rFonts w:asciiTheme="majorHAnsi"/></w:rPr>)"
                 R"(</w:style></w:styles>)");
    std::string doc = LoadTextFile(word + "document.xml");
    doc.replace(doc.find("<w:r><w:t>Now: go"), 10,
                R"(<w:pPr><w:pStyle w:val="Title"/></w:pPr><w:r><w:rPr><w:rFonts w:ascii="Arial" )"
                R"(w:asciiTheme="minorHAnsi"/><w:color w:val="FF0000"/></w:rPr><w:t>)");
    SaveTextFile(word + "document.xml", doc);

    const std::string page = convert(false);
    EXPECT_NE(page.find("<style>\r\np{margin-top:0px;margin-bottom:11px;line-height:17px;font-family:'Calibri';"
                        "font-size:15px}\r\nh1,h2,h3,h4,h5,h6{margin-top:0px;margin-bottom:11px;line-height:17px;"
                        "font-family:'Calibri';font-size:15px;font-weight:normal}\r\nol,ul{"),
              std::string::npos)
        << page;
    EXPECT_NE(page.find(R"(<p style="font-family:'Calibri Light';text-align:center;">)"
                        R"(<span style="font-family:'Calibri';color:#FF0000;">Now: go</span>)"),
              std::string::npos)
        << page;

    // Without the theme the roles name no font, as before: the run keeps the font named beside its role.
    fs::remove(word + "theme/theme1.xml");
    const std::string plain = convert(false);
    EXPECT_NE(plain.find("<style>\r\np{margin-top:0px;margin-bottom:11px;line-height:17px;font-family:'Times New "
                         "Roman';font-size:15px}"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find(R"(<p style="text-align:center;"><span style="font-family:'Arial';color:#FF0000;">Now: go)"),
              std::string::npos)
        << plain;
}

TEST_F(PackageFixtureTest, MissingSidePartsLoadEmptyButAMissingDocumentFails) {
    fs::remove(ctx.packageDir + "word/numbering.xml");
    fs::remove(ctx.packageDir + "word/styles.xml");
    EXPECT_FALSE(convert(true).empty());
    EXPECT_EQ(ctx.numberingText, "");

    fs::remove(ctx.packageDir + "word/document.xml");
    EXPECT_THROW(LoadPackageTexts(ctx), EConversionError);
}

TEST_F(PackageFixtureTest, AMainPartOfAnotherNameIsFoundThroughThePackageRelationships) {
    const std::string dir = ctx.packageDir;
    const std::string page = convert(true);
    fs::rename(dir + "word/document.xml", dir + "word/document2.xml");
    fs::rename(dir + "word/_rels/document.xml.rels", dir + "word/_rels/document2.xml.rels");
    fs::create_directories(dir + "_rels");
    // Attributes in another order and quoting than Word's; a core-properties relationship first.
    SaveTextFile(dir + "_rels/.rels",
                 "<Relationships><Relationship Target='docProps/core.xml' Id='rId2' "
                 "Type='http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties'/>"
                 "<Relationship Target='/word/document2.xml' Id='rId1' "
                 "Type='http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument'/>"
                 "</Relationships>");
    EXPECT_EQ(MainDocumentPart(dir), "word/document2.xml");
    EXPECT_EQ(convert(true), page);
    EXPECT_NE(ctx.relsText.find("http://example.com/w:x"), std::string::npos);

    // A relationship that points outside the package, or to nothing, is no main part.
    for (const char* target : {"../outside.xml", "word/missing.xml"}) {
        SaveTextFile(dir + "_rels/.rels",
                     std::string("<Relationships><Relationship Id=\"rId1\" Type=\"x/officeDocument\" "
                                 "Target=\"") +
                         target + "\"/></Relationships>");
        try {
            LoadPackageTexts(ctx);
            ADD_FAILURE() << "no error for " << target;
        } catch (const EConversionError& e) {
            EXPECT_NE(std::string(e.what()).find("no main document part"), std::string::npos) << e.what();
        }
    }
}

TEST_F(PackageFixtureTest, APartHoldingJustRIsContentNotAFailure) {
    SaveTextFile(ctx.packageDir + "word/numbering.xml", "R");
    LoadPackageTexts(ctx);
    EXPECT_EQ(ctx.numberingText, "R");
}

TEST_F(PackageFixtureTest, AnUnreadablePartFailsTheDocument) {
    const std::string path = ctx.packageDir + "word/styles.xml";
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);
    try {
        LoadPackageTexts(ctx);
        ADD_FAILURE() << "no error for a locked part";
    } catch (const EConversionError& e) {
        EXPECT_NE(std::string(e.what()).find("File cannot open, please check if the file is already opened by Word "
                                             "or other program."),
                  std::string::npos);
    }
    ::close(fd);
}

TEST(PipelineTest, SaveWorkTextWritesNothingForAnEmptyText) {
    const test::ScratchDir scratch("quillet-empty");
    ConversionContext ctx;
    SaveWorkText(ctx, scratch.file("empty.htm"));
    EXPECT_FALSE(fs::exists(scratch.file("empty.htm")));
}

TEST(PipelineTest, AFailingPassStopsTheSequence) {
    ConversionContext ctx = loadedContext();
    ctx.workText =
        R"(<w:document><w:body><w:sectPr><w:pgSz w:w="12240" w:h="99999999999"/></w:sectPr></w:body></w:document>)";
    NullStatusSink sink;
    EXPECT_THROW(RunPasses(ctx, sink), EConvertError);
}

} // namespace
} // namespace quillet
