// Only HTML on the page: Word's markup that no pass turns into HTML leaves its text and nothing
// else, and what a document stores beside its text (field and form-field data, content-control
// properties, OLE object data, fallback copies, drawing positions and sizes) leaves nothing.

#include "common/PageElements.h"
#include "common/PageText.h"
#include "common/PathologicalDocuments.h"

#include <gtest/gtest.h>

namespace quillet {
namespace {

constexpr std::string_view kRels = R"(<Relationships><Relationship Id="rId1" Type="image" Target="media/image1.png"/>)"
                                   R"(</Relationships>)";

std::string convert(std::string_view body, bool options) {
    return test::ConvertTexts({test::WrapBody(body), {}, {}, std::string(kRels)}, options, options);
}

std::string foreignOf(const std::string& page) {
    std::string names;
    for (const std::string& name : test::ForeignElements(page))
        names += name + " ";
    return names;
}

std::size_t countOf(std::string_view text, std::string_view literal) {
    std::size_t n = 0;
    for (std::size_t at = text.find(literal); at != std::string_view::npos; at = text.find(literal, at + 1))
        ++n;
    return n;
}

// One page with each kind of foreign markup: a rendered page break, a form field with its data
// and field data, a content control, a VML picture, an OLE object with its field codes, a text box
// stored as a drawing and again as its fallback, and a picture placed by offsets and sizes.
constexpr std::string_view kEveryForeignElement =
    R"(<w:p><w:r><w:t>Start</w:t></w:r><w:r><w:lastRenderedPageBreak/><w:t xml:space="preserve"> one</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:fldChar w:fldCharType="begin"><w:ffData><w:name w:val="Check1"/><w:checkBox><w:default )"
    R"(w:val="0"/></w:checkBox></w:ffData><w:fldData xml:space="preserve">RklFTERBVEE=</w:fldData></w:fldChar></w:r>)"
    R"(<w:r><w:instrText> FORMCHECKBOX </w:instrText></w:r><w:r><w:fldChar w:fldCharType="end"/></w:r>)"
    R"(<w:r><w:t>two</w:t></w:r></w:p>)"
    R"(<w:sdt><w:sdtPr><w:alias w:val="Title"/><w:text/></w:sdtPr><w:sdtEndPr><w:rPr><w:b/></w:rPr></w:sdtEndPr>)"
    R"(<w:sdtContent><w:p><w:r><w:t>three</w:t></w:r></w:p></w:sdtContent></w:sdt>)"
    R"(<w:p><w:r><w:pict><v:shape style="width:15pt;height:15pt"><v:imagedata r:id="rId1"/></v:shape></w:pict></w:r>)"
    R"(<w:r><w:object><v:shape style="width:15pt;height:15pt"><v:imagedata r:id="rId1"/></v:shape>)"
    R"(<o:OLEObject Type="Embed" ProgID="Package"><o:FieldCodes>\f 0</o:FieldCodes></o:OLEObject></w:object></w:r>)"
    R"(<w:r><w:t>four</w:t></w:r></w:p>)"
    R"(<w:p><w:r><mc:AlternateContent><mc:Choice Requires="wps"><w:drawing><wp:anchor><wp:positionH )"
    R"(relativeFrom="column"><wp:posOffset>4000020000</wp:posOffset></wp:positionH><wp:extent cx="9525" cy="9525"/>)"
    R"(<a:graphic><a:graphicData><wps:wsp><wps:txbx><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p>)"
    R"(</w:txbxContent></wps:txbx></wps:wsp></a:graphicData></a:graphic><wp14:sizeRelH><wp14:pctWidth>360000)"
    R"(</wp14:pctWidth></wp14:sizeRelH></wp:anchor></w:drawing></mc:Choice><mc:Fallback><w:pict><v:shape>)"
    R"(<v:textbox><w:txbxContent><w:p><w:r><w:t>boxed</w:t></w:r></w:p></w:txbxContent></v:textbox></v:shape>)"
    R"(</w:pict></mc:Fallback></mc:AlternateContent></w:r><w:r><w:t>five</w:t></w:r></w:p>)"
    R"(<w:p><w:r><w:drawing><wp:anchor><wp:positionH><wp:posOffset>123456</wp:posOffset></wp:positionH>)"
    R"(<wp:extent cx="952500" cy="952500"/><a:blip r:embed="rId1"/></wp:anchor></w:drawing><w:t>six</w:t></w:r></w:p>)";

TEST(ForeignMarkupTest, APageHoldsOnlyPageElementsAndTheDocumentsText) {
    for (const bool options : {true, false}) {
        SCOPED_TRACE(options ? "default" : "plain");
        const std::string page = convert(kEveryForeignElement, options);
        EXPECT_EQ(foreignOf(page), "");
        const std::string text = test::TextOfPage(page);
        std::size_t from = 0;
        for (const std::string_view word : {"Start", "one", "two", "three", "boxed", "five", "six"}) {
            const std::size_t at = text.find(word, from);
            ASSERT_NE(at, std::string::npos) << word << " missing or out of order in: " << text;
            from = at + word.size();
        }
        // The text box is there once; data, field codes, offsets and sizes are not.
        EXPECT_EQ(countOf(text, "boxed"), 1u);
        for (const std::string_view data : {"RklFTERBVEE", "FORMCHECKBOX", "\\f 0", "4000020000", "360000", "123456"})
            EXPECT_EQ(text.find(data), std::string::npos) << data;
        EXPECT_EQ(countOf(page, "<img src=\"doc.media/image1.png\""), 3u);
        EXPECT_NE(page.find(R"(<img src="doc.media/image1.png" width=100 height=100/>)"), std::string::npos);
    }
}

// What goes with its content goes only when its end tag is there; a fallback goes only after a
// choice, and with every fallback nested in it.
TEST(ForeignMarkupTest, ContentGoesOnlyWithAWholeElement) {
    const struct {
        const char* body;
        const char* text;
    } cases[] = {
        {"<w:p><w:r><w:t>a</w:t></w:r><w:sdtPr><w:r><w:t>kept</w:t></w:r></w:p>", "akept"},
        {"<w:p><w:r><w:t>a</w:t></w:r><w:drawing><w:r><w:t>kept</w:t></w:r></w:p>", "akept"},
        {"<w:p><w:r><mc:AlternateContent><mc:Choice/><mc:Fallback><w:t>kept</w:t></w:r></w:p>", "kept"},
        {"<w:p><w:r><mc:AlternateContent><mc:Fallback><w:t>kept</w:t></mc:Fallback></mc:AlternateContent>"
         "</w:r></w:p>",
         "kept"},
        {"<w:p><w:r><mc:AlternateContent><mc:Choice Requires=\"wps\"><w:t>A</w:t></mc:Choice><mc:Fallback>"
         "<mc:AlternateContent><mc:Choice><w:t>B</w:t></mc:Choice><mc:Fallback><w:t>C</w:t></mc:Fallback>"
         "</mc:AlternateContent><w:t>D</w:t></mc:Fallback></mc:AlternateContent><w:t>kept</w:t></w:r></w:p>",
         "Akept"},
        // Text in a text box inside a drawing is document text; the drawing's own figures are not.
        {"<w:p><w:r><w:pict>1<w:txbxContent><w:p><w:r><w:t>kept</w:t></w:r></w:p></w:txbxContent>2</w:pict>"
         "</w:r></w:p>",
         "kept"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        const std::string page = convert(c.body, false);
        EXPECT_EQ(foreignOf(page), "");
        std::string text = test::TextOfPage(page);
        std::erase_if(text, [](char ch) { return ch == '\r' || ch == '\n' || ch == ' '; });
        EXPECT_EQ(text, c.text);
    }
}

// The finished page's sweep: page elements stay in any letter case, every other tag goes and
// nothing takes its place, and what is no element at all stays as it is.
TEST(ForeignMarkupTest, TheSweepKeepsPageElementsAndText) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"<P Style=\"x\">a<BR/><o:p></o:p>b</P>", "<P Style=\"x\">a<BR/>b</P>"},
        // An object holds no document text.
        {"<p><script>alert(1)</script><object data=\"x\">o</object></p>", "<p>alert(1)</p>"},
        {"<td>1 < 2 <3 </ 4 <!-- <x> --><?pi <y>?></td>", "<td>1 < 2 <3 </ 4 <!-- <x> --><?pi <y>?></td>"},
        // A tag runs to the next ">", as a browser reads it, a "<" inside it included.
        {"<p>a<x <b>c</b></p>", "<p>ac</b></p>"},
        {"<p>a<wp:align>center</wp:align>b<sdtPr><i>c</i></sdtPr>d</p>", "<p>abd</p>"},
        {"<p>never ends <x", "<p>never ends <x"},
    };
    for (const auto& [input, expected] : cases) {
        ConversionContext ctx;
        ctx.workText = input;
        ForeignMarkupPass(ctx);
        EXPECT_EQ(ctx.workText, expected) << input;
    }
}

} // namespace
} // namespace quillet
