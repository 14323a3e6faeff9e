// Conversions between file URLs, note-relative references and absolute paths.

export function fileUrlToPath(text: string): string {
  if (!/^file:/i.test(text)) return text;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return text;
  }
  let path: string;
  try {
    path = decodeURIComponent(url.pathname);
  } catch {
    path = url.pathname;
  }
  const host = url.hostname;
  if (host !== "" && host.toLowerCase() !== "localhost") {
    return "\\\\" + host + path.replace(/\//g, "\\");
  }
  if (/^\/[A-Za-z]:\//.test(path)) return path.slice(1).replace(/\//g, "\\");
  return path;
}

export function isAbsolutePath(p: string): boolean {
  return /^[A-Za-z]:[\\/]/.test(p) || p.startsWith("\\\\") || p.startsWith("/");
}

export function resolveNoteFilePath(source: string, notePath: string | null | undefined, root: string | null | undefined): string {
  const p = fileUrlToPath(source);
  if (isAbsolutePath(p) || !root || !notePath) return p;
  const base = root.endsWith("/") || root.endsWith("\\") ? root.slice(0, -1) : root;
  return `${base}/${notePath}/${p}`;
}

/** The last "/"-separated segment of a library-relative path. */
export function lastSegment(path: string): string {
  const i = path.lastIndexOf("/");
  return i < 0 ? path : path.slice(i + 1);
}

/** A file URL naming an absolute path, for pages where nothing serves the library's files. */
export function pathToFileUrl(path: string): string {
  const p = path.replace(/\\/g, "/");
  return "file://" + encodeURI(p.startsWith("/") ? p : "/" + p).replace(/[?#]/g, encodeURIComponent);
}
