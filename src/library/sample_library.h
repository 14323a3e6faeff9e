#pragma once
// The notes a first run puts into a new library, so the user has something to read and edit.

#include <span>
#include <string_view>

namespace quorin {

struct SampleNote {
  std::string_view notebook_path;  // '/'-separated, below the library root
  std::string_view title;
  std::string_view text;
};

// In the order they are created, which is also their display order.
std::span<const SampleNote> sample_notes();

// The note that carries the logo image, and the image's place inside that note.
inline constexpr std::string_view kLogoNoteTitle = "图片、公式与资料";
inline constexpr std::string_view kLogoAssetPath = "assets/editor-logo.png";

std::string_view editor_logo_png();

}  // namespace quorin
