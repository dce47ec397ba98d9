#include "engine/Passes.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>

namespace quillet {
namespace {

constexpr const char* kRels = R"(<Relationships><Relationship Id="rId4" Target="media/image1.jpeg"/>)"
                              R"(<Relationship Id="rId5" Target="https://example.org/a.png" TargetMode="External"/>)"
                              R"(<Relationship Id="rId6" Target="embeddings/ole.bin"/></Relationships>)";

std::string vmlPictures(const std::string& xml) {
    ConversionContext ctx;
    ctx.relsText = kRels;
    ctx.outputBaseName = "page";
    ctx.workText = xml;
    VmlPicturePass(ctx, "media");
    return ctx.workText;
}

std::string shape(const std::string& style, const std::string& imageData) {
    return R"(<v:shape id="s" type="#t" style=")" + style + R"(">)" + imageData + "</v:shape>";
}

TEST(VmlPicturesTest, PicturesInPictureAndObjectElementsBecomeImages) {
    const std::string picture = R"(<v:imagedata r:id="rId4" o:title=""/>)";
    const std::pair<std::string, std::string> cases[] = {
        {"<w:pict>" + shape("width:428.25pt;height:321pt", picture) + "</w:pict>",
         R"(<w:pict><v:shape id="s" type="#t" style="width:428.25pt;height:321pt">)"
         R"(<img src="page.media/image1.jpeg" width=571 height=428/></v:shape></w:pict>)"},
        // The preview of an embedded object, named by o:relid; sizes in other units.
        {R"(<w:object>)" + shape("width:1in;height:2.54cm", R"(<v:imagedata o:relid="rId4"/>)") + "</w:object>",
         R"(<w:object><v:shape id="s" type="#t" style="width:1in;height:2.54cm">)"
         R"(<img src="page.media/image1.jpeg" width=96 height=96/></v:shape></w:object>)"},
        // A linked picture keeps its address; a shape without a size gives none.
        {R"(<w:pict><v:rect><v:imagedata r:id="rId5"/></v:rect></w:pict>)",
         R"(<w:pict><v:rect><img src="https://example.org/a.png"/></v:rect></w:pict>)"},
        // Pixels with or without "px"; a negative length is left out.
        {"<w:pict>" + shape("width:120.5px; height:-5pt", picture) + "</w:pict>",
         R"(<w:pict><v:shape id="s" type="#t" style="width:120.5px; height:-5pt">)"
         R"(<img src="page.media/image1.jpeg" width=121/></v:shape></w:pict>)"},
        {"<w:pict>" + shape("width:30;height:1pc", picture) + "</w:pict>",
         R"(<w:pict><v:shape id="s" type="#t" style="width:30;height:1pc">)"
         R"(<img src="page.media/image1.jpeg" width=30 height=16/></v:shape></w:pict>)"},
        {"<w:pict>" + shape("position:absolute;width:10mm;height:abc", picture) + "</w:pict>",
         R"(<w:pict><v:shape id="s" type="#t" style="position:absolute;width:10mm;height:abc">)"
         R"(<img src="page.media/image1.jpeg" width=38/></v:shape></w:pict>)"},
    };
    for (const auto& [in, out] : cases)
        EXPECT_EQ(vmlPictures(in), out) << in;
}

TEST(VmlPicturesTest, NoImageWithoutAStoredPictureOrOutsideAPicture) {
    // No relationship, or no id at all: the picture element goes and nothing takes its place.
    EXPECT_EQ(vmlPictures(R"(<w:pict><v:shape><v:imagedata r:id="rId9"/></v:shape></w:pict>)"),
              "<w:pict><v:shape></v:shape></w:pict>");
    EXPECT_EQ(vmlPictures(R"(<w:pict><v:rect><v:imagedata o:title=""/></v:rect></w:pict>)"),
              "<w:pict><v:rect></v:rect></w:pict>");
    // Outside a picture or object element, and in the fallback of a drawing shown instead, it
    // stays for the pre-clean pass to delete.
    for (const std::string& xml : {std::string(R"(<v:shape><v:imagedata r:id="rId4"/></v:shape>)"),
                                   std::string(R"(<mc:AlternateContent><mc:Choice Requires="wps"><w:drawing/>)"
                                               R"(</mc:Choice><mc:Fallback><w:pict><v:shape>)"
                                               R"(<v:imagedata r:id="rId4"/></v:shape></w:pict></mc:Fallback>)"
                                               R"(</mc:AlternateContent>)")})
        EXPECT_EQ(vmlPictures(xml), xml);
    // After the fallback ends, pictures show again.
    EXPECT_NE(vmlPictures(R"(<mc:Fallback></mc:Fallback><w:pict><v:imagedata r:id="rId4"/></w:pict>)")
                  .find("<img src=\"page.media/image1.jpeg\"/>"),
              std::string::npos);
}

} // namespace
} // namespace quillet
