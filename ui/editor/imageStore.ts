// How the editor stores an inserted image beside the note: through the back end's
// commands. Kept behind this small interface so the block commands stay testable.
import { BackendApi, fileUrlToPath } from "../services";

export interface ImageStore {
  /** Copies the image into the note's assets and returns its relative source. */
  storeImage(notePath: string, source: string): Promise<string>;
}

export const imageStore: ImageStore = {
  async storeImage(notePath, source) {
    await BackendApi.libraryRootPath();
    const path = /^file:/i.test(source) ? fileUrlToPath(source) : source;
    return BackendApi.storeNoteAsset(notePath, path);
  },
};
