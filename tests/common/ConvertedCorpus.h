#pragma once
// Converting the corpus document by document and looking at each page beside the texts its
// conversion started from. Needs the batch and engine libraries.

#include "batch/Batch.h"
#include "common/ScratchDir.h"
#include "engine/Pipeline.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace quillet::test {

// Converts each of documents with both options off into a scratch folder (named after tag), then
// calls check(output, ctx): output is the page's path, ctx a fresh context loaded with the
// package's texts as the conversion loaded them (the package stays extracted in ctx.packageDir, and
// ctx.outputBaseName is the page's). A document that fails is passed over: the corpus sweep reports
// it.
template <typename Check>
void ForEachConvertedDocument(const std::vector<std::filesystem::path>& documents, std::string_view tag, Check check) {
    const ScratchDir scratch(tag);
    std::filesystem::create_directories(scratch.path() / "out");
    BatchDriver driver((scratch.path() / "work").string() + "/");
    PrepareEngine(driver.context(), false, false);
    NullStatusSink sink;
    for (const std::filesystem::path& doc : documents) {
        SCOPED_TRACE(doc.filename().string());
        const std::string output = (scratch.path() / "out" / OutputNameFor(doc.filename().string())).string();
        try {
            driver.convFile(doc.string(), output, sink);
        } catch (const std::exception&) {
            continue;
        }
        ConversionContext ctx;
        ctx.packageDir = driver.workDir();
        ctx.outputBaseName = OutputBaseNameFor(output);
        LoadPackageTexts(ctx);
        check(output, ctx);
    }
}

} // namespace quillet::test
