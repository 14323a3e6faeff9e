// What a note page does with the back end and the window's drafts. The page reads the draft
// entry of its note and calls these; nothing else of the page talks to the services.
import type { DraftEntry, DraftStore } from "../drafts/DraftStore";
import type { BackendApiType } from "../services";
import type { NoteVersionInfo } from "../records/backend";
import type { AppStore } from "./AppStore";
import { whenIdle } from "../drafts/idle";

/** An idle save waits at most this long for the page to be idle. */
const IDLE_SAVE_LIMIT_MS = 1000;

type NoteApi = Pick<
  BackendApiType,
  "openNote" | "saveNoteText" | "libraryRootPath" | "listNoteVersions" | "readNoteVersion" | "reapplyNoteVersion" | "canExportPdf" | "cachedLibraryRoot"
>;

export class NoteActions {
  constructor(
    private readonly api: NoteApi,
    private readonly drafts: DraftStore,
    private readonly store: Pick<AppStore, "reportError">,
  ) {}

  subscribe = (listener: () => void) => this.drafts.subscribe(listener);
  entry = (path: string): Readonly<DraftEntry> | undefined => this.drafts.get(path);
  open = (path: string) => this.api.openNote(path);
  stage = (path: string, text: string) => this.drafts.stage(path, text);
  save = (path: string) => this.drafts.save(path);
  /** Saves the note when the page is next idle, so that writing a long note over the bridge never
   *  lands inside a keystroke; returns the function that calls it off. */
  saveWhenIdle = (path: string, failed: (error: unknown) => void): (() => void) =>
    whenIdle(() => void this.drafts.save(path).catch(failed), IDLE_SAVE_LIMIT_MS);
  saveText = (path: string, text: string) => this.api.saveNoteText(path, text);
  libraryRoot = () => this.api.libraryRootPath();
  canExportPdf = () => this.api.canExportPdf();
  /** The library root when this window has fetched it already. */
  cachedRoot = () => this.api.cachedLibraryRoot();

  listVersions = (path: string): Promise<NoteVersionInfo[]> => this.api.listNoteVersions(path);
  readVersion = (path: string, id: string): Promise<string> => this.api.readNoteVersion(path, id);

  /** Puts a version back as the note's text. The draft is saved first, so unsaved edits reach
   *  the disk (and the history) before they are replaced; when that save fails, nothing else
   *  happens and the draft stays as it was. `edit` is the page's edit handler. */
  async restoreVersion(path: string, id: string, edit: (text: string) => void): Promise<void> {
    await this.drafts.save(path);
    const text = await this.api.reapplyNoteVersion(path, id);
    edit(text);
    try {
      await this.drafts.save(path);
    } catch (e) {
      this.store.reportError(e);
    }
  }
}
