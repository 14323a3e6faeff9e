// Forms used in place of the main table when the first argument is 1.
export const singularRows: ReadonlyArray<readonly [string, string]> = [
  ["{0} 篇笔记", "{0} note"],
  ["已导入 {0} 篇笔记到「{1}」", "Imported {0} note into “{1}”"],
  ["已完成，{0} 篇笔记 · {1}", "Done, {0} note · {1}"],
  ["{0} 处图片链接指向不存在的图片，已按原样保留：{1}", "{0} image link points to a missing image and was kept as written: {1}"],
];

// The editor's own English phrases (search panel, go-to-line, completions, control characters)
// in Chinese; in English mode the editor keeps its own.
export const editorPhrasesZh: Readonly<Record<string, string>> = {
  Find: "查找",
  Replace: "替换",
  next: "下一个",
  previous: "上一个",
  all: "全部",
  "match case": "区分大小写",
  regexp: "正则表达式",
  "by word": "全字匹配",
  replace: "替换",
  "replace all": "全部替换",
  close: "关闭",
  "Go to line": "跳转到行",
  go: "跳转",
  Completions: "补全建议",
  "current match": "当前匹配",
  "on line": "所在行",
  "replaced match on line $": "已替换第 $ 行的匹配",
  "replaced $ matches": "已替换 $ 处匹配",
  "Control character": "控制字符",
};

// Error rows whose captured text is itself an error message, translated in turn.
export const nestedErrorRows: ReadonlySet<string> = new Set([
  "无法读取笔记：{0}",
  "草稿恢复缓存写入失败：{0}",
  "保存失败，已保留当前编辑：{0}",
  "尚未保存，窗口保持打开：{0}",
  "无法打开链接：{0}",
  "插入图片失败：{0}",
  "图片下载失败: {0}",
  "无法加载托盘图标：{0}",
  "无法创建托盘菜单：{0}",
  "无法创建托盘：{0}",
]);
