import { expect, test } from "vitest";
import { DialogService } from "./dialogs";

test("each request resolves once: with its answer, or as a cancel when another replaces it", async () => {
  const dialogs = new DialogService();
  const first = dialogs.confirm({ title: "t", message: "m" });
  const second = dialogs.prompt({ title: "p", initialValue: "x" });
  expect(await first).toBe(false);
  const open = dialogs.snapshot();
  expect(open?.kind).toBe("prompt");
  if (open?.kind === "prompt") {
    open.answer("name");
    open.answer("again");
  }
  expect(await second).toBe("name");
  expect(dialogs.snapshot()).toBeNull();
});
