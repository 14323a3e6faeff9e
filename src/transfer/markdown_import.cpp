#include "transfer/markdown_import.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <optional>
#include <system_error>
#include <thread>
#include <unordered_set>

#include "library/files.h"
#include "library/image_links.h"
#include "library/paths.h"
#include "library/staged_moves.h"
#include "library/text.h"
#include "library/tree_copy.h"
#include "platform/platform.h"
#include "transfer/backup.h"
#include "transfer/targets.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

constexpr size_t kImportMaxFiles = 10000;
constexpr std::string_view kImportTooLarge = "导入内容超过 256 MB";

struct ImportEntry {
  fs::path file;
  fs::path base;
};

// A link kept as written because nothing is where it points.
struct MissingImage {
  const ImportEntry* entry;
  std::string image;
};
constexpr size_t kMissingImagesListed = 5;

AppError io_or_missing(const std::error_code& ec) {
  return AppError::io(ec ? ec : std::make_error_code(std::errc::no_such_file_or_directory));
}

bool ascii_iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) {
             return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
           };
           return lower(x) == lower(y);
         });
}

bool is_markdown_name(const std::string& name) {
  size_t dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  std::string_view extension = std::string_view(name).substr(dot + 1);
  return ascii_iequals(extension, "md") || ascii_iequals(extension, "markdown");
}

// `listed` is the item's type as its folder's listing gave it, so most items need no status call
// of their own; none (a picked path, or a listing without types) looks it up.
Status collect_markdown_files(const fs::path& path, fs::file_type listed, const fs::path& base,
                              std::vector<ImportEntry>& entries) {
  std::error_code ec;
  fs::file_type type = listed;
  if (type == fs::file_type::none || type == fs::file_type::unknown) {
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return io_or_missing(ec);
    type = status.type();
  }
  if (type == fs::file_type::symlink) return AppError::message(std::string(kLinkOrSpecialFile));
  if (type == fs::file_type::directory) {
    std::vector<std::pair<fs::path, fs::file_type>> children;
    for (fs::directory_iterator it(path, ec), end; it != end; it.increment(ec)) {
      if (ec) break;
      std::error_code type_ec;  // only a listing without the type costs a call here
      fs::file_type child_type = it->is_symlink(type_ec)     ? fs::file_type::symlink
                                 : it->is_directory(type_ec) ? fs::file_type::directory
                                                             : fs::file_type::none;
      if (!type_ec && child_type == fs::file_type::none && it->is_regular_file(type_ec))
        child_type = fs::file_type::regular;
      children.emplace_back(it->path(), type_ec ? fs::file_type::none : child_type);
    }
    if (ec) return AppError::io(ec);
    for (const auto& [child, child_type] : children) {
      if (child.filename().string().rfind('.', 0) == 0) continue;
      QUORIN_TRY(collect_markdown_files(child, child_type, base, entries));
    }
    return {};
  }
  if (!is_markdown_name(path.filename().string())) return {};
  if (entries.size() >= kImportMaxFiles) return AppError::message("单次最多导入 10000 篇笔记");
  entries.push_back({path, base});
  return {};
}

Result<fs::path> relative_inside(const fs::path& file, const fs::path& base) {
  fs::path relative = file.lexically_relative(base);
  if (relative.empty() || *relative.begin() == "..") return AppError::message("无效导入路径");
  // Every folder and note name must stay usable on Windows, as everywhere in the library.
  for (const auto& part : relative.parent_path())
    if (!is_valid_utf8(part.string()) || !is_valid_windows_name(part.string()))
      return AppError::message("无效文件名");
  return relative;
}

Status check_target(const fs::path& target, const fs::path& root) {
  std::error_code ec;
  fs::file_status status = fs::symlink_status(target, ec);
  if (ec || !fs::exists(status)) return io_or_missing(ec);
  if (fs::is_symlink(status)) return AppError::message(std::string(kLinkOrSpecialFile));
  if (!fs::is_directory(status)) return AppError::message("目标笔记本不存在");
  for (fs::path folder = target; folder != root && folder.has_relative_path();
       folder = folder.parent_path()) {
    std::string name = folder.filename().string();
    if (name.empty()) return AppError::message("无效的笔记本路径");
    if (fs::exists(folder / ".note.json", ec) ||
        fs::is_regular_file(note_markdown_file(folder, name), ec))
      return AppError::message("请选择笔记本，不能导入到笔记内部");
  }
  return {};
}

// Where one file's note goes, chosen before any note is built (in entry order, as names are
// taken), or why the file cannot be a note.
struct NotePlan {
  fs::path folder;  // the note's folder in the staging
  std::string name;
  std::optional<AppError> refusal;
};

// The note's folder is made here, in entry order, so the file system itself says which names
// are taken: letter case counts where it tells names apart.
NotePlan plan_note(const ImportEntry& entry, const fs::path& staged_notebook) {
  auto relative = relative_inside(entry.file, entry.base);
  if (!relative.ok()) return {{}, {}, std::move(relative).error()};
  fs::path folder = staged_notebook / relative->parent_path();
  std::string stem = entry.file.stem().string();
  // A leading "." would hide the note from every listing, read and search.
  stem.erase(0, stem.find_first_not_of('.'));
  if (stem.empty() || !is_valid_utf8(stem) || !is_valid_windows_name(stem))
    return {{}, {}, AppError::message("无效文件名")};
  for (unsigned long n = 1;; ++n) {
    std::string name = n == 1 ? stem : stem + " " + std::to_string(n);
    std::error_code ec;
    if (fs::create_directory(folder / name, ec))
      return {folder / name, std::move(name), std::nullopt};
    if (ec && ec != std::errc::file_exists) return {{}, {}, AppError::io(ec)};
  }
}

// What building one note came to: its own bytes (the file, then its images as they were
// copied, up to where it stopped) and its outcome.
struct NoteOutcome {
  uint64_t file_bytes = 0, bytes = 0;
  std::vector<std::string> missing_images;  // destinations kept as written: nothing is there
  Status status;
  std::exception_ptr fault;
};

// Builds one note folder in the staged notebook, counting its bytes on their own: the running
// total over all notes is added up afterwards, in entry order.
Status build_note(const ImportEntry& entry, const NotePlan& plan, NoteOutcome& out) {
  unsigned long long size = 0;
  QUORIN_ASSIGN(std::optional<std::string> read,
                platform::read_whole_file_up_to(entry.file, kMaxOperationBytes, size));
  out.file_bytes = out.bytes = size;
  if (!read) return AppError::message(std::string(kImportTooLarge));
  QUORIN_ASSIGN(std::string text, checked_text(std::move(*read)));
  if (plan.refusal) return *plan.refusal;
  std::error_code ec;
  const fs::path& note = plan.folder;
  // The folder was made by the plan and the staging is ours alone: each item is made once, never
  // replaced.
  auto exists_error = [&] {
    return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
  };
  if (!fs::create_directory(note / "assets", ec)) return exists_error();
  if (!fs::create_directory(note / "versions", ec)) return exists_error();
  QUORIN_ASSIGN(std::string rewritten, rewrite_markdown_images(text, entry.file, entry.base, note,
                                                               out.bytes, &out.missing_images));
  // Flushed once for the whole staging, before the merge moves anything into the library.
  QUORIN_TRY(
      write_staged_file(note_markdown_file(note, plan.name), rewritten, Writeback::WithTheFlush));
  return write_staged_file(note / ".note.json", kFixedNoteMeta, Writeback::WithTheFlush);
}

// Builds every planned note on a few threads (the work is mostly file system calls, which run
// side by side), then reports as one thread going through the entries in order would have: the
// first entry whose own failure, or whose bytes on top of those before it, stops the import.
// Returns the links to missing images, in entry order.
Result<std::vector<MissingImage>> build_notes(const std::vector<ImportEntry>& entries,
                                              const std::vector<NotePlan>& plans) {
  std::vector<NoteOutcome> outcomes(entries.size());
  std::atomic<size_t> next{0}, first_failure{entries.size()};
  auto work = [&] {
    for (size_t i; (i = next++) < entries.size();) {
      if (i > first_failure.load()) break;  // an earlier entry stops the import anyway
      NoteOutcome& out = outcomes[i];
      try {
        out.status = build_note(entries[i], plans[i], out);
      } catch (...) {
        out.fault = std::current_exception();
      }
      if (!out.status.ok() || out.fault)
        for (size_t seen = first_failure.load();
             i < seen && !first_failure.compare_exchange_weak(seen, i);) {
        }
    }
  };
  size_t helpers = std::min<size_t>({3, std::thread::hardware_concurrency(), entries.size() / 64});
  std::vector<std::thread> threads;
  try {
    for (size_t t = 0; t < helpers; ++t) threads.emplace_back(work);
  } catch (const std::system_error&) {
    // no more threads: the ones there are do the work
  }
  work();
  for (auto& thread : threads) thread.join();

  uint64_t total = 0;
  auto past_limit = [&](uint64_t bytes) {
    return bytes > kMaxOperationBytes - std::min(total, kMaxOperationBytes);
  };
  for (size_t i = 0; i < entries.size() && i <= first_failure.load(); ++i) {
    const NoteOutcome& out = outcomes[i];
    if (past_limit(out.file_bytes)) return AppError::message(std::string(kImportTooLarge));
    if (past_limit(out.bytes))
      return AppError::message(std::string(kOperationTooLarge));  // among its images
    if (out.fault) std::rethrow_exception(out.fault);
    if (!out.status.ok()) return out.status.error();
    total += out.bytes;
  }
  std::vector<MissingImage> missing;
  for (size_t i = 0; i < entries.size(); ++i)
    for (const std::string& image : outcomes[i].missing_images)
      missing.push_back({&entries[i], image});
  return missing;
}

bool is_library_note(const fs::path& folder) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(folder / ".note.json", ec)) ||
         fs::is_regular_file(note_markdown_file(folder), ec);
}

// One move of the merge: a staged note or sub-notebook to its free name in the library, a
// staged note's Markdown file renamed first when its folder's name changes.
struct MergeMove {
  fs::path from, to;
  std::string note_name;  // a staged note: its name in the staging, else empty
};

// The first name free in the library folder: anything there, a dangling link too, takes it, and
// the file system decides whether letter case tells names apart. Names the plan has given away
// already count as taken.
std::string free_name_in(const fs::path& folder, const std::string& name,
                         const std::unordered_set<std::string>& planned) {
  auto taken = [&](const std::string& candidate) {
    std::error_code ec;
    return planned.count((folder / candidate).native()) > 0 ||
           fs::exists(fs::symlink_status(folder / candidate, ec));
  };
  if (!taken(name)) return name;
  for (unsigned long n = 2;; ++n) {
    std::string candidate = name + " " + std::to_string(n);
    if (!taken(candidate)) return candidate;
  }
}

// Plans the merge of a staged folder into a library folder, all of it before anything moves, so
// the moves can be recorded first (staged_moves.h). `staged_notes` holds the folders of the notes
// built in the staging; every other folder there is a sub-notebook.
Status plan_merge(const fs::path& staged, const fs::path& library_folder,
                  const std::unordered_set<std::string>& staged_notes,
                  std::unordered_set<std::string>& planned, std::vector<MergeMove>& moves) {
  std::error_code ec;
  // The entries keep the type the listing gave, so most need no status call of their own.
  std::vector<fs::directory_entry> children;
  for (fs::directory_iterator it(staged, ec), end; it != end; it.increment(ec)) {
    if (ec) break;
    children.push_back(*it);
  }
  if (ec) return AppError::io(ec);
  std::stable_sort(children.begin(), children.end(),
                   [](const fs::directory_entry& a, const fs::directory_entry& b) {
                     return a.path() < b.path();
                   });
  for (const fs::directory_entry& entry : children) {
    const fs::path& child = entry.path();
    std::error_code type_ec;  // the listing's type needs no call; an entry without one is looked at
    if (entry.is_symlink(type_ec)) return AppError::message(std::string(kLinkOrSpecialFile));
    if (type_ec) return AppError::io(type_ec);
    if (!entry.is_directory(type_ec)) {
      if (type_ec) return AppError::io(type_ec);
      continue;
    }
    std::string name = child.filename().string();
    if (!is_valid_utf8(name)) return AppError::message("无效文件名");
    bool staged_note = staged_notes.count(child.native()) > 0;
    if (!staged_note) {
      fs::path existing = library_folder / name;
      std::error_code missing;  // a name not taken in the library is no error
      fs::file_status existing_status = fs::symlink_status(existing, missing);
      if (fs::exists(existing_status)) {
        if (fs::is_symlink(existing_status))
          return AppError::message(std::string(kLinkOrSpecialFile));
        if (fs::is_directory(existing_status) && !is_library_note(existing)) {
          QUORIN_TRY(plan_merge(child, existing, staged_notes, planned, moves));
          continue;
        }
      }
    }
    fs::path to = library_folder / free_name_in(library_folder, name, planned);
    planned.insert(to.native());
    moves.push_back({child, std::move(to), staged_note ? name : std::string()});
  }
  return {};
}

// Does the planned moves in order; `moved` receives each place filled.
Status do_merge(const std::vector<MergeMove>& moves, std::vector<fs::path>& moved) {
  for (const MergeMove& move : moves) {
    std::string free = move.to.filename().string();
    if (!move.note_name.empty() && free != move.note_name)
      QUORIN_TRY(platform::rename_no_replace(note_markdown_file(move.from, move.note_name),
                                             note_markdown_file(move.from, free)));
    QUORIN_TRY(platform::rename_no_replace(move.from, move.to));
    moved.push_back(move.to);
  }
  return {};
}

}  // namespace

Result<Json> import_markdown(const std::vector<std::string>& paths,
                             const std::string& target_notebook_path) {
  if (paths.empty()) return AppError::message("未选择 Markdown 文件");
  QUORIN_ASSIGN(fs::path target, resolve_library_path(target_notebook_path));
  QUORIN_ASSIGN(fs::path root, library_root());
  QUORIN_TRY(check_target(target, root));

  QUORIN_ASSIGN(TemporaryPath staging, create_staging_dir());

  std::vector<ImportEntry> entries;
  for (const std::string& picked : paths) {
    if (picked.find('\0') != std::string::npos) return AppError::message("无效导入路径");
    fs::path path{picked};
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return io_or_missing(ec);
    if (fs::is_symlink(status)) return AppError::message(std::string(kLinkOrSpecialFile));
    fs::path canonical = fs::canonical(path, ec);
    if (ec) return AppError::io(ec);
    fs::path base = fs::is_directory(canonical, ec) ? canonical : canonical.parent_path();
    QUORIN_TRY(collect_markdown_files(canonical, fs::file_type::none, base, entries));
  }
  std::stable_sort(entries.begin(), entries.end(), [](const ImportEntry& a, const ImportEntry& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.base < b.base;
  });
  entries.erase(std::unique(entries.begin(), entries.end(),
                            [](const ImportEntry& a, const ImportEntry& b) {
                              return a.file == b.file && a.base == b.base;
                            }),
                entries.end());
  if (entries.empty()) return AppError::message("所选内容中没有 Markdown 文件");

  fs::path staged_notebook = staging.path() / "notebook";
  std::error_code ec;
  if (!fs::create_directory(staged_notebook, ec))
    return AppError::io(ec ? ec : std::make_error_code(std::errc::file_exists));
  // Every sub-notebook exists before the first note, so a note never takes a sub-notebook's name.
  std::unordered_set<std::string> made;  // each folder once: a flat folder's notes share one
  for (const ImportEntry& entry : entries) {
    QUORIN_ASSIGN(fs::path relative, relative_inside(entry.file, entry.base));
    fs::path folder = staged_notebook / relative.parent_path();
    if (!made.insert(folder.native()).second) continue;
    fs::create_directories(folder, ec);
    if (ec) return AppError::io(ec);
  }
  std::vector<NotePlan> plans;
  plans.reserve(entries.size());
  for (const ImportEntry& entry : entries) plans.push_back(plan_note(entry, staged_notebook));
  QUORIN_ASSIGN(std::vector<MissingImage> missing, build_notes(entries, plans));

  QUORIN_TRY(platform::sync_filesystem(staging.path()));

  std::unordered_set<std::string> staged_notes;
  for (const NotePlan& plan : plans) staged_notes.insert(plan.folder.native());
  std::unordered_set<std::string> planned;
  std::vector<MergeMove> plan;
  QUORIN_TRY(plan_merge(staged_notebook, target, staged_notes, planned, plan));
  std::vector<StagedMove> recorded_moves;
  recorded_moves.reserve(plan.size());
  for (const MergeMove& move : plan) recorded_moves.emplace_back(move.from, move.to);
  QUORIN_ASSIGN(StagedMoves recorded, StagedMoves::record(staging.path(), recorded_moves));

  std::vector<fs::path> moved;
  auto merged = do_merge(plan, moved);
  if (merged.ok()) merged = recorded.finish();
  if (!merged.ok()) {
    for (auto it = moved.rbegin(); it != moved.rend(); ++it) {
      std::error_code ignored;
      fs::remove_all(*it, ignored);
    }
    return std::move(merged).error();
  }
  Json result = Json::object();
  result["path"] = target_notebook_path;
  result["noteCount"] = entries.size();
  if (missing.empty()) return result;
  // The user is told which notes hold dead image links: the first few, and how many in all.
  Json listed = Json::array();
  for (size_t i = 0; i < missing.size() && i < kMissingImagesListed; ++i) {
    auto relative = relative_inside(missing[i].entry->file, missing[i].entry->base);
    std::string file =
        relative.ok() ? relative->generic_string() : missing[i].entry->file.filename().string();
    listed.push_back(Json{{"file", file}, {"image", missing[i].image}});
  }
  result["missingImages"] = std::move(listed);
  result["missingImageCount"] = missing.size();
  return result;
}

}  // namespace quorin
