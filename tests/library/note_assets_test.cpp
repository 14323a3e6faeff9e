/*
 * Stores images in the assets folder of a note from three kinds of source, a data URL, a local
 * file and an HTTP address, and checks the relative path or the error that comes back. Each test
 * builds its own temporary library with one note. Most tests run a table of sources in order
 * against that one note, so a counter such as "image (2).png" depends on the rows before it:
 * moving or adding a row that succeeds changes later answers. Downloads are served by a loopback
 * server inside the test.
 */
#include "library/note_assets.h"

#include <chrono>

#include <gtest/gtest.h>

#include "library/base64.h"
#include "library/image_types.h"
#include "support/driver_client.h"
#include "support/loopback_http_server.h"
#include "support/temp_home.h"

namespace quorin {
namespace {

namespace fs = std::filesystem;
using test::folder_names;
using test::LoopbackHttpServer;
using test::read_file;
using test::TempHome;
using test::write_file;

// The eight signature bytes are enough to pass as a PNG; the rest is filler and no real picture.
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest";
const std::string kJpeg = "\xff\xd8\xff\xe0jfif";

// A library holding one note, "nb/n".
struct NoteFixture {
  // Must stay the first member: note and assets are built from it, and members are initialised in
  // the order of declaration.
  TempHome home;
  fs::path note = home.library() / "nb" / "n";
  fs::path assets = note / "assets";
  NoteFixture() { write_file(note / "n.md", "# n\n"); }
  Result<std::string> store(const std::string& source) {
    return run_store_note_asset("nb/n", source);
  }
};

// Folds both outcomes into one string, so that a table needs a single expected column; "ok: "
// keeps a stored path apart from an error text.
std::string error_text(const Result<std::string>& result) {
  return result.ok() ? "ok: " + *result : result.error().text();
}

TEST(SniffImageExtension, RecognisesEachTypeByContent) {
  using namespace std::string_literals;
  struct Case {
    std::string content;
    const char* expected;
  };
  // The seven-byte PNG lacks only the last signature byte. The RIFF rows need the s suffix,
  // because a plain literal would end at its first NUL. For SVG, leading white space, even U+3000,
  // and an XML declaration followed by a comment are accepted, while a byte order mark, a comment
  // without the declaration, capital letters or invalid UTF-8 are not.
  const Case cases[] = {
      {kPng, "png"},
      {std::string("\x89PNG\r\n\x1a", 7), "不是支持的图片文件"},
      {"\xff\xd8\xff", "jpg"},
      {"GIF89a", "gif"},
      {"GIF87a", "gif"},
      {"GIF88a", "不是支持的图片文件"},
      {"RIFF\0\0\0\0WEBP"s, "webp"},
      {"RIFF\0\0\0\0WEB"s, "不是支持的图片文件"},
      {"BM", "bmp"},
      {" \n\u3000<svg xmlns='x'/>", "svg"},
      {"<?xml version='1.0'?><!-- c --><svg/>", "svg"},
      {"\xef\xbb\xbf<svg/>", "不是支持的图片文件"},
      {"<!-- c --><svg/>", "不是支持的图片文件"},
      {"<SVG/>", "不是支持的图片文件"},
      {"<svg \xff/>", "不是支持的图片文件"},
      {"", "不是支持的图片文件"},
  };
  for (const auto& c : cases) {
    auto result = sniff_image_extension(c.content);
    EXPECT_EQ(result.ok() ? *result : result.error().text(), c.expected) << c.content;
  }
}

TEST(StoreNoteAsset, SizeBoundariesOfEachSource) {
  NoteFixture f;
  // Fills up with NUL bytes to exactly the limit, so one more character is the smallest content
  // that is too large.
  const std::string exactly = kPng + std::string(kMaxImageBytes - kPng.size(), '\0');
  write_file(f.home.base() / "max.png", exactly);
  write_file(f.home.base() / "over.png", exactly + "x");
  const std::string header = "data:image/png;base64,";
  struct Case {
    std::string source;
    const char* expected;
  };
  // Since both encoded contents have the same length, only the decoded size can reject the larger
  // one. The run of 27962030 letters passes the length test but is no multiple of four, so strict
  // decoding fails on it.
  const Case cases[] = {
      {(f.home.base() / "max.png").string(), "ok: assets/max.png"},
      {(f.home.base() / "over.png").string(), "图片不能超过 20MB"},
      // 20971520 decoded bytes take 27962028 characters; so do 20971521.
      {header + base64_encode(exactly), "ok: assets/image.png"},
      {header + base64_encode(exactly + "x"), "图片不能超过 20MB"},
      // The payload limit itself: 27962030 characters pass the size test, one more does not.
      {header + std::string(27962030, 'A'), "图片数据无效"},
      {header + std::string(27962031, 'A'), "图片格式无效或超过 20MB"},
  };
  // Some sources are almost 28 million characters long, so a failure shows only the first 60.
  for (const auto& c : cases)
    EXPECT_EQ(error_text(f.store(c.source)), c.expected) << c.source.substr(0, 60);
  EXPECT_EQ(fs::file_size(f.assets / "max.png"), kMaxImageBytes);
}

TEST(StoreNoteAsset, DataUrlsNeedStrictBase64AndAnImageHeader) {
  NoteFixture f;
  // Twelve bytes encode to sixteen characters without padding. The rows below cut after eight,
  // between two groups, so nothing but the inserted character makes them fail.
  const std::string png64 = base64_encode(kPng);  // "iVBORw0KGgpyZXN0"
  const std::string gif64 = base64_encode("GIF89a");  // "R0lGODlh"
  struct Case {
    std::string source;
    const char* expected;
  };
  // The encoded GIF header fills whole groups, so a further group ending in "==" adds one byte. In
  // "AB==" the B is 000001 and its low four bits belong to no byte; strict decoding wants them
  // zero, as in "AA==". A capital "DATA:" is not taken for a data URL and is looked up as a local
  // file.
  const Case cases[] = {
      {"data:image/gif;base64," + png64, "ok: assets/image.png"},  // the content decides the type
      {"  \n data:image/png;base64," + png64 + "\r\n", "ok: assets/image (2).png"},
      {"data:image/gif;charset=x;base64," + gif64, "ok: assets/image.gif"},
      {"data:image/png;base64", "图片数据无效"},
      {"data:image/png," + png64, "图片格式无效或超过 20MB"},
      {"data:text/plain;base64," + png64, "图片格式无效或超过 20MB"},
      {"DATA:image/png;base64," + png64, "图片源文件不存在"},
      {"data:image/png;base64," + png64.substr(0, 8) + "\n" + png64.substr(8), "图片数据无效"},
      {"data:image/png;base64," + png64.substr(0, 8) + " " + png64.substr(8), "图片数据无效"},
      {"data:image/gif;base64,R0lGODlhAA", "图片数据无效"},  // missing padding
      {"data:image/gif;base64,R0lGODlhAB==", "图片数据无效"},  // non-zero pad bits
      {"data:image/gif;base64,R0lGODlhAA==", "ok: assets/image (2).gif"},
      {"data:image/gif;base64,R0lG=DlhAA==", "图片数据无效"},  // "=" inside
      {"data:image/gif;base64,R0lGODlh-_==", "图片数据无效"},  // URL-safe alphabet
      {"data:image/png;base64," + base64_encode("not an image"), "不是支持的图片文件"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(f.store(c.source)), c.expected) << c.source;
  // The second row stored the same type and took a counter, so the first file is still there with
  // its bytes.
  EXPECT_EQ(read_file(f.assets / "image.png"), kPng);
}

TEST(StoreNoteAsset, LocalFilesKeepTheirNameAndGetACounter) {
  NoteFixture f;
  const fs::path dir = f.home.base() / "pics";
  write_file(dir / "photo.gif", kPng);  // a PNG named .gif is stored under its own name
  // JPEG bytes under a .png name: the content decides whether the file is accepted, not what the
  // copy is called.
  write_file(dir / "photo.png", kJpeg);
  write_file(dir / "a.png", "just text");
  write_file(dir / "scan", kPng);
  write_file(dir / "archive.tar.gz", kPng);
  // This name and the next four are not kept. Each falls back to "image" and they share one
  // counter, which climbs to (5) in the table.
  write_file(dir / "bad:name.png", kPng);
  write_file(dir / "back\\slash.png", kPng);
  write_file(dir / "CON.png", kPng);
  write_file(dir / "100%.png", kPng);
  write_file(dir / "R&amp;D.png", kPng);
  fs::create_directories(dir / "folder.png");
  // A link as the source is followed: the copy takes the name of the link and the bytes of its
  // target.
  fs::create_symlink(dir / "photo.png", dir / "link.png");
  struct Case {
    std::string source;
    const char* expected;
  };
  // The counter goes before the last extension only, hence "archive.tar (2).gz", and at the end of
  // a name without one. In the NUL row the part before the NUL names a real file, so a path cut
  // off there would wrongly succeed. The /dev/zero row names a device that never ends, not a
  // regular file.
  const Case cases[] = {
      {(dir / "photo.gif").string(), "ok: assets/photo.gif"},
      {(dir / "photo.gif").string(), "ok: assets/photo (2).gif"},
      {" " + (dir / "photo.png").string() + "\n", "ok: assets/photo.png"},
      {(dir / "link.png").string(), "ok: assets/link.png"},
      {(dir / "scan").string(), "ok: assets/scan"},
      {(dir / "scan").string(), "ok: assets/scan (2)"},
      {(dir / "archive.tar.gz").string(), "ok: assets/archive.tar.gz"},
      {(dir / "archive.tar.gz").string(), "ok: assets/archive.tar (2).gz"},
      {(dir / "bad:name.png").string(), "ok: assets/image.png"},
      {(dir / "back\\slash.png").string(), "ok: assets/image (2).png"},
      {(dir / "CON.png").string(), "ok: assets/image (3).png"},
      {(dir / "100%.png").string(), "ok: assets/image (4).png"},
      {(dir / "R&amp;D.png").string(), "ok: assets/image (5).png"},
      {(dir / "a.png").string(), "不是支持的图片文件"},
      {(dir / "folder.png").string(), "图片源文件不存在"},
      {(dir / "missing.png").string(), "图片源文件不存在"},
      {(dir / "photo.png").string() + std::string("\0x", 2), "图片源文件不存在"},
      {"/dev/zero", "图片源文件不存在"},
      {"HTTPS://example.com/a.png", "图片源文件不存在"},
  };
  for (const auto& c : cases) EXPECT_EQ(error_text(f.store(c.source)), c.expected) << c.source;
  EXPECT_EQ(read_file(f.assets / "photo.png"), kJpeg);
  EXPECT_EQ(read_file(f.assets / "link.png"), kJpeg);
}

TEST(StoreNoteAsset, RefusesWhatIsNoNoteAndAFreeNameThatIsADanglingLink) {
  NoteFixture f;
  write_file(f.home.base() / "p.png", kPng);
  const std::string source = (f.home.base() / "p.png").string();
  // "nb" exists but is the notebook around the note; the second path is refused for its form,
  // before it matters whether "x" exists.
  EXPECT_EQ(error_text(run_store_note_asset("nb", source)), "笔记不存在或已移到回收站");
  EXPECT_EQ(error_text(run_store_note_asset("nb/../x", source)), "无效的笔记库相对路径");
  fs::create_directories(f.assets);
  // The name counts as free because the target is missing, so "p.png" is chosen and the write
  // itself must refuse. Following the link would create "nowhere" outside the library.
  fs::create_symlink(f.home.base() / "nowhere", f.assets / "p.png");
  EXPECT_EQ(error_text(f.store(source)), "不能写入符号链接");
  EXPECT_TRUE(fs::is_directory(f.note / "versions"));  // the note folder was completed
}

TEST(StoreNoteAsset, DownloadsFromALoopbackServer) {
  NoteFixture f;
  LoopbackHttpServer server;
  using C = LoopbackHttpServer::Connection;
  server.route("/a.gif", [](const C& c) { c.send(LoopbackHttpServer::response(200, kPng)); });
  server.route("/missing", [](const C& c) { c.send(LoopbackHttpServer::response(404, kPng)); });
  server.route("/text", [](const C& c) { c.send(LoopbackHttpServer::response(200, "hello")); });
  // 30 << 20 is 31457280 bytes, well over the limit of 20971520; "/over" exceeds it by a single
  // byte.
  server.route("/big", [](const C& c) {
    c.send(LoopbackHttpServer::response(200, kPng + std::string(30 << 20, 'x')));
  });
  server.route("/max", [](const C& c) {
    c.send(
        LoopbackHttpServer::response(200, kPng + std::string(kMaxImageBytes - kPng.size(), 'x')));
  });
  server.route("/over", [](const C& c) {
    c.send(LoopbackHttpServer::response(200,
                                        kPng + std::string(kMaxImageBytes + 1 - kPng.size(), 'x')));
  });
  // Each hop leads to the one below it and "/hop1" to the image, so "/hop5" takes five redirects
  // and still succeeds, while "/hop6" takes six and fails. The handler captures next by value
  // because the string ends with each turn of the loop.
  for (int n = 1; n <= 6; ++n) {
    std::string next = n == 1 ? "/a.gif" : "/hop" + std::to_string(n - 1);
    server.route("/hop" + std::to_string(n), [next](const C& c) {
      c.send(LoopbackHttpServer::response(302, "", "Location: " + next + "\r\n"));
    });
  }
  // The scheme must be checked again after a redirect: this address and the next start as HTTP and
  // leave it on the way.
  server.route("/to-ftp", [](const C& c) {
    c.send(LoopbackHttpServer::response(302, "", "Location: ftp://127.0.0.1/a.png\r\n"));
  });
  server.route("/to-file", [](const C& c) {
    c.send(LoopbackHttpServer::response(302, "", "Location: file:///etc/hostname\r\n"));
  });

  struct Case {
    std::string source;
    // Only the start is compared, so an answer may go on with further detail.
    std::string expected;  // a prefix of the answer
  };
  // "/a.gif" serves PNG bytes and is stored as "image.png": neither the name nor the extension
  // comes from the address. The row for port 1 relies on nothing listening there.
  const Case cases[] = {
      {server.url("/a.gif"), "ok: assets/image.png"},
      {server.url("/hop5"), "ok: assets/image (2).png"},
      {server.url("/max"), "ok: assets/image (3).png"},
      {server.url("/missing"), "图片下载失败: 服务器返回 HTTP 404"},
      {server.url("/hop6"), "图片下载失败: 重定向次数过多"},
      {server.url("/to-ftp"), "图片下载失败: 不支持的图片地址"},
      {server.url("/to-file"), "图片下载失败: 不支持的图片地址"},
      {server.url("/over"), "图片不能超过 20MB"},
      {server.url("/big"), "图片不能超过 20MB"},
      {server.url("/text"), "不是支持的图片文件"},
      {"http://127.0.0.1:1/a.png", "图片下载失败: 无法连接服务器"},
      {"https://exa mple.com/a.png", "图片下载失败: 不支持的图片地址"},
      {server.url("/a.gif") + std::string("\0/other", 7), "图片下载失败: 图片地址包含 NUL 字符"},
  };
  for (const auto& c : cases) {
    std::string answer = error_text(f.store(c.source));
    EXPECT_EQ(answer.substr(0, c.expected.size()), c.expected) << c.source << " → " << answer;
  }
  // Exactly the three successes are left; no failed or oversized download leaves a partial file.
  EXPECT_EQ(folder_names(f.assets),
            (std::vector<std::string>{"image (2).png", "image (3).png", "image.png"}));
}

TEST(StoreNoteAsset, AStalledBodyFailsAtTheTwentySecondLimit) {
  NoteFixture f;
  LoopbackHttpServer server;
  server.route("/stall", [](const LoopbackHttpServer::Connection& c) {
    // Promises 1000 bytes but sends twelve, then holds the connection open past the limit, so the
    // client has to give up by itself.
    c.send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n" + kPng);
    c.pause(30);
  });
  // A steady clock, since a change of the system time would falsify the measurement.
  auto started = std::chrono::steady_clock::now();
  std::string answer = error_text(f.store(server.url("/stall")));
  double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  // The range is closed on both sides: giving up early is as wrong as waiting for the server to
  // finish.
  EXPECT_NEAR(seconds, 20.0, 1.5);
  EXPECT_EQ(answer, "下载超时");
  EXPECT_FALSE(fs::exists(f.assets / "image.png"));
}

TEST(StoreNoteAsset, ThroughTheCommandDriver) {
  NoteFixture f;
  write_file(f.home.base() / "p.png", kPng);
  test::DriverClient driver;
  // The same store as above, but through JSON: success carries the bare relative path in "value".
  Json answer =
      driver.call("store_note_asset",
                  {{"notePath", "nb/n"}, {"sourcePath", (f.home.base() / "p.png").string()}});
  EXPECT_EQ(answer, (Json{{"ok", true}, {"value", "assets/p.png"}}));
  EXPECT_EQ(test::error_of(driver.call("store_note_asset",
                                       {{"notePath", "nb/n"}, {"sourcePath", "/nope.png"}})),
            "图片源文件不存在");
}

}  // namespace
}  // namespace quorin
