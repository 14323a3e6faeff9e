/*
 * Checks how a note's heading is made to follow its title, first as a function from text to text
 * and then on a file. A table pairs each text and title with the exact result, so the line ends
 * and the white space count as much as the title. The file test goes through a temporary home, and
 * its refusals must leave the disk as it was.
 */
#include "library/title_heading.h"

#include <gtest/gtest.h>

#include "support/temp_home.h"

namespace quorin {
namespace {

TEST(TitleHeading, RewritesTheFirstLineKeepingItsWrapper) {
  struct Case {
    const char* text;
    const char* title;
    const char* expected;
  };
  // Only a first line that begins with "# " is a heading; others such as "#Old" or "## Sub" get a
  // new line put above them. A lone \r does not end a line, so "# Old\rstill line one" is replaced
  // whole.
  const Case cases[] = {
      {"# Old\nbody\n", "New", "# New\nbody\n"},
      {"# **Old**\nbody", "New", "# **New**\nbody"},
      {"# __Old__", "New", "# __New__"},
      {"# ~~Old~~", "New", "# ~~New~~"},
      {"# `Old`", "New", "# `New`"},
      {"# <u>Old</u>", "New", "# <u>New</u>"},
      {"# *Old*", "New", "# *New*"},
      {"# _Old_", "New", "# _New_"},
      {"# *", "New", "# *New*"},  // a lone asterisk is a wrapper of its own
      {"# ***Old***", "New", "# **New**"},  // only the outermost pair survives
      {"# **Old*", "New", "# New"},
      {"# <mark class=\"hi\">Old</mark>", "New", "# <mark class=\"hi\">New</mark>"},
      {"# <MARK style='x'>Old</Mark>", "New", "# <mark style='x'>New</mark>"},
      {"# <span data-x=\"1\">Old</span>", "New", "# <span data-x=\"1\">New</span>"},
      {"# <mark>Old", "New", "# New"},
      {"#    Old  \nrest", "New", "#    New  \nrest"},  // the white space around the title stays
      {"# \u3000**Old**\u3000", "New", "# \u3000**New**\u3000"},
      {"# ", "New", "# New"},
      {"#    \nrest", "New", "# New\nrest"},
      {"# Old", "  Padded\u3000", "# Padded"},
      {"# Old\nbody", "   ", "# 未命名笔记\nbody"},
      {"# Old\r\nline\r\nend\r\n", "Old", "# Old\nline\nend\n"},
      {"# Old\rstill line one\r\nnext", "New", "# New\nnext"},
      {"## Sub\nbody", "New", "# New\n## Sub\nbody"},
      {"#Old", "New", "# New\n#Old"},
      {"#\tOld", "New", "# New\n#\tOld"},
      {"\n\nfirst\n", "New", "# New\nfirst\n"},
      {"plain\r\ntext", " New ", "#  New \nplain\ntext"},  // no heading: the title goes in as given
      {"", "New", "# New\n"},
      {" \n\t\n", "New", "# New\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(rewrite_title_text(c.text, c.title), c.expected) << c.text;
}

TEST(TitleHeading, RewritesTheFileAndLeavesUnreadableOnesAlone) {
  test::TempHome home;
  auto file = home.base() / "Plan" / "Plan.md";
  test::write_file(file, "# **Old**\r\nbody\r\n");
  rewrite_title_heading(file, "Plan");
  EXPECT_EQ(test::read_file(file), "# **Plan**\nbody\n");

  // The two bytes after the heading are not UTF-8, so even a readable first line is not rewritten.
  test::write_file(file, "# Old\n\xff\xfe");
  rewrite_title_heading(file, "Plan");
  EXPECT_EQ(test::read_file(file), "# Old\n\xff\xfe");

  rewrite_title_heading(home.base() / "missing.md", "Plan");
  EXPECT_FALSE(std::filesystem::exists(home.base() / "missing.md"));
  // Neither a new file nor a temporary one may be left beside the note.
  EXPECT_EQ(test::folder_names(home.base() / "Plan"), std::vector<std::string>{"Plan.md"});
}

}  // namespace
}  // namespace quorin
