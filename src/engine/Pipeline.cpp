#include "engine/Pipeline.h"

#include "engine/Passes.h"
#include "text/Errors.h"
#include "text/FileIO.h"
#include "text/Scan.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <utility>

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
    {"Preparing conversion", "NotesPass", NotesPass},
    {"", "VmlPicturePass", vmlPicturePassOnMedia},
    {"", "PreCleanPass", PreCleanPass},
    {"", "NormalizeMarkupPass", NormalizeMarkupPass},
    {"", "ForeignContentPass", ForeignContentPass},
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
    {"", "ForeignMarkupPass", ForeignMarkupPass},
    {"", "HtmlCleanerStep", HtmlCleanerStep},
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

// The package path (relative to the package folder, "/" separated) of the part that the first
// relationship of rels whose type ends in typeSuffix names, or empty. A target from the package
// root starts with "/"; any other is relative to folder (ending in "/", or empty for the root). An
// external target, or one that would leave the package, is ignored.
std::string partOfType(std::string_view rels, std::string_view typeSuffix, std::string_view folder) {
    constexpr std::string_view kElement = "<Relationship ";
    for (std::size_t at = FindLiteral(rels, kElement); at != kNone; at = FindLiteral(rels, kElement, at + 1)) {
        const std::size_t end = FindByte(rels, at, '>');
        if (end == kNone)
            break;
        const std::string_view element = rels.substr(at, end - at);
        if (!AttributeOf(element, "Type").ends_with(typeSuffix) || AttributeOf(element, "TargetMode") == "External")
            continue;
        std::string target(AttributeOf(element, "Target"));
        if (target.empty() || target.find("..") != std::string::npos || target.find('\\') != std::string::npos)
            return {};
        if (target.starts_with('/'))
            target.erase(0, std::min(target.find_first_not_of('/'), target.size()));
        else
            target.insert(0, folder);
        return target;
    }
    return {};
}

// The main document part named by the package relationships, or empty.
std::string mainPartFromPackageRelationships(const std::string& packageDir) {
    std::string rels;
    if (ReadTextFile(packageDir + "_rels/.rels", rels) != LoadOutcome::Loaded)
        return {};
    return partOfType(rels, kMainPartType, "");
}

// The relationships part of a part: "word/document2.xml" gives "word/_rels/document2.xml.rels".
std::string relationshipsPartOf(const std::string& part) {
    const std::size_t slash = part.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
    return folder + "_rels/" + part.substr(slash == std::string::npos ? 0 : slash + 1) + ".rels";
}

// The part of the given relationship type (".../theme") that the main part's relationships name,
// as a package path resolved against the main part's folder, or empty.
std::string partNamedByMain(std::string_view rels, const std::string& mainPart, std::string_view type) {
    const std::size_t slash = mainPart.rfind('/');
    return partOfType(
        rels, type, slash == std::string::npos ? std::string_view() : std::string_view(mainPart).substr(0, slash + 1));
}

// A notes part, empty when the package has none (or something else stands at its path).
std::string loadNotesPart(const std::string& path) {
    return isRegularFile(path) ? loadPart(path) : std::string();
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

void LoadPartTexts(ConversionContext& ctx, PartTexts texts) {
    SetDocumentDefaults(ctx);
    ctx.documentXml = std::move(texts.document);
    ctx.workText = ctx.documentXml;
    ctx.relsText = StripWordPrefixes(texts.relationships);
    // The theme names the fonts that styles and runs give by role; a theme that is missing or cannot
    // be read leaves those fonts unnamed.
    ctx.themeFonts = ReadThemeFonts(texts.theme);
    ctx.stylesText = StripWordPrefixes(texts.styles);
    NormalizeMarkup(ctx.stylesText);
    ResolveThemeFonts(ctx.stylesText, ctx.themeFonts);
    BuildStyleTable(ctx);
    ctx.numberingText = StripWordPrefixes(texts.numbering);
    // Both notes parts' relationships join the main part's after the main part's are read.
    if (!texts.footnotes.empty())
        AddNotesPart(ctx, NoteKind::Footnote, std::move(texts.footnotes),
                     StripWordPrefixes(texts.footnotesRelationships));
    if (!texts.endnotes.empty())
        AddNotesPart(ctx, NoteKind::Endnote, std::move(texts.endnotes), StripWordPrefixes(texts.endnotesRelationships));
}

void LoadPackageTexts(ConversionContext& ctx) {
    // Word writes word/document.xml; other writers may name the main part otherwise and point to
    // it from the package relationships.
    const std::string mainPart = MainDocumentPart(ctx.packageDir);
    PartTexts texts;
    texts.document = loadPart(ctx.packageDir + mainPart);
    texts.relationships = loadPart(ctx.packageDir + relationshipsPartOf(mainPart));
    const std::string rels = StripWordPrefixes(texts.relationships);
    if (const std::string themePart = partNamedByMain(rels, mainPart, "/theme"); !themePart.empty()) {
        if (ReadTextFile(ctx.packageDir + themePart, texts.theme) != LoadOutcome::Loaded)
            texts.theme.clear();
    }
    texts.styles = loadPart(ctx.packageDir + "word/styles.xml");
    texts.numbering = loadPart(ctx.packageDir + "word/numbering.xml");

    // The notes parts matter only to a document that refers to a note. A part the relationships do
    // not name is looked for where Word writes it.
    if (FindLiteral(texts.document, "noteReference") != kNone) {
        const auto notesPart = [&](std::string_view type, std::string_view usual) {
            std::string part = partNamedByMain(rels, mainPart, type);
            return part.empty() ? std::string(usual) : part;
        };
        const std::string footnotes = notesPart("/footnotes", "word/footnotes.xml");
        const std::string endnotes = notesPart("/endnotes", "word/endnotes.xml");
        texts.footnotes = loadNotesPart(ctx.packageDir + footnotes);
        texts.footnotesRelationships = loadNotesPart(ctx.packageDir + relationshipsPartOf(footnotes));
        texts.endnotes = loadNotesPart(ctx.packageDir + endnotes);
        texts.endnotesRelationships = loadNotesPart(ctx.packageDir + relationshipsPartOf(endnotes));
    }
    LoadPartTexts(ctx, std::move(texts));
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
    // Checked before any step runs: a misspelt name would otherwise run the whole sequence.
    const auto named = [lastStep](const PassStep& step) { return step.run && step.name == lastStep; };
    if (std::none_of(std::begin(kPassSequence), std::end(kPassSequence), named))
        throw std::invalid_argument("No pass step is named \"" + std::string(lastStep) + "\"");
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
