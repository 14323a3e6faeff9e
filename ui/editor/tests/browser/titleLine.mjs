// Browser tests: the texts a host gives the editor (a change on disk, a rename's title, the disk
// version chosen) are not the user's edits, and the title line stays a title line.
import assert from "node:assert/strict";

export default function ({ test, page, mount, marked, press }) {
  const text = () => page.evaluate(() => window.editorPage.text());
  const setValue = (v) => page.evaluate((v) => window.editorPage.setValue(v), v);
  const nextFrame = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => setTimeout(r, 20))));

  test("a text from the host is no undo step: undo takes back the user's edit around it, and redo brings it again", async () => {
    const lines = Array.from({ length: 60 }, (_, i) => `line ${i}`);
    await mount(`# T\n${lines.join("\n")}|`);
    await page.keyboard.type(" mine");
    // An edit the editor has not reported yet is newer than a text given meanwhile, which it then
    // answers with its own: the host's text comes after the report, as a change on disk would.
    await page.waitForFunction(() => window.editorPage.changes.at(-1)?.endsWith(" mine"));
    await nextFrame();
    const changed = [...lines];
    changed[1] = "line 1 changed elsewhere";
    await setValue(`# T\n${changed.join("\n")} mine`);
    await press("Control+z");
    assert.equal(await text(), `# T\n${changed.join("\n")}`);
    await press("Control+y");
    assert.equal(await text(), `# T\n${changed.join("\n")} mine`);
    await nextFrame();
    // A title the host sets (a rename) is not undone either.
    await setValue(`# Renamed\n${changed.join("\n")} mine`);
    await press("Control+z");
    assert.equal(await text(), `# Renamed\n${changed.join("\n")}`);
  });

  test("a text from the host with other line ends maps the cursor into it and throws nothing", async () => {
    const rows = [
      ["CRLF, the same text", "# T\nabc\ndef|", "# T\r\nabc\r\ndef", "# T\nabc\ndef|"],
      ["CRLF, a line added", "# T\nabc\ndef|", "# T\r\nabc\r\ndef\r\nmore\r\n", "# T\nabc\ndef|\nmore\n"],
      ["lone CR", "# T\nab|c", "# T\rabc\rnew", "# T\nab|c\nnew"],
      ["a byte-order mark", "# T\nab|c", "\uFEFF# T\r\nabc", "# T\nab|c"],
    ];
    for (const [name, before, value, want] of rows) {
      await mount(before);
      await setValue(value);
      assert.equal(await marked(), want, name);
    }
  });

  test("a text from the host equal to one the editor reported earlier is shown again", async () => {
    await mount("# T\nbody|", { holdAnswers: true });
    await page.keyboard.type(" X");
    await nextFrame();
    assert.equal(await page.evaluate(() => window.editorPage.changes.at(-1)), "# T\nbody X");
    // Another program reverts the note, then restores it.
    await setValue("# T\nbody reverted");
    assert.equal(await text(), "# T\nbody reverted");
    await setValue("# T\nbody X");
    assert.equal(await text(), "# T\nbody X");
  });

  test("the title line holds: no deletion joins line 2 into it, nothing goes before its hidden mark, undo brings it back whole", async () => {
    const rows = [
      ["Ctrl+Delete at the title's end", "# CtlDel|\nbody", ["Control+Delete"], "# CtlDel|\nbody"],
      ["Delete at the title's end", "# CtlDel|\nbody", ["Delete"], "# CtlDel|\nbody"],
      ["Ctrl+Backspace at line 2's start", "# Title\n|body", ["Control+Backspace"], "# Title\n|body"],
      ["Ctrl+Home, then typing", "# replay\nbo|dy", ["Control+Home", "D", "r"], "# Dr|replay\nbody"],
      ["the title selected from its end and deleted", "# Title|\n\nFirst paragraph.", ["Shift+Home", "Shift+Home", "Backspace"], "# |\n\nFirst paragraph."],
    ];
    for (const [name, before, keys, want] of rows) {
      await mount(before);
      await press(...keys);
      assert.equal(await marked(), want, name);
    }
    // A selection from the title's end to the very start, as a drag makes it, then Backspace: the
    // mark stays, and undo gives the title back.
    await mount("# Title\n\nFirst paragraph.");
    await page.evaluate(() => window.editorPage.view().dispatch({ selection: { anchor: 7, head: 0 }, userEvent: "select.pointer" }));
    await press("Backspace");
    assert.equal(await text(), "# \n\nFirst paragraph.");
    await press("Control+z");
    assert.equal(await text(), "# Title\n\nFirst paragraph.");
  });

  test("undo back to an empty body keeps the redo steps", async () => {
    await mount("# 撤销细节2\n|");
    await page.keyboard.sendCharacter("你好");
    await new Promise((r) => setTimeout(r, 700));
    await page.keyboard.sendCharacter("世界");
    await nextFrame();
    await press("Control+z", "Control+z", "Control+z");
    assert.equal(await text(), "# 撤销细节2\n");
    await press("Control+y", "Control+y");
    assert.equal(await text(), "# 撤销细节2\n你好世界");
  });

  test("typed text appears at the caret wherever code, an undo or the switch from source mode put it before the title's hidden mark", async () => {
    const typeAt = async (name, setUp, want) => {
      await setUp();
      await page.keyboard.type("XY");
      await nextFrame();
      assert.equal(await marked(), want, name);
      assert.ok(await page.evaluate(() => window.editorPage.caretDrawn()), `${name}: the caret is drawn at the selection`);
    };
    const setAt = async (anchor) => {
      await mount("# Title\nbody|");
      await page.evaluate((anchor) => window.editorPage.view().dispatch({ selection: { anchor } }), anchor);
    };
    const rows = [
      [
        "a new editor, its cursor never placed",
        () => page.evaluate(() => (window.editorPage.mount({ value: "# Title\nbody" }), window.editorPage.view().focus())),
        "# XY|Title\nbody",
      ],
      ["a selection set at 0", () => setAt(0), "# XY|Title\nbody"],
      ["a selection set at 1, inside the mark", () => setAt(1), "# XY|Title\nbody"],
      [
        "Ctrl+Home in source mode, then live preview",
        async () => {
          await mount("# Title\nbody|", { sourceMode: true });
          await press("Control+Home");
          await page.evaluate(() => window.editorPage.setProps({ sourceMode: false }));
        },
        "# XY|Title\nbody",
      ],
      [
        "undo of a key typed at 0 in source mode, in live preview",
        async () => {
          await mount("# Title\nbody|", { sourceMode: true });
          await press("Control+Home");
          await page.keyboard.type("W");
          await page.evaluate(() => window.editorPage.setProps({ sourceMode: false }));
          await press("Control+z");
        },
        "# XY|Title\nbody",
      ],
    ];
    for (const [name, setUp, want] of rows) await typeAt(name, setUp, want);
  });
}
