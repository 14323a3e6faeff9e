// One figure, not a timed test: write_note of a 20 KB note through the page's bridge, next to the
// same saves through the command driver (build/command-driver), taking turns, medians printed.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import readline from "node:readline";
import { after, before, test } from "node:test";
import { root, startWithMain } from "./harness.mjs";

const driverPath = path.join(root, "build", "command-driver");
const runs = 15;

let app, main;
before(async () => ({ app, main } = await startWithMain()));
after(() => app?.stop());

function noteText(round) {
  let text = "# 周报\n\n";
  while (text.length < 10000) text += `本周完成 search 与 restore 的改进，${round} 下周继续。\n`;
  return text; // about 20 KB of UTF-8
}

// The command driver on its own data folder, one request at a time.
function startDriver() {
  const home = fs.mkdtempSync(path.join(os.tmpdir(), "quorin-save-timing-"));
  fs.mkdirSync(path.join(home, "QuorinNoteEditor", "Trash"), { recursive: true });
  const proc = spawn(driverPath, [], { env: { ...process.env, XDG_DATA_HOME: home, HOME: home }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: proc.stdout })[Symbol.asyncIterator]();
  return {
    async call(command, args) {
      proc.stdin.write(JSON.stringify({ command, args }) + "\n");
      for (;;) {
        const answer = JSON.parse((await lines.next()).value);
        if ("ok" in answer) return answer;
      }
    },
    async stop() {
      proc.stdin.end();
      await new Promise((r) => proc.on("exit", r));
      fs.rmSync(home, { recursive: true, force: true });
    },
  };
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

test("write_note of a 20 KB note: the bridge's figure next to the command driver's", { skip: !fs.existsSync(driverPath) }, async () => {
  const driver = startDriver();
  try {
    const setUp = async (call) => {
      assert.equal((await call("create_notebook", { preferredName: "计时", parentPath: null })).ok, true);
      const note = await call("create_note", { notebookPath: "计时", title: "周报" });
      assert.equal(note.ok, true);
      return { path: note.value, current: (await call("read_note", { path: note.value })).value };
    };
    const bridgeNote = await setUp((c, a) => app.invoke(main, c, a));
    const driverNote = await setUp((c, a) => driver.call(c, a));
    const bridge = [], direct = [];
    // Round 0 is the warm-up (and takes the one snapshot of each burst).
    for (let round = 0; round <= runs; round++) {
      const content = noteText(round);
      const took = await main.evaluate(async (p, c, e) => {
        const start = performance.now();
        await window.__QUORIN_SHELL__.invoke("write_note", { path: p, content: c, expectedContent: e });
        return performance.now() - start;
      }, bridgeNote.path, content, bridgeNote.current);
      bridgeNote.current = content;
      const start = performance.now();
      const answer = await driver.call("write_note", { path: driverNote.path, content, expectedContent: driverNote.current });
      const direct_ms = performance.now() - start;
      assert.equal(answer.ok, true, JSON.stringify(answer));
      driverNote.current = content;
      if (round > 0) bridge.push(took), direct.push(direct_ms);
    }
    const saved = await app.invoke(main, "read_note", { path: bridgeNote.path });
    assert.equal(saved.value, bridgeNote.current);
    const [b, d] = [median(bridge), median(direct)];
    console.log(`write_note of a 20 KB note, medians of ${runs} saves taking turns: bridge ${b.toFixed(2)} ms, ` +
      `command driver ${d.toFixed(2)} ms, ratio ${(b / d).toFixed(2)}, load ${os.loadavg()[0].toFixed(1)}`);
  } finally {
    await driver.stop();
  }
});
