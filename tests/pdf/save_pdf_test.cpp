// save_pdf with a fake application whose "web view" prints in ways real ones do and fail.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <thread>

#include "core/uuid.h"
#include "pdf/pdf_commands.h"
#include "pdf/pdf_export.h"
#include "support/driver_client.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::read_file;
using test::TempHome;
using test::write_file;

// The export checks that a printed file begins with the PDF mark. Failing rows below show that the
// mark further in, or cut to three bytes, is refused.
constexpr const char* kPdfBytes = "%PDF-1.7\n% a printed page\n%%EOF\n";

struct PrintCall {
  std::string window;
  fs::path file;
  PdfPageLayout layout;
};

// Prints through a behaviour chosen by the test; the completion runs on its own thread, as the
// event loop's would, unless the behaviour calls it directly.
class FakeApp : public AppHandle {
 public:
  using Behaviour = std::function<Status(const fs::path& file, PdfPrintDone done)>;
  explicit FakeApp(Behaviour behaviour) : behaviour_(std::move(behaviour)) {}

  std::vector<std::string> window_labels() const override { return {"main"}; }
  void emit(const std::string&, const std::vector<std::string>&, const Json&) override {}
  Status print_window_to_pdf(const std::string& window, const fs::path& file,
                             const PdfPageLayout& layout, PdfPrintDone done) override {
    // Recorded before the behaviour runs, so failed prints are counted too; an empty list means
    // the export never got as far as printing.
    calls.push_back({window, file, layout});
    return behaviour_(file, std::move(done));
  }

  std::vector<PrintCall> calls;

 private:
  Behaviour behaviour_;
};

// Writes `bytes` (unless null) and reports `printed`, later, from another thread.
FakeApp::Behaviour writes(const char* bytes, bool printed = true) {
  // The lambdas copy the pointer, not the text, so the bytes must outlive the detached thread; the
  // callers pass string literals.
  return [=](const fs::path& file, PdfPrintDone done) {
    std::thread([=] {
      // The delay lets the print call return before the file appears, so an export that did not
      // wait for the completion would find no file. The completion follows the write for the same
      // reason.
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      if (bytes) write_file(file, bytes);
      done(printed);
    }).detach();
    return Status{};
  };
}

std::string error_text(const Result<Json>& result) {
  return result.ok() ? "(success)" : result.error().text();
}

class SavePdf : public ::testing::Test {
 protected:
  // home_ is declared before out_ because out_ is built from it. out_ is canonical, so a test can
  // compare it with the folder of the file handed to the printer. The data folder has to exist, or
  // the export fails its target check.
  SavePdf() : out_(fs::canonical(home_.base()) / "out") {
    fs::create_directories(out_);
    fs::create_directories(home_.data());
  }
  const fs::path& out() const { return out_; }
  std::string dest(const std::string& name) const { return (out_ / name).string(); }
  // A later export with a good printer succeeds: nothing of an earlier one is still held.
  void expect_next_export_succeeds() {
    FakeApp app(writes(kPdfBytes));
    // The name is new on each call because an existing destination is refused, and the file is
    // removed afterwards so that later checks of the folder do not see it.
    std::string next = dest("next-" + new_uuid_v4() + ".pdf");
    EXPECT_EQ(error_text(commands::save_pdf(app, "main", next)), "(success)");
    fs::remove(next);
  }

  TempHome home_;
  fs::path out_;
};

TEST_F(SavePdf, PrintsIntoAHiddenFileBesideTheDestinationAndLinksItIntoPlace) {
  FakeApp app(writes(kPdfBytes));
  Result<Json> result = commands::save_pdf(app, "content-2", dest("X.PDF"));
  ASSERT_TRUE(result.ok()) << result.error().text();
  EXPECT_EQ(*result, Json(nullptr));
  EXPECT_EQ(read_file(out() / "X.PDF"), kPdfBytes);
  EXPECT_EQ(folder_names(out()), std::vector<std::string>{"X.PDF"});

  ASSERT_EQ(app.calls.size(), 1u);
  const PrintCall& call = app.calls[0];
  EXPECT_EQ(call.window, "content-2");
  EXPECT_EQ(call.file.parent_path(), out());
  std::string name = call.file.filename().string();
  // Nine characters of prefix, 36 of UUID and four of extension make 49, so the extension starts
  // at 9 + 36 = 45. The length is asserted first because substr throws when it starts past the
  // end.
  ASSERT_EQ(name.size(), 9 + 36 + 4) << name;
  EXPECT_EQ(name.substr(0, 9), ".jqv-pdf-");
  EXPECT_TRUE(is_uuid_text(name.substr(9, 36))) << name;
  EXPECT_EQ(name.substr(45), ".pdf");
  const PdfPageLayout& l = call.layout;
  EXPECT_EQ(std::vector<double>({l.width_mm, l.height_mm, l.margin_top_mm, l.margin_right_mm,
                                 l.margin_bottom_mm, l.margin_left_mm}),
            std::vector<double>({210, 297, 18, 16, 18, 16}));
  EXPECT_TRUE(l.print_backgrounds);
  EXPECT_FALSE(l.print_header_footer);
}

TEST_F(SavePdf, AFailedPrintLeavesNothingBehindAndFreesTheNextExport) {
  struct Case {
    const char* what;
    FakeApp::Behaviour behaviour;
    std::string error;
  };
  // The rows stop the export at different points: the completion's verdict, the check of the
  // file's first bytes, the hand-over, or a completion dropped uncalled. A dropped completion has
  // to end the wait with an error, or the command would hang.
  const Case cases[] = {
      {"the web view reports failure", writes(kPdfBytes, false), "PDF 生成失败或已取消"},
      {"the file is not a PDF", writes("<html>%PDF-</html>"), "系统没有生成有效 PDF"},
      {"the file is shorter than the PDF mark", writes("%PD"), "failed to fill whole buffer"},
      {"success is reported without a file", writes(nullptr),
       "文件或文件夹不存在（No such file or directory (os error 2)）"},
      {"the hand-over fails",
       [](const fs::path&, PdfPrintDone) { return Status(AppError::message("event loop gone")); },
       "event loop gone"},
      {"the window is gone before the print starts",
       [](const fs::path&, PdfPrintDone) { return Status{}; }, "receiving on a closed channel"},
      {"the window is closed while printing",
       [](const fs::path& file, PdfPrintDone done) {
         // The completion is moved in, so that clearing it in the thread drops it for good. The
         // half-written file is there before that, which gives the export something to remove
         // although no verdict ever comes.
         std::thread([file, done = std::move(done)]() mutable {
           write_file(file, "%PDF-1.7\n(half a page");
           std::this_thread::sleep_for(std::chrono::milliseconds(5));
           done = nullptr;
         }).detach();
         return Status{};
       },
       "receiving on a closed channel"},
  };
  for (const Case& c : cases) {
    FakeApp app(c.behaviour);
    EXPECT_EQ(error_text(commands::save_pdf(app, "main", dest("a.pdf"))), c.error) << c.what;
    EXPECT_EQ(folder_names(out()), std::vector<std::string>{}) << c.what;
    expect_next_export_succeeds();
  }
}

TEST_F(SavePdf, AFileThatAppearsAtTheDestinationDuringThePrintIsLeftUntouched) {
  fs::path target = out() / "race.pdf";
  // The other file appears after the destination was checked, so only the last step can notice it.
  // A link fails with error 17 where a plain rename would replace the file. The completion also
  // runs before the print call returns, so it can arrive before the export starts to wait.
  FakeApp app([&](const fs::path& file, PdfPrintDone done) {
    write_file(target, "someone else's file");
    write_file(file, kPdfBytes);
    done(true);
    return Status{};
  });
  EXPECT_EQ(error_text(commands::save_pdf(app, "main", target.string())),
            "同名的文件或文件夹已存在（File exists (os error 17)）");
  EXPECT_EQ(read_file(target), "someone else's file");
  EXPECT_EQ(folder_names(out()), std::vector<std::string>{"race.pdf"});
  expect_next_export_succeeds();
}

TEST_F(SavePdf, RefusesDestinationsBeforePrinting) {
  write_file(out() / "taken.pdf", "old");
  struct Case {
    std::string destination;
    const char* error;
  };
  const Case cases[] = {
      {dest("taken.pdf"), "请选择一个尚不存在的目标文件或目录"},
      {"relative.pdf", "请选择一个尚不存在的目标文件或目录"},
      {(home_.data() / "a.pdf").string(), "导出和备份目标不能放在应用数据目录内"},
      {dest("notes.txt"), "请选择 .pdf 文件"},
      {dest(".pdf"), "请选择 .pdf 文件"},
      {dest("notes"), "请选择 .pdf 文件"},
      {dest("notes.pdf.txt"), "请选择 .pdf 文件"},
  };
  FakeApp app(writes(kPdfBytes));
  for (const Case& c : cases)
    EXPECT_EQ(error_text(commands::save_pdf(app, "main", c.destination)), c.error) << c.destination;
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(read_file(out() / "taken.pdf"), "old");
  EXPECT_EQ(folder_names(out()), std::vector<std::string>{"taken.pdf"});
  expect_next_export_succeeds();
}

TEST_F(SavePdf, AMissingDataFolderFailsTheTargetCheckBeforePrinting) {
  fs::remove_all(home_.data());
  FakeApp app(writes(kPdfBytes));
  EXPECT_EQ(error_text(commands::save_pdf(app, "main", dest("a.pdf"))),
            "文件或文件夹不存在（No such file or directory (os error 2)）");
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(folder_names(out()), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(home_.data()));
}

TEST_F(SavePdf, OneExportAtATimeAcrossWindows) {
  std::promise<PdfPrintDone> first_started;
  fs::path first_file;
  FakeApp slow([&](const fs::path& file, PdfPrintDone done) {
    // The path is set before the promise, so the test thread can read it once the future is ready.
    // Handing the completion out keeps the first export waiting until the test finishes it.
    first_file = file;
    first_started.set_value(std::move(done));
    return Status{};
  });
  auto first = std::async(std::launch::async,
                          [&] { return commands::save_pdf(slow, "main", dest("one.pdf")); });
  auto started = first_started.get_future();
  // If the first export ends before printing, the promise is never set; the message then takes
  // that export's own error from its result.
  ASSERT_EQ(started.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << error_text(first.get());
  PdfPrintDone first_done = started.get();

  // A second application object is refused as well, so the limit holds across the process and not
  // just within one application.
  FakeApp other(writes(kPdfBytes));
  EXPECT_EQ(error_text(commands::save_pdf(other, "content-1", dest("two.pdf"))),
            "另一个窗口正在导出 PDF，请稍后重试");
  EXPECT_TRUE(other.calls.empty());

  write_file(first_file, kPdfBytes);
  first_done(true);
  EXPECT_EQ(error_text(first.get()), "(success)");
  EXPECT_EQ(error_text(commands::save_pdf(other, "content-1", dest("three.pdf"))), "(success)");
  EXPECT_EQ(folder_names(out()), (std::vector<std::string>{"one.pdf", "three.pdf"}));
}

TEST(PdfExtension, IsTheTextAfterTheLastDotInAnyCase) {
  // "..pdf" counts because a dot stands before the last one, while ".pdf" has nothing before its
  // dot. In "a.pdf." the text after the last dot is empty. The full-width letter in the last row
  // is not folded to a plain p.
  const std::pair<const char*, bool> cases[] = {
      {"a.pdf", true}, {"X.PDF", true},  {"a.PdF", true},      {"a.b.pdf", true}, {"..pdf", true},
      {".pdf", false}, {"pdf", false},   {"a.pdf.txt", false}, {"a.pdf.", false}, {"a.pdfx", false},
      {"a.pd", false}, {"a.txt", false}, {"a.ｐdf", false},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(has_pdf_extension(name), expected) << name;
}

TEST(SavePdfDriver, WithoutAWindowSystemTheCheckedExportFailsCleanly) {
  TempHome home;
  fs::path out = fs::canonical(home.base());
  fs::create_directories(home.data());
  // Started after home is set up, since the child gets its environment when it is launched.
  test::DriverClient driver;
  using test::error_of;
  EXPECT_EQ(
      error_of(driver.call("save_pdf", Json::object())),
      "invalid args `destination` for command `save_pdf`: command save_pdf missing required key destination");
  EXPECT_EQ(error_of(driver.call("save_pdf", Json{{"destination", (out / "a.txt").string()}})),
            "请选择 .pdf 文件");
  // The wrong extension above is reported ahead of the missing window system, so the destination
  // is checked first even when nothing can be printed.
  EXPECT_EQ(error_of(driver.call("save_pdf", Json{{"destination", (out / "a.pdf").string()}})),
            "window system not available");
  EXPECT_EQ(folder_names(out), std::vector<std::string>{"QuorinNoteEditor"});
}

}  // namespace
}  // namespace quorin
