import { describe, expect, test } from "vitest";
import { listingChanges, testNote as note, testNotebook as notebook } from "../test/fakes";
import { ListedTree } from "./listedTree";

const library = () => [notebook("A", ["one", "two"], [notebook("A/Sub", ["three"]), notebook("A/Other", [])]), notebook("B", ["x"])];

describe("the tree kept from its changes", () => {
  test("everything builds the listing; no change keeps the very tree; the version is the answer's", () => {
    const listed = new ListedTree();
    expect(listed.version).toBe("");
    const tree = listed.apply(listingChanges(library(), { version: "7.3" }), []);
    expect(tree).toEqual(library());
    expect(listed.version).toBe("7.3");
    expect(listed.apply(listingChanges(library(), { version: "7.4", only: [] }), tree)).toBe(tree);
    expect(listed.version).toBe("7.4");
  });

  test("a changed notebook two levels down is new with its path to the root; the rest, and its unchanged notes, keep their identity", () => {
    const listed = new ListedTree();
    const before = listed.apply(listingChanges(library()), []);
    const next = library();
    next[0].children[0].notes.push(note("A/Sub/four"));
    const after = listed.apply(listingChanges(next, { only: ["A/Sub"] }), before);
    expect(after).toEqual(next);
    expect(after[0]).not.toBe(before[0]);
    expect(after[0].notes).toBe(before[0].notes);
    expect(after[0].children[0]).not.toBe(before[0].children[0]);
    expect(after[0].children[0].notes[0]).toBe(before[0].children[0].notes[0]);
    expect(after[0].children[1]).toBe(before[0].children[1]);
    expect(after[1]).toBe(before[1]);
  });

  test("a notebook its parent no longer names is gone, and a renamed one arrives under its new id", () => {
    const listed = new ListedTree();
    const before = listed.apply(listingChanges(library()), []);
    const next = library();
    next[0].children = [notebook("A/Renamed", ["three"]), next[0].children[1]];
    const after = listed.apply(listingChanges(next, { only: ["A", "A/Renamed"] }), before);
    expect(after).toEqual(next);
    expect(after[0].children[1]).toBe(before[0].children[1]);
    // The gone notebook is forgotten: an answer that names it again without giving it is refused.
    const back = library();
    expect(() => listed.apply(listingChanges(back, { only: ["A"] }), after)).toThrow("A/Sub");
    expect(listed.version).toBe("");
  });

  test("a whole listing equal to the tree shown keeps that tree, and one that differs keeps its unchanged nodes", () => {
    const shown = library();
    expect(new ListedTree().apply(listingChanges(library()), shown)).toBe(shown);
    const next = library();
    next[1].colorHex = "#ff0000";
    const after = new ListedTree().apply(listingChanges(next), shown);
    expect(after[0]).toBe(shown[0]);
    expect(after[1]).not.toBe(shown[1]);
    expect(after[1].notes).toBe(shown[1].notes);
    expect(after[1].colorHex).toBe("#ff0000");
  });

  test("a child that is not below its parent's id is refused rather than followed", () => {
    const changes = listingChanges([notebook("A", [])]);
    changes.notebooks[0].children = ["A"];
    expect(() => new ListedTree().apply(changes, [])).toThrow("A");
  });
});
