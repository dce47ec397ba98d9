#include "engine/Pipeline.h"

#include "engine/Passes.h"
#include "text/Errors.h"
#include "text/FileIO.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace quillet {

namespace {

void imagePassOnMedia(ConversionContext& ctx) {
    ImagePass(ctx, "media");
}

void vmlPicturePassOnMedia(ConversionContext& ctx) {
    VmlPicturePass(ctx, "media");
}

// One row of the pass sequence. A non-empty status is shown (and the gauge advanced by 10) before
// the step runs; run is null for the closing status row.
struct PassStep {
    std::string_view status;
    std::string_view name;
    void (*run)(ConversionContext&);
};

// The whole conversion in order. A status text is shown before the step of its row.
constexpr PassStep kPassSequence[] = {
    {"Preparing conversion", "VmlPicturePass", vmlPicturePassOnMedia},
    {"", "PreCleanPass", PreCleanPass},
    {"", "NormalizeMarkupPass", NormalizeMarkupPass},
    {"", "ReadPageSetup", ReadPageSetup},
    {"Parsing table", "TablePass", TablePass},
    {"ParsingList", "ListItemPass", ListItemPass},
    {"", "ListBuildPass", ListBuildPass},
    {"", "DropCapPass", DropCapPass},
    {"Parsing text", "ParagraphPass", ParagraphPass},
    {"", "RunMarkupCleanup", RunMarkupCleanup},
    {"", "TabPass", TabPass},
    {"", "LinkPass", LinkPass},
    {"", "ImagePass", imagePassOnMedia},
    {"Optimizing", "FieldPass", FieldPass},
    {"", "LinePairRemoval", LinePairRemoval},
    {"", "AssemblePage", AssemblePage},
    {"", "HtmlCleaner", HtmlCleanerStep},
    {"", "FinalLineBreakPass", FinalLineBreakPass},
    {"Done", "", nullptr},
};

constexpr int kGaugeStep = 10;
constexpr int kGaugeMax = 100;

const char kCannotOpenPart[] = "File cannot open, please check if the file is already opened by Word or other program.";

bool isRegularFile(const std::string& path) {
    std::error_code ec;
    return std::filesystem::is_regular_file(path, ec);
}

// Loads one package part. A missing part is empty text; a part that exists but cannot be read
// fails the document rather than flowing into the page as the failure marker.
std::string loadPart(const std::string& path) {
    std::string text;
    if (ReadTextFile(path, text) == LoadOutcome::Failed)
        throw EConversionError(std::string(kCannotOpenPart) + " (" + path + ")");
    return text;
}

constexpr std::string_view kMainPart = "word/document.xml";
constexpr std::string_view kMainPartType = "/officeDocument";

// The value of attribute name in one element's text, in double or single quotes; the name must
// stand on its own (preceded by white space). Empty when absent.
std::string elementAttribute(std::string_view element, std::string_view name) {
    for (std::size_t at = element.find(name); at != std::string_view::npos; at = element.find(name, at + 1)) {
        const std::size_t eq = at + name.size();
        const bool standsAlone = at > 0 && (element[at - 1] == ' ' || element[at - 1] == '\t' ||
                                            element[at - 1] == '\n' || element[at - 1] == '\r');
        if (!standsAlone || eq + 1 >= element.size() || element[eq] != '=')
            continue;
        const char quote = element[eq + 1];
        if (quote != '"' && quote != '\'')
            continue;
        const std::size_t close = element.find(quote, eq + 2);
        if (close == std::string_view::npos)
            return {};
        return std::string(element.substr(eq + 2, close - eq - 2));
    }
    return {};
}

// The package path (relative to the package folder, "/" separated) of the main document part
// named by the package relationships, or empty. A target that would leave the package is ignored.
std::string mainPartFromPackageRelationships(const std::string& packageDir) {
    std::string rels;
    if (ReadTextFile(packageDir + "_rels/.rels", rels) != LoadOutcome::Loaded)
        return {};
    for (std::size_t at = rels.find("<Relationship "); at != std::string::npos;
         at = rels.find("<Relationship ", at + 1)) {
        const std::size_t end = rels.find('>', at);
        if (end == std::string::npos)
            break;
        const std::string_view element = std::string_view(rels).substr(at, end - at);
        if (!elementAttribute(element, "Type").ends_with(kMainPartType))
            continue;
        std::string target = elementAttribute(element, "Target");
        while (!target.empty() && target.front() == '/')
            target.erase(0, 1);
        if (target.empty() || target.find("..") != std::string::npos || target.find('\\') != std::string::npos)
            return {};
        return target;
    }
    return {};
}

// The relationships part of a part: "word/document2.xml" gives "word/_rels/document2.xml.rels".
std::string relationshipsPartOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

} // namespace

std::string MainDocumentPart(const std::string& packageDir) {
    if (isRegularFile(packageDir + std::string(kMainPart)))
        return std::string(kMainPart);
    const std::string part = mainPartFromPackageRelationships(packageDir);
    if (part.empty() || !isRegularFile(packageDir + part))
        throw EConversionError("The package has no main document part (word/document.xml, nor one named by "
                               "_rels/.rels).");
    return part;
}

void LoadPackageTexts(ConversionContext& ctx) {
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";

    // Word writes word/document.xml; other writers may name the main part otherwise and point to
    // it from the package relationships.
    const std::string mainPart = MainDocumentPart(ctx.packageDir);
    ctx.documentXml = loadPart(ctx.packageDir + mainPart);
    ctx.workText = ctx.documentXml;

    ctx.relsText = StripWordPrefixes(loadPart(ctx.packageDir + relationshipsPartOf(mainPart)));
    ctx.stylesText = StripWordPrefixes(loadPart(ctx.packageDir + "word/styles.xml"));
    NormalizeMarkup(ctx.stylesText);
    BuildStyleTable(ctx);
    ctx.numberingText = StripWordPrefixes(loadPart(ctx.packageDir + "word/numbering.xml"));
}

void RunPasses(ConversionContext& ctx, StatusSink& sink) {
    int gauge = 0;
    for (const PassStep& step : kPassSequence) {
        if (!step.status.empty()) {
            sink.showStatus(step.status);
            gauge = std::min(kGaugeMax, gauge + kGaugeStep);
            sink.showGauge(gauge);
        }
        if (step.run)
            step.run(ctx);
    }
}

void RunPassesThrough(ConversionContext& ctx, std::string_view lastStep) {
    for (const PassStep& step : kPassSequence) {
        if (step.run)
            step.run(ctx);
        if (step.name == lastStep)
            return;
    }
}

void SaveWorkText(const ConversionContext& ctx, const std::string& path) {
    if (ctx.workText.empty() || path.empty())
        return;
    SaveTextFile(path, ctx.workText);
}

} // namespace quillet
