#pragma once
// The moves that bring a staged import or restore into the library. They are many renames, one
// by one, so a run killed among them would leave part of the operation in the library. Before the
// first one the whole list is written into the staging folder; the start (library_claim.h) finds
// the list in a staging folder a killed run left and moves back, into the staging folder, every
// item whose move was done, before the staging folder goes. The library then holds none of the
// operation. A finished operation drops the list before it answers.

#include <filesystem>
#include <string_view>
#include <utility>
#include <vector>

#include "core/app_error.h"

namespace quorin {

inline constexpr std::string_view kStagedMovesFile = ".jqv-moves.json";

// One move: from a path inside the staging folder to its place in "Notebooks" or "Trash".
using StagedMove = std::pair<std::filesystem::path, std::filesystem::path>;

class StagedMoves {
 public:
  // Writes the list into the staging folder, durably, before any of the moves is done.
  static Result<StagedMoves> record(const std::filesystem::path& staging,
                                    const std::vector<StagedMove>& moves);
  StagedMoves(StagedMoves&&) = default;
  StagedMoves& operator=(StagedMoves&&) = delete;

  // After the last move: removes the list, durably, so a later start leaves the moves as they are.
  Status finish();

 private:
  explicit StagedMoves(std::filesystem::path staging) : staging_(std::move(staging)) {}
  std::filesystem::path staging_;
};

// Undoes the moves a killed run had done, as its list in `staging` names them: an item is moved
// back only when its staged place is empty and its place in the data folder `data` is not. A
// list naming any place outside the staging folder or outside "Notebooks" and "Trash" moves
// nothing. The caller removes the staging folder afterwards.
void roll_back_staged_moves(const std::filesystem::path& data,
                            const std::filesystem::path& staging);

}  // namespace quorin
