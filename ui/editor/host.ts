// What the editor needs from the program around it, handed in by the host (the note page) as
// NoteEditor's `host` prop and read by the editor's parts from the `editorHost` facet:
//
//   view.state.facet(editorHost).storeImage(notePath, source)
//
// The editor imports no services: without a host, links and images fail with a clear error,
// addresses are plain file URLs, and pending text is handed over only by the view itself.
import { Facet } from "@codemirror/state";
import { pathToFileUrl } from "../rules/paths";

export interface EditorHost {
  /** Opens a web or mail address outside the program. */
  openLink(url: string): Promise<void>;
  /** Copies an image (a path or file URL) into the note's assets; returns its relative source. */
  storeImage(notePath: string, source: string): Promise<string>;
  /** The address under which the page loads a file of the library (an absolute path). */
  localFileUrl(path: string): string;
  /** Registers the editor's flush of text not yet reported; returns the function that unregisters it. */
  addPendingEdits(flush: () => void): () => void;
  /** The system's image picker (a path, or null when cancelled); null where there is none, and
   *  the image dialog uses the page's own file input. */
  pickImage: (() => Promise<string | null>) | null;
  /** The desktop's caret blink, a full cycle in milliseconds; 0 where the caret does not blink. */
  caretBlinkMs: number;
}

export type ImageStore = Pick<EditorHost, "storeImage">;

const noHost = (what: string) => () => Promise.reject(new Error(what + ": the editor has no host"));

export const detachedHost: EditorHost = {
  openLink: noHost("openLink"),
  storeImage: noHost("storeImage"),
  localFileUrl: pathToFileUrl,
  addPendingEdits: () => () => {},
  pickImage: null,
  caretBlinkMs: 1200,
};

/** The first host given wins; what it leaves out comes from the detached host. */
export const editorHost = Facet.define<Partial<EditorHost>, EditorHost>({
  combine: (hosts) => ({ ...detachedHost, ...hosts[0] }),
});
