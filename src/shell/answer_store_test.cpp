// The kept answers' bound: what a window's document keeps, what another document or a release
// drops, and the byte budget that drops the least recently used first.
#include "shell/answer_store.h"

#include <gtest/gtest.h>

namespace quorin::shell {
namespace {

const std::string kMain = "main";
const QString kDoc = "doc-1";

QByteArray body(char fill, qsizetype size) { return QByteArray(size, fill); }
std::string text(char fill, qsizetype size) { return std::string(size_t(size), fill); }

// Keeps an answer for `key` as the page would after reading it, and returns the request the page
// sends next time, naming the answer it holds.
KeptRequest keep(AnswerStore& store, const std::string& key, char fill, qsizetype size,
                 const std::string& window = kMain, const QString& token = kDoc) {
  QString path = store.put(window, token, body(fill, size), key);
  store.take(path);  // the page fetched it
  return {key, path};
}

TEST(AnswerStore, AnUnchangedAnswerIsTheSameOnlyForTheDocumentAndPathThatHoldIt) {
  AnswerStore store;
  KeptRequest a = keep(store, "read a", 'a', 100);
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, a, text('a', 100)));
  struct Case {
    const char* what;
    std::string window;
    QString token;
    KeptRequest request;
    std::string json;
  } cases[] = {
      {"a changed answer", kMain, kDoc, a, text('b', 100)},
      {"a longer answer", kMain, kDoc, a, text('a', 101)},
      {"another document of the window", kMain, "doc-2", a, text('a', 100)},
      {"another window", "content-x", kDoc, a, text('a', 100)},
      {"another request", kMain, kDoc, {"read b", a.since}, text('a', 100)},
      {"an answer the page does not name",
       kMain,
       kDoc,
       {"read a", "/__answer/old"},
       text('a', 100)},
      {"a page that holds nothing", kMain, kDoc, {"read a", {}}, text('a', 100)},
  };
  for (const auto& c : cases)
    EXPECT_FALSE(store.same_as_kept(c.window, c.token, c.request, c.json)) << c.what;
}

TEST(AnswerStore, ANewAnswerReplacesTheKeptOneAndAReleaseOrAnotherDocumentDropsIt) {
  AnswerStore store;
  KeptRequest first = keep(store, "read a", 'a', 100);
  KeptRequest second = keep(store, "read a", 'b', 300);
  EXPECT_EQ(store.kept_bytes(), 300);
  EXPECT_FALSE(store.same_as_kept(kMain, kDoc, first, text('a', 100)));
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, second, text('b', 300)));

  KeptRequest b = keep(store, "read b", 'c', 50);
  store.release(kMain, "doc-2", {"read a"});  // not that document's to release
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, second, text('b', 300)));
  store.release(kMain, kDoc, {"read a", "read unknown"});
  EXPECT_FALSE(store.same_as_kept(kMain, kDoc, second, text('b', 300)));
  EXPECT_EQ(store.kept_bytes(), 50);

  KeptRequest other = keep(store, "read b", 'c', 50, "content-x");
  store.drop_window(kMain, "doc-2");  // the window's page was loaded again
  EXPECT_FALSE(store.same_as_kept(kMain, kDoc, b, text('c', 50)));
  EXPECT_TRUE(store.same_as_kept("content-x", kDoc, other, text('c', 50)));
  store.drop_window("content-x");  // the window closed
  EXPECT_EQ(store.kept_bytes(), 0);
}

TEST(AnswerStore, OverTheBudgetTheLeastRecentlyUsedGoesFirst) {
  AnswerStore store(1000);
  KeptRequest a = keep(store, "read a", 'a', 400);
  KeptRequest b = keep(store, "read b", 'b', 400, "content-x");
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, a, text('a', 400)));  // a is now used after b
  KeptRequest c = keep(store, "read c", 'c', 400);
  EXPECT_EQ(store.kept_bytes(), 800);
  EXPECT_FALSE(store.same_as_kept("content-x", kDoc, b, text('b', 400)))
      << "b was the least recently used";
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, a, text('a', 400)));
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, c, text('c', 400)));

  // An answer larger than the whole budget is sent, never kept, and drops nothing it need not.
  KeptRequest huge = keep(store, "read huge", 'h', 1001);
  EXPECT_FALSE(store.same_as_kept(kMain, kDoc, huge, text('h', 1001)));
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, a, text('a', 400)));
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, c, text('c', 400)));
  EXPECT_EQ(store.kept_bytes(), 800);
}

TEST(AnswerStore, AKeptAnswerStaysReadableOnceWhileItIsHeld) {
  AnswerStore store;
  QString path = store.put(kMain, kDoc, body('a', 20), "read a");
  ASSERT_EQ(store.take(path), body('a', 20));
  EXPECT_FALSE(store.take(path).has_value());
  EXPECT_TRUE(store.same_as_kept(kMain, kDoc, {"read a", path}, text('a', 20)));
}

}  // namespace
}  // namespace quorin::shell
