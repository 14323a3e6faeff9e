export { createBackendApi, heldNoteReads, noteTextTransport, type BackendApiType } from "./api";
export * as bridge from "./bridge";
export { exposeTestHooks } from "./testHooks";
