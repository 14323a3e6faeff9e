export { BackendApi, createBackendApi, type BackendApiType } from "./api";
export { detectPlatform, canExportPdf, revealLabel, type Platform } from "./platform";
export { fileUrlToPath, resolveNoteFilePath, lastSegment } from "./paths";
export { isWindowsSafeName, isValidNoteName } from "./names";
export { stripTitleWrappers, replaceTitleKeepingWrapper, titleFromText, ensureTitleLine, setTitleLine } from "./titles";
export type * from "./types";
