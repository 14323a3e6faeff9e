import { describe, expect, it } from "vitest";
import { NotePages } from "./notePages";

describe("NotePages", () => {
  it("keeps a note's page key across its renames and moves, and gives other notes their own", () => {
    const pages = new NotePages();
    const key = pages.keyOf("Work/Plan");
    expect(pages.keyOf("Work/Plan")).toBe(key);
    pages.moved({ from: "Work/Plan", to: "Work/Plan 2", kind: "note" });
    expect(pages.keyOf("Work/Plan 2")).toBe(key);
    pages.moved({ from: "Work", to: "Archive/Work", kind: "notebook" });
    expect(pages.keyOf("Archive/Work/Plan 2")).toBe(key);
    // A new note under an old path is another note.
    expect(pages.keyOf("Work/Plan")).not.toBe(key);
    expect(pages.keyOf("Other/Plan")).not.toBe(key);
  });

  it("tells a shown page its note's new path; a note change leaves other notes alone", () => {
    const pages = new NotePages();
    let path = "Work/Plan";
    const seen: string[] = [];
    const end = pages.register(
      () => path,
      (to) => {
        path = to;
        seen.push(to);
      },
    );
    pages.moved({ from: "Work/Other", to: "Work/Other 2", kind: "note" });
    pages.moved({ from: "Work/Plan", to: "Work/Plan 2", kind: "note" });
    pages.moved({ from: "Work", to: "Done", kind: "notebook" });
    expect(seen).toEqual(["Work/Plan 2", "Done/Plan 2"]);
    end();
    pages.moved({ from: "Done", to: "Work", kind: "notebook" });
    expect(seen).toHaveLength(2);
  });
});
