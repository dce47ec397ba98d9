#pragma once
// Extraction of one .docx package into the working folder the conversion loads its parts from.

#include <string>

namespace quillet {

class TZipReader;

// Sets up reader for a whole-package extraction (every entry, folders recreated, attributes kept,
// existing files replaced); done once for the long-lived reader.
void PrepareZipReader(TZipReader& reader);

// Extracts every entry of the package at packagePath below destDir (a folder text ending in "/"),
// replacing files already there, and returns the number of files written. Raises the reader's
// errors for a missing or damaged package; entries the reader skips stay absent.
int ExtractPackage(TZipReader& reader, const std::string& packagePath, const std::string& destDir);

} // namespace quillet
