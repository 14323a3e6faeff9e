// How the editor stores an inserted image beside the note: through the back end's
// commands. Kept behind this small interface so the block commands stay testable.
export interface ImageStore {
  /** Copies the image into the note's assets and returns its relative source. */
  storeImage(notePath: string, source: string): Promise<string>;
}

export const imageStore: ImageStore = {
  async storeImage() {
    throw new Error("图片存储不可用");
  },
};
