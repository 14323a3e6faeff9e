// Start-up, the asset protocol, and commands answered through the page's bridge.
import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import path from "node:path";
import fs from "node:fs";
import { hasTestCommands, rawSession, root, startWithMain } from "./harness.mjs";

let app, main;
before(async () => ({ app, main } = await startWithMain()));
after(() => app?.stop());

test("the main window opens index.html at 1200 x 760 with the product title", async () => {
  const page = await main.evaluate(() => ({
    url: location.href,
    width: innerWidth,
    height: innerHeight,
    title: document.title,
    label: window.__QUORIN_SHELL__.windowLabel,
    platform: window.__QUORIN_SHELL__.platform,
  }));
  assert.deepEqual(page, {
    url: "quorin://app/index.html",
    width: 1200,
    height: 760,
    title: "QuorinNoteEditor",
    label: "main",
    platform: "linux",
  });
  if (hasTestCommands()) {
    const info = (await app.invoke(main, "test_window_info")).value;
    assert.equal(info.title, "QuorinNoteEditor");
    assert.deepEqual([info.minWidth, info.minHeight], [900, 560]);
  }
});

test("the asset protocol answers index.html for unknown paths and a media type per extension", async () => {
  const probe = (url, method = "GET") =>
    main.evaluate(
      (u, m) =>
        new Promise((resolve) => {
          const x = new XMLHttpRequest();
          x.open(m, u);
          x.onload = () => resolve({ status: x.status, type: x.getResponseHeader("content-type"), head: x.responseText.slice(0, 15) });
          x.onerror = () => resolve({ status: "error" });
          x.send();
        }),
      url,
      method,
    );
  const script = await main.evaluate(() => document.querySelector("script[src]")?.getAttribute("src") ?? null);
  const cases = [
    ["/", "text/html", "<!doctype html>"],
    ["/some/page/of/the/app?x=1", "text/html", "<!doctype html>"],
    ["/assets/missing.js", "text/html", "<!doctype html>"],
    ["/assets", "text/html", "<!doctype html>"],
    ["/assets/", "text/html", "<!doctype html>"],
    ["/app-icon.png", "image/png", null],
  ];
  if (script) cases.push([script, "text/javascript", fs.readFileSync(path.join(root, "ui", "dist", script), "utf8").slice(0, 15).toLowerCase()]);
  for (const [url, type, head] of cases) {
    const r = await probe(url);
    assert.equal(r.status, 200, url);
    assert.match(r.type, new RegExp("^" + type.replace("/", "\\/")), url);
    if (head) assert.equal(r.head.toLowerCase(), head, url);
  }
  assert.equal((await probe("/index.html", "POST")).status, "error", "only GET is served");
});

test("the page runs under a policy that allows scripts only from the program's own assets", async () => {
  const policy = await main.evaluate(() => document.querySelector('meta[http-equiv="Content-Security-Policy"]')?.content);
  // Besides the assets, only the page's own inline start script, by the hash of its text.
  assert.match(policy, /script-src 'self'( 'sha256-[A-Za-z0-9+/]+={0,2}')*;/);
  assert.equal(await main.evaluate(() => performance.getEntriesByName("jq-appearance-start").length), 1, "the inline start script ran");
  const ran = await main.evaluate(
    () =>
      new Promise((resolve) => {
        window.__inlineRan = false;
        const s = document.createElement("script");
        s.textContent = "window.__inlineRan = true";
        document.head.appendChild(s);
        setTimeout(() => resolve(window.__inlineRan), 100);
      }),
  );
  assert.equal(ran, false, "an inline script is refused");
});

test("arguments are decoded with the command layer's exact texts", async () => {
  const cases = [
    ["read_note", {}, "invalid args `path` for command `read_note`: command read_note missing required key path"],
    ["read_note", ["a"], "invalid args `path` for command `read_note`: command read_note missing required key path"],
    ["read_note", { path: 5 }, "invalid args `path` for command `read_note`: invalid type: integer `5`, expected a string"],
    ["read_note", { path: null }, "invalid args `path` for command `read_note`: invalid type: null, expected a string"],
    ["write_note", { path: "a", content: "x" },
      "invalid args `expectedContent` for command `write_note`: command write_note missing required key expectedContent"],
    ["set_menu_bar_icon_enabled", { enabled: "true" },
      'invalid args `enabled` for command `set_menu_bar_icon_enabled`: invalid type: string "true", expected a boolean'],
    ["reorder_notes", { notebookPath: "a", ordered: ["x", 1] },
      "invalid args `ordered` for command `reorder_notes`: invalid type: integer `1`, expected a string"],
    ["reorder_notes", { notebookPath: "a", ordered: {} },
      "invalid args `ordered` for command `reorder_notes`: invalid type: map, expected a sequence"],
    ["search_notes", { query: 1.5 }, "invalid args `query` for command `search_notes`: invalid type: floating point `1.5`, expected a string"],
    ["transfer_library", { operation: "import" },
      "invalid args `paths` for command `transfer_library`: command transfer_library missing required key paths"],
    ["save_pdf", {}, "invalid args `destination` for command `save_pdf`: command save_pdf missing required key destination"],
    ["finish_close", { quit: true, requestId: "r" },
      "invalid args `success` for command `finish_close`: command finish_close missing required key success"],
    ["List_notebooks", {}, "Command List_notebooks not found"],
    ["nope", {}, "Command nope not found"],
  ];
  for (const [command, args, error] of cases) {
    assert.deepEqual(await app.invoke(main, command, args), { ok: false, error }, command);
  }
});

test("a large answer arrives whole and in order with the small ones; its address serves once", async () => {
  const nb = (await app.invoke(main, "create_notebook", { preferredName: "Large", parentPath: null })).value;
  const note = (await app.invoke(main, "create_note", { notebookPath: nb, title: "Large" })).value;
  const file = path.join(app.dataDir, "Notebooks", note, "Large.md");
  const text = "# Large\n\n" + '中文 "quoted" \\ back\u2028slash 🙂 <tag>\n'.repeat(20000);
  fs.writeFileSync(file, text);
  const got = await main.evaluate(async (p) => {
    const shell = window.__QUORIN_SHELL__;
    const order = [];
    const calls = [
      shell.invoke("read_note", { path: p }).then((t) => (order.push("large"), t)),
      shell.invoke("library_root_path", {}).then(() => order.push("small")),
      shell.invoke("read_note", { path: p + "-missing" }).catch((e) => (order.push("failed"), e)),
    ];
    const [large, , error] = await Promise.all(calls);
    return { large, order, error };
  }, note);
  assert.equal(got.large, text);
  assert.deepEqual(got.order, ["large", "small", "failed"]);
  assert.equal(typeof got.error, "string");
  // A guessed address is refused, never answered with the page.
  const guessed = await main.evaluate(
    () =>
      new Promise((resolve) => {
        const x = new XMLHttpRequest();
        x.open("GET", "/__answer/00000000-0000-4000-8000-000000000000");
        x.onload = () => resolve(x.status);
        x.onerror = () => resolve("error");
        x.send();
      }),
  );
  assert.equal(guessed, "error");
});

test("invokeText answers the result's JSON text, large, alone or batched; failures and refusals as invoke's", async () => {
  const nb = (await app.invoke(main, "create_notebook", { preferredName: "Text", parentPath: null })).value;
  const note = (await app.invoke(main, "create_note", { notebookPath: nb, title: "Text" })).value;
  const text = "# Text\n\n" + '中文 "quoted" \\ 🙂\n'.repeat(4000);
  fs.writeFileSync(path.join(app.dataDir, "Notebooks", note, "Text.md"), text);
  const got = await main.evaluate(async (p) => {
    const shell = window.__QUORIN_SHELL__;
    const large = await shell.invokeText("read_note", { path: p });
    const alone = await shell.invokeText("library_root_path", {});
    const batched = await Promise.all([shell.invokeText("library_root_path", {}), shell.invokeText("list_trash", {})]);
    const failed = (f) => f.call(shell, "read_note", { path: p + "-missing" }).then(() => "resolved", (e) => e);
    return { large, alone, batched, errors: [await failed(shell.invoke), await failed(shell.invokeText)], refused: await shell.invokeText(3).catch((e) => e) };
  }, note);
  assert.equal(typeof got.large, "string");
  assert.equal(JSON.parse(got.large), text);
  const root = JSON.stringify(path.join(app.dataDir, "Notebooks"));
  assert.equal(got.alone, root);
  assert.deepEqual(got.batched, [root, "[]"]);
  assert.equal(typeof got.errors[0], "string");
  assert.equal(got.errors[1], got.errors[0]);
  assert.equal(got.refused, "a command name is a string");
});

test("invokeText's large answer, unchanged, is not sent again; a changed one is, alone and batched", async () => {
  const nb = (await app.invoke(main, "create_notebook", { preferredName: "Kept", parentPath: null })).value;
  const note = (await app.invoke(main, "create_note", { notebookPath: nb, title: "Kept" })).value;
  const file = path.join(app.dataDir, "Notebooks", note, "Kept.md");
  const first = "# Kept\n\n" + "一行文字 line\n".repeat(3000);
  fs.writeFileSync(file, first);
  // Counts the channel's messages that hand the page a stored answer's address to read.
  const read = (batched) =>
    main.evaluate(async (p, batched) => {
      const shell = window.__QUORIN_SHELL__;
      const transport = window.qt.webChannelTransport;
      const previous = transport.onmessage;
      let fetched = 0;
      transport.onmessage = (m) => {
        if (String(m.data).includes("/__answer/")) fetched++;
        previous.call(transport, m);
      };
      try {
        const text = batched
          ? (await Promise.all([shell.invokeText("read_note", { path: p }), shell.invokeText("list_trash", {})]))[0]
          : await shell.invokeText("read_note", { path: p });
        return { text, fetched };
      } finally {
        transport.onmessage = previous;
      }
    }, note, batched);
  const a = await read(false);
  assert.equal(JSON.parse(a.text), first);
  assert.equal(a.fetched, 1);
  for (const batched of [false, true]) {
    const again = await read(batched);
    assert.equal(again.text, a.text);
    assert.equal(again.fetched, 0, `unchanged${batched ? ", batched" : ""}: nothing fetched`);
  }
  const second = first + "改了 changed\n";
  fs.writeFileSync(file, second);
  for (const batched of [true, false]) {
    const changed = await read(batched);
    assert.equal(JSON.parse(changed.text), second);
    assert.equal(changed.fetched, batched ? 1 : 0, "the changed answer is fetched once, then held");
  }
  // Another page document holds nothing: after a reload the answer is read again.
  await main.reload();
  await main.waitForFunction(() => window.__QUORIN_SHELL__ !== undefined);
  const fresh = await read(false);
  assert.equal(JSON.parse(fresh.text), second);
  assert.equal(fresh.fetched, 1);
});

test("library_root_path answers the library folder, without the page naming a window", async () => {
  const answer = await app.invoke(main, "library_root_path", { window: "content-x", extra: 1 });
  assert.deepEqual(answer, { ok: true, value: path.join(app.dataDir, "Notebooks") });
  assert.ok(fs.existsSync(app.dataDir), "the setup hook ran the library check");
});

test("a request without the right key is refused", async () => {
  // Speaks the channel's own protocol past the injected script, as a hostile script would.
  const answers = await main.evaluate(
    () =>
      new Promise((resolve) => {
        const transport = window.qt.webChannelTransport;
        const previous = transport.onmessage;
        const seen = {};
        transport.onmessage = (m) => {
          const data = JSON.parse(m.data);
          if (data.type === 10 && (data.id === 900001 || data.id === 900002)) seen[data.id] = data.data;
          else previous.call(transport, m);
          if (Object.keys(seen).length === 2) {
            transport.onmessage = previous;
            resolve(seen);
          }
        };
        const request = (id, key) =>
          transport.send(JSON.stringify({
            type: 6, object: "bridge", method: "call", id,
            args: [key, "t", 1, "invoke", JSON.stringify({ command: "library_root_path", args: {} })],
          }));
        request(900001, "");
        request(900002, "0".repeat(64));
      }),
  );
  assert.equal(answers[900001], "request refused: wrong or missing command key");
  assert.equal(answers[900002], "request refused: wrong or missing command key");
});

test("navigation away from the program's own origin is blocked", async () => {
  for (const go of [
    () => (location.href = "https://example.com/"),
    () => (location.href = "about:blank"),
    () => location.replace("about:blank#x"),
    () => {
      const a = document.createElement("a");
      a.href = "file:///etc/passwd";
      document.body.append(a);
      a.click();
    },
  ]) {
    await main.evaluate(go);
    await new Promise((r) => setTimeout(r, 300));
    assert.equal(await main.evaluate(() => location.href), "quorin://app/index.html");
  }
  const external = await app.shell(main, "openExternal", "file:///etc/passwd");
  assert.deepEqual(external, { ok: false, error: "only http, https and mailto links can be opened" });
});

// Last: it leaves puppeteer, whose pause of new targets would hold the opener forever.
test("a pop-up opens no window", async () => {
  app.browser.disconnect();
  app.browser = null;
  const cdp = await rawSession(app.port);
  try {
    await cdp.evaluate("window.open('quorin://app/index.html'); window.open('https://example.com/'); 1");
    await new Promise((r) => setTimeout(r, 500));
    const targets = (await (await fetch(`http://127.0.0.1:${app.port}/json/list`)).json()).filter((t) => t.type === "page");
    assert.equal(targets.length, 1);
    const labels = await cdp.evaluate("window.__QUORIN_SHELL__.windows.list()", true);
    assert.deepEqual(labels, ["main"]);
  } finally {
    cdp.close();
  }
});
