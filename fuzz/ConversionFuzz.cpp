// Fuzz target for the conversion passes. The first byte chooses the two options (bit 0: optimize,
// bit 1: page margin); the rest is split at the first six "\0\0" separators into the main
// document part, the styles part, the numbering part, the relationships part, the footnotes and
// endnotes parts (which share the main part's relationships) and the theme part, which are loaded
// as a package's parts would be and run through the whole pass sequence. Conversion errors raised
// on purpose (quillet::Error, e.g. a number that is not a whole number) are expected; a crash, a
// sanitizer report or any other exception is a finding.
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
    std::array<std::string, 7> parts; // document, styles, numbering, relationships, footnotes, endnotes, theme
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const std::size_t cut = i + 1 < parts.size() ? rest.find(std::string_view("\0\0", 2)) : std::string_view::npos;
        parts[i] = std::string(rest.substr(0, cut));
        if (cut == std::string_view::npos)
            break;
        rest.remove_prefix(cut + 2);
    }

    quillet::ConversionContext ctx;
    quillet::PrepareEngine(ctx, (options & 1) != 0, (options & 2) != 0);
    ctx.outputBaseName = "fuzz";
    quillet::NullStatusSink sink;
    try {
        // The notes parts share the main part's relationships text, so their identifiers meet it.
        quillet::LoadPartTexts(ctx, {.document = parts[0],
                                     .relationships = parts[3],
                                     .styles = parts[1],
                                     .numbering = parts[2],
                                     .theme = parts[6],
                                     .footnotes = parts[4],
                                     .footnotesRelationships = parts[3],
                                     .endnotes = parts[5],
                                     .endnotesRelationships = parts[3]});
        quillet::RunPasses(ctx, sink);
    } catch (const quillet::Error&) {
    }
    return 0;
}
