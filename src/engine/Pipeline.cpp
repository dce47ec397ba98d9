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

// One row of the pass sequence. A non-empty status is shown (and the gauge advanced by 10) before
// the step runs; run is null for the closing status row.
struct PassStep {
    std::string_view status;
    std::string_view name;
    void (*run)(ConversionContext&);
};

// The whole conversion in order. A status text is shown before the step of its row.
constexpr PassStep kPassSequence[] = {
    {"Preparing conversion", "PreCleanPass", PreCleanPass},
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

} // namespace

void LoadPackageTexts(ConversionContext& ctx) {
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";

    const std::string documentPath = ctx.packageDir + "word/document.xml";
    if (!isRegularFile(documentPath))
        throw EConversionError("The package has no main document part (word/document.xml).");
    ctx.documentXml = loadPart(documentPath);
    ctx.workText = ctx.documentXml;

    ctx.relsText = StripWordPrefixes(loadPart(ctx.packageDir + "word/_rels/document.xml.rels"));
    ctx.stylesText = StripWordPrefixes(loadPart(ctx.packageDir + "word/styles.xml"));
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
