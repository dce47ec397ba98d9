#pragma once
// The application's own names and texts.

namespace quillet {

// The application title: the caption of its message boxes and the name the desktop shows.
inline constexpr char kApplicationTitle[] = "Quillet";
// The About window's version text.
inline constexpr char kVersionText[] = "Version 1.1 (build 100628)";
// The release, as both programs' --version give it; the About window shows it beside the text above.
inline constexpr char kReleaseText[] = "Release " QUILLET_VERSION;

} // namespace quillet
