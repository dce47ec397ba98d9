#pragma once
// Whole-file input and output. Bytes go in and out unchanged: no decoding, no line-end conversion.

#include <cstdint>
#include <string>
#include <string_view>

namespace quillet {

// The text LoadTextFile gives for a file that exists but cannot be opened or read.
inline constexpr std::string_view kLoadFailedText = "R";

enum class LoadOutcome { Loaded, Missing, Failed };

// Reads the whole file into content. Missing (content empty) when there is no such file or the path
// is a folder; Failed (content empty) when the file exists but cannot be opened, is locked, is not a
// regular file or cannot be read; Loaded otherwise. Never raises.
LoadOutcome ReadTextFile(const std::string& path, std::string& content);

// The file's bytes. Empty when there is no such file (a folder does not count) or the file is
// empty; exactly kLoadFailedText ("R") when the file exists but cannot be opened, locked or read.
// Never raises.
std::string LoadTextFile(const std::string& path);

// Creates or truncates the file and writes exactly content. Raises EInOutError (with errno and the
// path) when creating, writing, flushing or closing fails; a file created before the failure stays.
void SaveTextFile(const std::string& path, std::string_view content);

// Size in bytes of the regular file at path (a link is followed), in full 64 bits; 0 when nothing is
// found or the entry is not a regular file (a folder, a device, a pipe).
std::int64_t FileSizeOf(const std::string& path);

// "0 KB" for n <= 0, otherwise (n div 1024) + 1 followed by " KB" (1024 bytes show as "2 KB").
std::string FormatSizeKB(std::int64_t n);

} // namespace quillet
