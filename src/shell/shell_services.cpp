/*
 * Turns the JSON arguments of a page's request into native Qt work: checked settings for a further
 * window, file dialogs, and links handed to the desktop. The small readers at the top pull typed
 * options out of untrusted-shaped JSON, and the public functions build on them. A window request
 * only yields a WindowConfig, which the caller then creates. A dialog request passes through
 * make_dialog, is configured for opening or saving, and ends in run_dialog, whose answer arrives
 * after the function has returned.
 */
#include "shell/shell_services.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

#include "shell/asset_scheme.h"
#include "shell/shell_window.h"

namespace quorin::shell {
namespace {

// A missing key and a value of the wrong type both give nullopt, so callers cannot tell them
// apart; an empty string counts as present.
std::optional<std::string> text_option(const Json& options, const char* key) {
  if (!options.is_object() || !options.contains(key) || !options[key].is_string())
    return std::nullopt;
  return options[key].get<std::string>();
}

// Missing and null take the fallback, while a wrong type or range is an error and not quietly
// replaced.
Result<int> size_option(const Json& options, const char* key, int fallback) {
  if (!options.is_object() || !options.contains(key) || options[key].is_null()) return fallback;
  if (!options[key].is_number())
    return AppError::message(std::string("window option `") + key + "` is not a number");
  double v = options[key].get<double>();
  // Written as a negated range so that NaN, which fails both comparisons, is refused too. The
  // check comes before the cast to int, which drops fractions: 800.9 gives 800, while 0.5 is
  // refused.
  if (!(v >= 1 && v <= 100000))
    return AppError::message(std::string("window option `") + key + "` is out of range");
  return int(v);
}

QStringList name_filters(const Json& options) {
  QStringList out;
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array())
    return out;
  for (const auto& f : options["filters"]) {
    if (!f.is_object()) continue;
    QStringList patterns;
    if (f.contains("extensions") && f["extensions"].is_array())
      for (const auto& e : f["extensions"])
        if (e.is_string())
          patterns << (e.get<std::string>() == "*"
                           ? "*"
                           : "*." + QString::fromStdString(e.get<std::string>()));
    // An entry with no usable extension is dropped, since its parentheses would hold no pattern.
    if (patterns.isEmpty()) continue;
    QString name = f.contains("name") && f["name"].is_string()
                       ? QString::fromStdString(f["name"].get<std::string>())
                       : "";
    // A name "Text" with extensions txt and md becomes "Text (*.txt *.md)". The two-argument arg
    // fills both places in one pass, so a "%2" inside the name stays as text.
    out << QStringLiteral("%1 (%2)").arg(name, patterns.join(' '));
  }
  return out;
}

// The first filter's first extension, which a typed name without one receives, as the system's
// save dialogs do; else a backup typed as "weekly" would be hidden by the restore's filter.
QString default_suffix(const Json& options) {
  if (!options.is_object() || !options.contains("filters") || !options["filters"].is_array() ||
      options["filters"].empty())
    return {};
  const Json& first = options["filters"][0];
  if (!first.is_object() || !first.contains("extensions") || !first["extensions"].is_array() ||
      first["extensions"].empty())
    return {};
  const Json& e = first["extensions"][0];
  // Only the first entry counts: a list of "*" then "txt" gives no suffix.
  return e.is_string() && e.get<std::string>() != "*" ? QString::fromStdString(e.get<std::string>())
                                                      : QString();
}

QFileDialog* make_dialog(ShellWindow& window, const Json& options) {
  auto* dialog = new QFileDialog(&window);
  // The dialog frees itself once closed; as a child of the window it also goes when the window
  // does.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (auto title = text_option(options, "title"))
    dialog->setWindowTitle(QString::fromStdString(*title));
  QStringList filters = name_filters(options);
  if (!filters.isEmpty()) dialog->setNameFilters(filters);
  dialog->setDirectory(QDir::home());
  return dialog;
}

// Answers exactly once: with the choice, or null when the dialog is cancelled or goes away.
void run_dialog(QFileDialog* dialog, Answer answer, bool many) {
  // Shared on the heap because both handlers below run after this function has returned.
  auto answered = std::make_shared<bool>(false);
  QObject::connect(dialog, &QFileDialog::finished, dialog,
                   [dialog, answer, answered, many](int result) {
                     if (*answered) return;
                     *answered = true;
                     QStringList files = dialog->selectedFiles();
                     if (result != QDialog::Accepted || files.isEmpty())
                       return answer(true, Json(nullptr));
                     // A single choice is a plain string; with many, even one file comes as an
                     // array. Cancelling gives null in both cases.
                     if (!many) return answer(true, Json(files.front().toStdString()));
                     Json list = Json::array();
                     for (const auto& f : files) list.push_back(f.toStdString());
                     answer(true, list);
                   });
  // Covers a dialog destroyed without finishing, for instance along with its window. It must not
  // touch the dialog, whose QFileDialog part is already gone when this signal comes.
  QObject::connect(dialog, &QObject::destroyed, [answer, answered] {
    if (!*answered) answer(true, Json(nullptr));
  });
  dialog->open();
}

}  // namespace

Result<WindowConfig> create_content_window(const ShellApp& app, const Json& args) {
  const WindowConfig& defaults = app.config().content_window;
  if (!args.is_object() || !args.contains("label") || !args["label"].is_string())
    return AppError::message("a window needs a label");
  std::string label = args["label"].get<std::string>();
  const std::string& prefix = defaults.label;
  // The bare prefix is refused as well: with the prefix "content-", "content-1" passes and
  // "content-" does not.
  if (label.size() <= prefix.size() || label.compare(0, prefix.size(), prefix) != 0)
    return AppError::message("the window label `" + quoted_prefix(label) +
                             "` is not allowed: labels begin with \"" + prefix + "\"");
  for (unsigned char c : label)
    if (c < 0x21 || c > 0x7e)
      return AppError::message("the window label `" + quoted_prefix(label) + "` is not allowed");
  // Windows are kept in a map by label, so a second one with this label would take the first one's
  // entry.
  if (app.window(label))
    return AppError::message("a window labelled `" + quoted_prefix(label) + "` already exists");

  const Json options =
      args.contains("options") && args["options"].is_object() ? args["options"] : Json::object();
  auto url = text_option(options, "url");
  if (!url) return AppError::message("a window needs a url");
  // Checked after resolving, because the text may bring its own scheme or host: a relative path
  // lands on the base, while "//other/x" changes the host and is refused below.
  QUrl target = QUrl(QStringLiteral("quorin://app/")).resolved(QUrl(QString::fromStdString(*url)));
  if (!target.isValid() || target.scheme() != kAssetScheme || target.host() != kAssetHost)
    return AppError::message("the window url `" + quoted_prefix(*url) +
                             "` is not on the program's own origin");

  // Starting from the configured content window keeps its values for the fields not set below.
  WindowConfig wc = defaults;
  wc.label = label;
  wc.url = target.toString(QUrl::FullyEncoded).toStdString();
  wc.title = text_option(options, "title").value_or(app.config().product_name);
  QUORIN_ASSIGN(wc.width, size_option(options, "width", defaults.width));
  QUORIN_ASSIGN(wc.height, size_option(options, "height", defaults.height));
  QUORIN_ASSIGN(wc.min_width, size_option(options, "minWidth", defaults.min_width));
  QUORIN_ASSIGN(wc.min_height, size_option(options, "minHeight", defaults.min_height));
  // Only an explicit false turns focus off; a missing or non-boolean value means true, whatever
  // the defaults say.
  wc.focus =
      !options.contains("focus") || !options["focus"].is_boolean() || options["focus"].get<bool>();
  return wc;
}

void open_file_dialog(ShellWindow& window, const Json& options, Answer answer) {
  QFileDialog* dialog = make_dialog(window, options);
  bool directory = options.is_object() && options.value("directory", false);
  bool multiple = options.is_object() && options.value("multiple", false);
  if (directory) {
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
  } else {
    dialog->setFileMode(multiple ? QFileDialog::ExistingFiles : QFileDialog::ExistingFile);
  }
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // With both directory and multiple set, the folder mode wins but the answer is still an array,
  // holding the one folder.
  run_dialog(dialog, std::move(answer), multiple);
}

void save_file_dialog(ShellWindow& window, const Json& options, Answer answer) {
  QFileDialog* dialog = make_dialog(window, options);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->setDefaultSuffix(default_suffix(options));
  // A relative path is taken from the home folder, so "weekly.zip" is proposed there.
  if (auto path = text_option(options, "defaultPath")) {
    QString p = QString::fromStdString(*path);
    if (QDir::isAbsolutePath(p))
      dialog->selectFile(p);
    else
      dialog->selectFile(QDir::home().filePath(p));
  }
  run_dialog(dialog, std::move(answer), false);
}

void open_external(const Json& args, Answer answer) {
  auto text = text_option(args, "url");
  if (!text) return answer(false, Json("openExternal needs a url"));
  QUrl url(QString::fromStdString(*text), QUrl::StrictMode);
  QString scheme = url.scheme().toLower();
  // The system would start a handler for other schemes too, such as file. Text without a scheme is
  // refused here as well, its scheme being empty.
  if (!url.isValid() || (scheme != "http" && scheme != "https" && scheme != "mailto"))
    return answer(false, Json("only http, https and mailto links can be opened"));
  // Success means that the system took the request, not that the target was loaded.
  if (!QDesktopServices::openUrl(url)) return answer(false, Json("系统未能打开此链接"));
  answer(true, Json(nullptr));
}

}  // namespace quorin::shell
