/*
 * Finds a media type from the text after the last dot of a path's file name, without looking at
 * the file's content.
 */
#include "shell/media_types.h"

#include <QHash>

namespace quorin::shell {

QByteArray media_type_for(const QString& path) {
  // Built once, on the first call. Keys must be lower case, because the lookup lowers the
  // extension: "photo.JPG" finds "jpg".
  static const QHash<QString, QByteArray> types = {
      {"html", "text/html"},       {"htm", "text/html"},         {"js", "text/javascript"},
      {"mjs", "text/javascript"},  {"css", "text/css"},          {"json", "application/json"},
      {"map", "application/json"}, {"txt", "text/plain"},        {"md", "text/markdown"},
      {"xml", "application/xml"},  {"wasm", "application/wasm"}, {"png", "image/png"},
      {"jpg", "image/jpeg"},       {"jpeg", "image/jpeg"},       {"gif", "image/gif"},
      {"webp", "image/webp"},      {"avif", "image/avif"},       {"bmp", "image/bmp"},
      {"ico", "image/x-icon"},     {"svg", "image/svg+xml"},     {"tif", "image/tiff"},
      {"tiff", "image/tiff"},      {"woff", "font/woff"},        {"woff2", "font/woff2"},
      {"ttf", "font/ttf"},         {"otf", "font/otf"},          {"pdf", "application/pdf"},
      {"mp4", "video/mp4"},        {"webm", "video/webm"},       {"mp3", "audio/mpeg"},
  };
  int slash = path.lastIndexOf('/');
  int dot = path.lastIndexOf('.');
  // Without a slash, slash is -1, so "a.png" passes with dot 1 above 0. In "img/.png" dot is 4 and
  // the limit 4, and in "a.b/c" dot is 1 and the limit 4, so both get the generic type.
  if (dot <= slash + 1) return "application/octet-stream";  // no extension, or a dot file
  return types.value(path.mid(dot + 1).toLower(), "application/octet-stream");
}

}  // namespace quorin::shell
