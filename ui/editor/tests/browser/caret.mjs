// The drawn caret: it blinks at the host's rate after a key or click, rests shown 10 s after
// the last one, and never blinks where the desktop's caret does not.
import assert from "node:assert/strict";

/** The caret's visibility sampled every 100 ms for 1.2 s, with what the engine's own caret looks like. */
const watch = (page) =>
  page.evaluate(async () => {
    const seen = [];
    for (let i = 0; i < 12; i++) {
      const cursors = document.querySelectorAll(".jq-editor-caret .cm-cursor");
      const style = cursors.length === 1 ? getComputedStyle(cursors[0]) : null;
      seen.push(style ? style.display !== "none" && style.visibility !== "hidden" : `${cursors.length} cursors`);
      await new Promise((r) => setTimeout(r, 100));
    }
    return { seen, nativeCaret: getComputedStyle(document.querySelector(".cm-content > .cm-line")).caretColor };
  });

export default function caretTests({ test, page, mount, press }) {
  test("the caret blinks at the desktop's rate, rests shown 10 s after the last key, and blinks at the next", async () => {
    await mount("# T\nab|c", { host: { caretBlinkMs: 500 } });
    await press("ArrowRight");
    let now = await watch(page);
    assert.ok(now.seen.includes(true) && now.seen.includes(false), `blinking: ${now.seen}`);
    assert.equal(now.nativeCaret, "rgba(0, 0, 0, 0)", "the engine's caret is not seen beside it");
    await new Promise((r) => setTimeout(r, 9_500));
    now = await watch(page);
    assert.deepEqual(now.seen, Array(12).fill(true), "at rest after 10 s, and shown");
    await press("ArrowLeft");
    now = await watch(page);
    assert.ok(now.seen[0] === true && now.seen.includes(false), `the next key shows it and starts it again: ${now.seen}`);
  });

  test("where the desktop's caret does not blink (a rate of 0), the caret is shown and never blinks", async () => {
    await mount("# T\nab|c", { host: { caretBlinkMs: 0 } });
    await press("ArrowRight");
    assert.deepEqual((await watch(page)).seen, Array(12).fill(true));
  });
}
