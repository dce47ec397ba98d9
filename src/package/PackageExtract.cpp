/*
 * Extracts one package through a long-lived reader: PrepareZipReader turns on overwriting once,
 * then each ExtractPackage call points the reader at a package and extracts every entry.
 */
#include "package/PackageExtract.h"

#include "package/ZipReader.h"

namespace quillet {

void PrepareZipReader(TZipReader& reader) {
    reader.SetOverwriteMode(TUZOverwriteMode::Always);
}

int ExtractPackage(TZipReader& reader, const std::string& packagePath, const std::string& destDir) {
    reader.SetZipName(packagePath);
    // LoadDirectory drops a missing end record, and ExtractAll then raises it.
    reader.LoadDirectory();
    reader.SetDoAll(true);
    reader.SetDestDir(destDir);
    reader.SetRecreateDirs(true);
    reader.SetRetainAttributes(true);
    return reader.ExtractAll();
}

} // namespace quillet
