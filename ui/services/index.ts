export { BackendApi, createBackendApi, type BackendApiType } from "./api";
export { detectPlatform, canExportPdf, revealLabel, type Platform } from "../rules/platform";
export { fileUrlToPath, resolveNoteFilePath, lastSegment } from "../rules/paths";
export { isWindowsSafeName, isValidNoteName } from "../rules/names";
export { stripTitleWrappers, replaceTitleKeepingWrapper, titleFromText, ensureTitleLine, setTitleLine } from "../rules/titles";
export type * from "./types";
