#pragma once
// The conversion spine: loading one extracted package into the context, the fixed pass sequence
// that turns WordprocessingML into an HTML page, and writing the page.

#include "engine/ConversionContext.h"

#include <string>
#include <string_view>

namespace quillet {

// Where the engine reports progress: the window's status line and per-document gauge, or the
// command line's progress output.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    // Puts text in the status line.
    virtual void showStatus(std::string_view text) = 0;
    // Sets the per-document gauge (0 to 100).
    virtual void showGauge(int percent) = 0;
};

// A sink that shows nothing.
class NullStatusSink final : public StatusSink {
public:
    void showStatus(std::string_view) override {}
    void showGauge(int) override {}
};

// The main document part of the package extracted into packageDir (ending in "/"), as a path
// relative to it: word/document.xml when present, else the part that _rels/.rels names as the
// office document. Raises EConversionError when there is none.
std::string MainDocumentPart(const std::string& packageDir);

// The texts of one package's parts as they are stored, before any step reads them. A part the
// package lacks is empty text.
struct PartTexts {
    std::string document;
    std::string relationships;
    std::string styles;
    std::string numbering;
    std::string theme;
    std::string footnotes;
    std::string footnotesRelationships;
    std::string endnotes;
    std::string endnotesRelationships;
};

// Fills the text fields of ctx from texts: the main document part into documentXml and workText,
// its relationships, styles and numbering parts (with their "w:" prefixes removed, the styles'
// markup normalised and their theme fonts named) into the side texts, the theme's fonts, the notes
// parts that are not empty (AddNotesPart), and rebuilds the style table.
void LoadPartTexts(ConversionContext& ctx, PartTexts texts);

// LoadPartTexts with the parts of the package extracted into ctx.packageDir: the main document
// part, the theme and notes parts its relationships name (the notes parts only when the main part
// refers to a note), word/styles.xml and word/numbering.xml. A missing part loads as empty text.
// Raises EConversionError when a part exists but cannot be read, or when the package has no main
// document part.
void LoadPackageTexts(ConversionContext& ctx);

// Runs the pass sequence over ctx.workText, reporting each status text to sink. Errors of a pass
// propagate; the caller marks the document failed.
void RunPasses(ConversionContext& ctx, StatusSink& sink);

// Runs the steps of the sequence, without status, up to and including the one named lastStep
// (the pass function's name, e.g. "ReadPageSetup"; "ImagePass" is the image pass given the folder
// word "media"); for tests and tools that need the text as a later pass receives it. Raises
// std::invalid_argument naming lastStep, before any step runs, when no step has that name.
void RunPassesThrough(ConversionContext& ctx, std::string_view lastStep);

// Writes workText to path when both are non-empty. Raises EInOutError when writing fails.
void SaveWorkText(const ConversionContext& ctx, const std::string& path);

} // namespace quillet
