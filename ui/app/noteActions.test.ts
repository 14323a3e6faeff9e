import { describe, expect, it, vi } from "vitest";
import { DraftStore } from "../drafts/DraftStore";
import { CONFLICT, FakeLibrary } from "../test/fakes";
import { NoteActions } from "./noteActions";

const PATH = "nb/Note";

function setup(disk: string, versions: Record<string, string>) {
  const library = new FakeLibrary({ [PATH]: disk });
  const drafts = new DraftStore(library);
  const reportError = vi.fn();
  const api = {
    openNote: (p: string) => drafts.open(p),
    saveNoteText: async (p: string, t: string) => {
      await drafts.open(p);
      drafts.stage(p, t);
      await drafts.save(p);
    },
    reapplyNoteVersion: vi.fn(async (p: string, id: string) => {
      const text = versions[id];
      await api.saveNoteText(p, text);
      return text;
    }),
  };
  const actions = new NoteActions(api as never, drafts, { reportError });
  return { library, drafts, actions, api, reportError };
}

describe("restoring a version", () => {
  it("saves the draft first, so the edits it replaces reach the disk before the version does", async () => {
    const { library, drafts, actions } = setup("# Note\nold\n", { v1: "# Note\nversion\n" });
    await drafts.open(PATH);
    drafts.stage(PATH, "# Note\nunsaved edits\n");
    const edit = vi.fn((t: string) => drafts.stage(PATH, t));
    await actions.restoreVersion(PATH, "v1", edit);
    expect(library.writes.map((w) => w.content)).toEqual(["# Note\nunsaved edits\n", "# Note\nversion\n"]);
    expect(edit).toHaveBeenCalledWith("# Note\nversion\n");
    expect(library.files.get(PATH)).toBe("# Note\nversion\n");
  });

  it("stops when that save fails: the version is not applied and the draft stays as it was", async () => {
    const { library, drafts, actions, api } = setup("# Note\nold\n", { v1: "# Note\nversion\n" });
    await drafts.open(PATH);
    drafts.stage(PATH, "# Note\nunsaved edits\n");
    library.files.set(PATH, "# Note\nchanged elsewhere\n");
    const edit = vi.fn();
    await expect(actions.restoreVersion(PATH, "v1", edit)).rejects.toBe(CONFLICT);
    expect(api.reapplyNoteVersion).not.toHaveBeenCalled();
    expect(edit).not.toHaveBeenCalled();
    expect(drafts.get(PATH)).toMatchObject({ draft: "# Note\nunsaved edits\n", base: "# Note\nold\n" });
    expect(library.files.get(PATH)).toBe("# Note\nchanged elsewhere\n");
  });

  it("a failed save after the edit handler goes to the banner, not to the panel", async () => {
    const { library, drafts, actions, reportError } = setup("# Note\nold\n", { v1: "# Note\nversion\n" });
    await drafts.open(PATH);
    // The edit handler puts the title line back, and that second save fails.
    const edit = (t: string) => {
      drafts.stage(PATH, t + "more\n");
      library.failNextWrite = "磁盘已满";
    };
    await actions.restoreVersion(PATH, "v1", edit);
    expect(reportError).toHaveBeenCalledTimes(1);
    expect(library.files.get(PATH)).toBe("# Note\nversion\n");
  });
});
