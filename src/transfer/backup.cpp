#include "transfer/backup.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "library/base64.h"
#include "library/files.h"
#include "library/library_check.h"
#include "library/paths.h"
#include "library/text.h"
#include "transfer/targets.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;

// The document is written as text, in pieces, straight into the new file: a file's Base64 goes
// into the output once, never through a DOM, and the whole document is never in memory.
// A fault of the library (a link, a bad name, too much) is reported before a fault of the
// writing, as when the document was written only once whole: after a failed write the walk goes
// on without writing, so its own fault, if any, still comes first.
class BackupWriter {
 public:
  BackupWriter(fs::path data, Result<NewFileWriter> file) : data_(std::move(data)) {
    if (file.ok())
      file_.emplace(std::move(file).value());
    else
      write_fault_ = std::move(file).error();
    out_.reserve(kPieceBytes);
    out_ = R"({"format":"QuorinNoteEditor","version":1,"entries":[)";
  }

  Status collect(const std::string& relative) {
    if (entries_ >= kBackupMaxEntries) return AppError::message("文件数量超过 50000");
    QUORIN_TRY(validate_relative_path(relative));
    fs::path path = data_ / relative;
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec) return AppError::io(ec);
    if (fs::is_symlink(status)) return AppError::message(std::string(kLinkOrSpecialFile));
    if (fs::is_directory(status)) {
      append_entry(relative, nullptr, nullptr);
      std::vector<std::string> children;
      for (fs::directory_iterator it(path, ec), end; it != end; it.increment(ec)) {
        if (ec) break;
        children.push_back(it->path().filename().string());
      }
      if (ec) return AppError::io(ec);
      for (const std::string& name : children) {
        if (!is_valid_utf8(name)) return AppError::message("文件名不是有效 UTF-8");
        if (name.rfind(kWriteTempPrefix, 0) == 0) continue;
        QUORIN_TRY(collect(relative + "/" + name));
      }
      return {};
    }
    uintmax_t size = fs::file_size(path, ec);
    if (ec) return AppError::io(ec);
    QUORIN_TRY(add_to_running_total(total_, size));
    QUORIN_ASSIGN(std::string bytes, read_file_bytes(path));
    std::string digest = sha256_hex(bytes);
    std::string encoded = base64_encode(bytes);
    append_entry(relative, &encoded, &digest);
    if (relative.size() >= 10 && relative.compare(relative.size() - 10, 10, ".note.json") == 0)
      ++note_count_;
    return {};
  }

  // Ends the document and makes it the target.
  Status finish() {
    out_ += "]}";
    flush();
    if (!write_fault_.ok()) return std::move(write_fault_).error();
    return file_->commit();
  }
  uint64_t note_count() const { return note_count_; }

 private:
  static constexpr size_t kPieceBytes = size_t{4} << 20;

  void append_entry(const std::string& relative, const std::string* data,
                    const std::string* digest) {
    if (entries_ > 0) out_ += ',';
    out_ += R"({"path":)";
    out_ += to_compact_json(Json(relative));
    out_ += R"(,"data":)";
    if (data) {
      out_ += '"';
      write(*data);  // Base64 needs no escaping
      out_ += R"(","sha256":")";
      out_ += *digest;
      out_ += "\"}";
    } else {
      out_ += R"(null,"sha256":null})";
    }
    ++entries_;
    if (out_.size() >= kPieceBytes) flush();
  }

  // A large piece goes to the file as it is, not through the buffer.
  void write(const std::string& piece) {
    if (out_.size() + piece.size() < kPieceBytes) {
      out_ += piece;
      return;
    }
    flush();
    put(piece);
  }

  void flush() {
    put(out_);
    out_.clear();
  }

  void put(std::string_view piece) {
    if (!write_fault_.ok() || piece.empty()) return;
    if (Status written = file_->append(piece); !written.ok()) write_fault_ = std::move(written);
  }

  fs::path data_;
  std::optional<NewFileWriter> file_;
  Status write_fault_;
  std::string out_;
  size_t entries_ = 0;
  uint64_t total_ = 0;
  uint64_t note_count_ = 0;
};

}  // namespace

Result<Json> create_backup(const std::string& destination) {
  QUORIN_TRY(ensure_library());
  QUORIN_ASSIGN(fs::path target, validate_export_target(destination));
  QUORIN_ASSIGN(fs::path data, data_dir());
  // Never replaces a file that appeared at the destination after the check.
  BackupWriter writer(data, NewFileWriter::create_outside(target));
  QUORIN_TRY(writer.collect(std::string(kLibraryFolderName)));
  QUORIN_TRY(writer.collect(std::string(kTrashFolderName)));
  QUORIN_TRY(writer.finish());
  uint64_t note_count = writer.note_count();
  Json result = Json::object();
  result["path"] = path_to_display(target);
  result["noteCount"] = note_count;
  return result;
}

}  // namespace quorin
