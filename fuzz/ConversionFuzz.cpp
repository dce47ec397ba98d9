// Fuzz target for the conversion passes: the input is taken as word/document.xml and run through
// the whole pass sequence with both options on. Conversion errors raised on purpose
// (quillet::Error, e.g. a number that is not a whole number) are expected; a crash, a sanitizer
// report or any other exception is a finding.
#include "engine/Pipeline.h"
#include "text/Errors.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    quillet::ConversionContext ctx;
    quillet::PrepareEngine(ctx, true, true);
    ctx.twipsPerPixel = 15;
    ctx.autoShadeColor = "#eeeeee";
    ctx.outputBaseName = "fuzz";
    ctx.workText.assign(reinterpret_cast<const char*>(data), size);
    ctx.documentXml = ctx.workText;
    quillet::NullStatusSink sink;
    try {
        quillet::RunPasses(ctx, sink);
    } catch (const quillet::Error&) {
    }
    return 0;
}
