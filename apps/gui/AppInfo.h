#pragma once
// The application's own names and texts.

namespace quillet {

// The application title: the caption of its message boxes and the name the desktop shows.
inline constexpr char kApplicationTitle[] = "Quillet";
// The About window's version text.
inline constexpr char kVersionText[] = "Version 1.1 (build 100628)";

} // namespace quillet
