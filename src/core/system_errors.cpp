/*
 * Turns system error codes into the text a user reads. The kExplained table pairs portable error
 * conditions with phrases that stop right after the opening full-width bracket; user_error_text
 * looks a phrase up through explanation, appends system_error_text and closes the bracket. A code
 * without a phrase comes out as the system's text alone.
 */
#include "core/system_errors.h"

#include <cerrno>
#include <initializer_list>
#include <utility>

namespace quorin {
namespace {

// Each text ends with the bracket that the system's text goes in, as its translation row has it
// ("磁盘空间不足（{0}）").
constexpr std::pair<std::errc, const char*> kExplained[] = {
    {std::errc::filename_too_long, "名称或路径过长（"},
    {std::errc::permission_denied, "没有权限访问此位置（"},
    {std::errc::operation_not_permitted, "系统不允许此操作（"},
    {std::errc::no_space_on_device, "磁盘空间不足（"},
    {std::errc::read_only_file_system, "文件系统为只读，无法写入（"},
    {std::errc::no_such_file_or_directory, "文件或文件夹不存在（"},
    {std::errc::file_exists, "同名的文件或文件夹已存在（"},
    {std::errc::not_a_directory, "路径中有一项不是文件夹（"},
    {std::errc::is_a_directory, "这是一个文件夹，不是文件（"},
    {std::errc::directory_not_empty, "文件夹不为空（"},
    {std::errc::too_many_symbolic_link_levels, "路径经过符号链接，已拒绝（"},
    {std::errc::file_too_large, "文件过大（"},
    {std::errc::io_error, "读写磁盘时出错（"},
    {std::errc::device_or_resource_busy, "文件或文件夹正被占用（"},
    {std::errc::too_many_files_open, "打开的文件过多（"},
    {std::errc::too_many_files_open_in_system, "打开的文件过多（"},
    {std::errc::not_supported, "此文件系统不支持该操作（"},
};

const char* explanation(const std::error_code& code) {
#ifdef EDQUOT
  // std::errc has no condition for an exceeded quota, so the raw number is compared; the category
  // is checked too, since the same number means something else in another category.
  if (code.value() == EDQUOT && code.category() == std::system_category())
    return "磁盘配额已用完（";
#endif
  // This compares by equivalence, not identity: a system-category ENOSPC matches
  // no_space_on_device although that condition belongs to the generic category.
  for (const auto& [condition, text] : kExplained)
    if (code == condition) return text;
  return nullptr;
}

}  // namespace

std::string system_error_text(const std::error_code& code) {
  return code.message() + " (os error " + std::to_string(code.value()) + ")";
}

std::string user_error_text(const std::error_code& code) {
  const char* explained = explanation(code);
  if (!explained) return system_error_text(code);
  return explained + system_error_text(code) + "）";
}

std::string name_too_long_text(size_t limit_bytes) {
  // The code is made here instead of coming from a failed call, so a caller needs only the limit.
  return "名称过长：此处的文件系统允许名称最长 " + std::to_string(limit_bytes) +
         " 字节，UTF-8 中每个汉字占 3 字节（" +
         system_error_text(std::make_error_code(std::errc::filename_too_long)) + "）";
}

}  // namespace quorin
