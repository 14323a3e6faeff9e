// Slots for the parts that plug into the note editor later: the slash menu, image
// drops and the inline math preview. Empty slots leave the editor without them.
import type { Extension } from "@codemirror/state";

export const editorHooks = {
  slashMenu: (_onAction: (action: string) => void): Extension => [],
  dropHandlers: (_notePath: () => string | null): Extension => [],
  previewExtras: (): Extension[] => [],
};
