// Fuzz target for the conversion passes. The first byte chooses the two options (bit 0: optimize,
// bit 1: page margin); the rest is split at the first three "\0\0" separators into the main
// document part, the styles part, the numbering part and the relationships part, which are
// loaded as a package's parts would be and run through the whole pass sequence. Conversion
// errors raised on purpose (quillet::Error, e.g. a number that is not a whole number) are
// expected; a crash, a sanitizer report or any other exception is a finding.
#include "engine/Passes.h"
#include "engine/Pipeline.h"
#include "text/Errors.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::uint8_t options = data[0];
    std::string_view rest(reinterpret_cast<const char*>(data + 1), size - 1);
    std::array<std::string, 6> parts; // document, styles, numbering, relationships, footnotes, endnotes
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t cut = i + 1 < parts.size() ? rest.find(std::string_view("\0\0", 2)) : std::string_view::npos;
        parts[i] = std::string(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 2);
    }

    quillet::ConversionContext ctx;
    quillet::PrepareEngine(ctx, (options & 1) != 0, (options & 2) != 0);
    quillet::SetDocumentDefaults(ctx);
    ctx.outputBaseName = "fuzz";
    ctx.documentXml = parts[0];
    ctx.workText = parts[0];
    quillet::NullStatusSink sink;
    try {
        ctx.stylesText = quillet::StripWordPrefixes(parts[1]);
        quillet::BuildStyleTable(ctx);
        ctx.numberingText = quillet::StripWordPrefixes(parts[2]);
        ctx.relsText = quillet::StripWordPrefixes(parts[3]);
        const std::string notesRels = ctx.relsText;
        quillet::AddNotesPart(ctx, quillet::NoteKind::Footnote, parts[4], notesRels);
        quillet::AddNotesPart(ctx, quillet::NoteKind::Endnote, parts[5], notesRels);
        quillet::RunPasses(ctx, sink);
    } catch (const quillet::Error&) {
    }
    return 0;
}
