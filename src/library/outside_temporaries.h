#pragma once
// Temporaries made outside the data folder, beside a destination the user chose: the file a
// backup is written into, the folder a note is exported into, the file a PDF is printed into. A
// run killed midway would leave them there, hidden, for good. So each one is entered in a small
// list in the data folder, durably, before it is made; its entry is cleared once it was renamed
// into place or removed; and the start removes what the list still names. Only items bearing the
// program's own temporary names are removed (a ".jqv-write-" or ".jqv-pdf-" file, a
// ".jqv-export-" folder), never anything else. The list belongs to the process that holds the
// library (library_claim.h); its changes are serialised by a lock of their own, since a PDF export
// runs beside the commands that hold the storage lock.

#include <filesystem>
#include <string_view>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kOutsideTemporariesFile = ".outside-temporaries.json";

// The names of the temporaries the start may remove: "<prefix><uuid>" for an export's folder,
// "<prefix><uuid>.pdf" for a PDF's file (a write's file is named by write_atomic).
inline constexpr std::string_view kExportTempPrefix = ".jqv-export-";
inline constexpr std::string_view kPdfTempPrefix = ".jqv-pdf-";

// One entry of the list, cleared when the object goes (the caller has renamed or removed the item
// by then).
class OutsideTemporary {
 public:
  // Enters the path before the caller makes it. When another process holds the library, nothing is
  // entered: the list is that process's. Nor when the list cannot be written: the operation goes
  // on, and only a kill would leave the item behind.
  static Result<OutsideTemporary> enter(std::filesystem::path path);
  OutsideTemporary(OutsideTemporary&& other) noexcept : path_(std::move(other.path_)) {
    other.path_.clear();
  }
  OutsideTemporary& operator=(OutsideTemporary&&) = delete;
  ~OutsideTemporary();

 private:
  explicit OutsideTemporary(std::filesystem::path path) : path_(std::move(path)) {}
  std::filesystem::path path_;  // empty: nothing entered
};

// Removes what the list of the data folder names, of the program's own names only, then the list.
// Called once the library is held, before anything of this process is entered.
void remove_outside_leftovers(const std::filesystem::path& data);

}  // namespace quorin
