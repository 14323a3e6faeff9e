// Browser tests of images in the note editor, with the mouse: resizing by a corner handle,
// the crop and reset buttons, the insert dialog's refusals, and dropped files.
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export default function imageTests({ test, page, errors }) {
  const text = () => page.evaluate(() => window.editorPage.text());
  // Alternative texts hold "|", which the shared mount reads as the cursor: mount the plain
  // text with the cursor at its end.
  const mount = (doc, options = {}) =>
    page.evaluate(
      (options) => {
        window.editorPage.mount(options);
        const view = window.editorPage.view();
        view.dispatch({ selection: { anchor: view.state.doc.length } });
        view.focus();
      },
      { ...options, value: doc },
    );
  const png = (w, h) => page.evaluate((w, h) => window.editorPage.pngDataUrl(w, h), w, h);
  const loaded = () =>
    page.waitForFunction(() => {
      const img = document.querySelector(".cm-lp-image");
      return img && img.complete && img.naturalWidth > 0 && img.getBoundingClientRect().height > 0;
    });
  const box = (selector) =>
    page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.left, y: r.top, width: r.width, height: r.height };
    }, selector);
  const clickImage = async () => {
    const b = await box(".cm-lp-image");
    await page.mouse.click(b.x + b.width / 2, b.y + b.height / 2);
  };
  const drag = async (selector, dx, dy) => {
    const b = await box(selector);
    const x = b.x + b.width / 2;
    const y = b.y + b.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + dx, y + dy, { steps: 8 });
    await page.mouse.up();
  };

  test("images: a press selects the link; dragging the south-east handle widens by half the move, in one undo step", async () => {
    const src = await png(200, 200);
    await mount(`# T\n![square](${src})\nafter`);
    await loaded();
    assert.equal(Math.round((await box(".cm-lp-image-wrap")).width), 200);
    assert.equal(await page.$(".cm-lp-image-selected"), null);
    const drawn = await page.evaluate(() => window.editorPage.imageDrawCount.value);
    await clickImage();
    const link = `![square](${src})`;
    assert.deepEqual(await page.evaluate(() => window.editorPage.selection()), { anchor: 4, head: 4 + link.length });
    assert.ok(await page.$(".cm-lp-image-selected .jq-image-handle-se"));
    await drag(".jq-image-handle-se", 100, 0);
    assert.equal(await text(), `# T\n![square|250](${src})\nafter`);
    assert.equal(Math.round((await box(".cm-lp-image-wrap")).width), 250);
    // Selecting it and giving it a new width keep its element: nothing reloads.
    assert.equal(await page.evaluate(() => window.editorPage.imageDrawCount.value), drawn);
    assert.ok(await page.$(".cm-lp-image-selected"), "still selected after the write-back");
    await page.keyboard.down("Control");
    await page.keyboard.press("z");
    await page.keyboard.up("Control");
    assert.equal(await text(), `# T\n${link}\nafter`);
  });

  test("images: typing above 200 images, or moving the cursor, redraws none of them", async () => {
    const src = await png(40, 30);
    const lines = ["# T", "top line"];
    for (let i = 0; i < 200; i++) lines.push(`![图 ${i}|${60 + (i % 4) * 10}](${src})`, `text ${i}`);
    await mount(lines.join("\n"));
    await page.evaluate(() => {
      const view = window.editorPage.view();
      view.dispatch({ selection: { anchor: view.state.doc.line(2).to }, scrollIntoView: true });
      view.focus();
    });
    await loaded();
    // Images load and take their heights, and the view draws the lines that come into it:
    // wait until that has settled.
    await page.evaluate(async () => {
      const settled = () => new Promise((ok) => setTimeout(ok, 250));
      for (let last = -1; last !== window.editorPage.imageDrawCount.value; await settled()) {
        last = window.editorPage.imageDrawCount.value;
        await Promise.all([...document.querySelectorAll(".cm-lp-image")].map((i) => i.decode().catch(() => {})));
      }
    });
    const before = await page.evaluate(() => {
      const imgs = [...document.querySelectorAll(".cm-lp-image")];
      imgs.forEach((img, i) => (img.dataset.seen = String(i)));
      return { made: window.editorPage.imageDrawCount.value, shown: imgs.length };
    });
    assert.ok(before.shown >= 10, `${before.shown} images in view`);
    await page.keyboard.type("abc");
    await page.keyboard.press("Enter");
    await page.keyboard.type("new line");
    await page.keyboard.press("ArrowUp");
    await page.keyboard.press("Backspace");
    const after = await page.evaluate(() => ({
      made: window.editorPage.imageDrawCount.value,
      fresh: [...document.querySelectorAll(".cm-lp-image")].filter((img) => !img.dataset.seen).length,
    }));
    assert.deepEqual(after, { made: before.made, fresh: 0 });
  });

  test("images: the width stays within 40 px and the content width, and the readout shows while dragging", async () => {
    const src = await png(200, 200);
    await mount(`# T\n![|120](${src})\n`);
    await loaded();
    await clickImage();
    const b = await box(".jq-image-handle-se");
    await page.mouse.move(b.x + 4, b.y + 4);
    await page.mouse.down();
    await page.mouse.move(b.x - 600, b.y + 4, { steps: 6 });
    assert.equal(await page.evaluate(() => document.querySelector(".jq-image-dimensions").textContent), "40 × 40");
    await page.mouse.up();
    assert.equal(await page.evaluate(() => document.querySelector(".jq-image-dimensions").hidden), true);
    assert.equal(await text(), `# T\n![图片|40](${src})\n`);
    await clickImage();
    await drag(".jq-image-handle-se", 3000, 0);
    const content = await page.evaluate(() => {
      const line = document.querySelector(".cm-lp-image-wrap").closest(".cm-line");
      const s = getComputedStyle(line);
      return Math.round(line.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight));
    });
    assert.ok(content > 600, `content width ${content}`);
    assert.equal(await text(), `# T\n![图片|${content}](${src})\n`);
  });

  test("images: an image wider than the page is drawn at the content width, and the note does not scroll sideways", async () => {
    const src = await png(1600, 800);
    // Without a width, and with one written wider than the page.
    for (const alt of ["wide", "wide|1500"]) {
      await mount(`# T\n![${alt}](${src})\nafter`);
      await loaded();
      const drawn = await page.evaluate(() => {
        const wrap = document.querySelector(".cm-lp-image-wrap");
        const line = wrap.closest(".cm-line");
        const s = getComputedStyle(line);
        const scroller = document.querySelector(".cm-scroller");
        return {
          image: Math.round(wrap.getBoundingClientRect().width),
          content: Math.round(line.clientWidth - parseFloat(s.paddingLeft) - parseFloat(s.paddingRight)),
          sideways: scroller.scrollWidth - scroller.clientWidth,
        };
      });
      assert.ok(drawn.content > 600 && drawn.content < 1000, `${alt}: content width ${drawn.content}`);
      assert.deepEqual(drawn, { ...drawn, image: drawn.content, sideways: 0 }, alt);
      assert.equal(await text(), `# T\n![${alt}](${src})\nafter`);
    }
  });

  test("images: a cancelled drag writes the old width back; reading mode shows no handles or buttons", async () => {
    const src = await png(200, 200);
    await mount(`# T\n![a](${src})\n`);
    await loaded();
    await clickImage();
    const b = await box(".jq-image-handle-se");
    await page.mouse.move(b.x + 4, b.y + 4);
    await page.mouse.down();
    await page.mouse.move(b.x + 84, b.y + 4, { steps: 4 });
    assert.equal(Math.round((await box(".cm-lp-image-wrap")).width), 240);
    await page.$eval(".jq-image-handle-se", (h) => h.dispatchEvent(new PointerEvent("pointercancel", { pointerId: 1, bubbles: true })));
    await page.mouse.up();
    assert.equal(await text(), `# T\n![a|200](${src})\n`);
    assert.equal(Math.round((await box(".cm-lp-image-wrap")).width), 200);

    await mount(`# T\n![a](${src})\n`, { readOnly: true });
    await loaded();
    await clickImage();
    assert.ok(await page.$(".cm-lp-image-selected"), "selected, as a selection may be in reading mode");
    const shown = await page.$$eval(".cm-lp-image-resize, .jq-image-actions", (els) => els.filter((e) => getComputedStyle(e).display !== "none").length);
    assert.equal(shown, 0);
  });

  test("images: crop 16:9 on a square image writes the band and shows only it; reset removes both suffixes", async () => {
    const src = await png(200, 200);
    await mount(`# T\n![label|160](${src})\n`);
    await loaded();
    await clickImage();
    await page.click(".jq-image-actions button[aria-label='裁剪图片']");
    await page.waitForSelector(".jq-media-dialog.is-crop .jq-media-crop-stage img");
    await page.waitForFunction(() => !document.querySelector(".jq-media-dialog .is-primary").disabled);
    await page.select(".jq-media-dialog select", "16:9");
    await page.click(".jq-media-dialog .is-primary");
    assert.equal(await page.$(".jq-media-dialog"), null, "the dialog is removed");
    assert.equal(await text(), `# T\n![label|160|crop=0,0.21875,1,0.5625](${src})\n`);
    const frame = await box(".jq-image-frame");
    assert.equal(Math.round(frame.width), 160);
    assert.equal(Math.round(frame.height), 90);
    // Only the band from 21.875 % to 78.125 % of the height shows.
    const shown = await page.evaluate(() => {
      const f = document.querySelector(".jq-image-frame").getBoundingClientRect();
      const i = document.querySelector(".cm-lp-image").getBoundingClientRect();
      return [Math.round(f.top - i.top), Math.round(i.bottom - f.bottom)];
    });
    assert.deepEqual(shown, [35, 35]);
    if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/image-cropped.png` });
    await page.click(".jq-image-actions button[aria-label='恢复原图']");
    assert.equal(await text(), `# T\n![label](${src})\n`);
  });

  test("images: a link that changed while the crop dialog was open is left alone", async () => {
    const src = await png(100, 100);
    await mount(`# T\n![a](${src})\n`);
    await loaded();
    await clickImage();
    await page.click(".jq-image-actions button[aria-label='裁剪图片']");
    await page.waitForFunction(() => !document.querySelector(".jq-media-dialog .is-primary").disabled);
    await page.select(".jq-media-dialog select", "1:1");
    await page.select(".jq-media-dialog select", "4:3");
    await page.evaluate(() => {
      const view = window.editorPage.view();
      view.dispatch({ changes: { from: 6, insert: "b" } });
    });
    await page.click(".jq-media-dialog .is-primary");
    assert.equal(await text(), `# T\n![ba](${src})\n`);
  });

  test("images: a missing image shows the error line and the text stays", async () => {
    await mount("# T\n![gone](assets/none.png)\n", { notePath: "N/x", libraryRootPath: "/nowhere" });
    await page.waitForFunction(() => !document.querySelector(".jq-image-error").hidden);
    errors.length = 0; // the browser reports the failed load, as it should
    assert.equal(await page.evaluate(() => document.querySelector(".jq-image-error").textContent), "图片无法加载，请检查附件或图片地址");
    assert.equal(await text(), "# T\n![gone](assets/none.png)\n");
  });

  test("images: the error line of a narrow image stays on one line, wider than the image or cut with an ellipsis and its tooltip", async () => {
    const message = "图片无法加载，请检查附件或图片地址";
    // Ten columns: the cell is about 80 px wide.
    const row = (cells) => `| ${cells.join(" | ")} |\n`;
    const narrowTable = row([..."abcdefghij"]) + row(Array(10).fill("---")) + row(["![cell](assets/none.png)", ...Array(9).fill("x")]);
    await mount(`# T\n![narrow|60](assets/none.png)\n\n![plain](assets/none.png)\n\n${narrowTable}`, {
      notePath: "N/x",
      libraryRootPath: "/nowhere",
    });
    await page.waitForFunction(() => [...document.querySelectorAll(".jq-image-error")].filter((e) => !e.hidden).length === 3);
    errors.length = 0; // the failed loads, reported by the browser
    if (process.env.SHOTS) await page.screenshot({ path: `${process.env.SHOTS}/image-errors.png` });
    const lines = await page.evaluate(() =>
      [...document.querySelectorAll(".jq-image-error")].map((e) => {
        const style = getComputedStyle(e);
        const lineHeight = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
        const text = e.getBoundingClientRect().height - parseFloat(style.paddingTop) - parseFloat(style.paddingBottom) - 2;
        const room = (e.closest("td") ?? e.closest(".cm-content")).getBoundingClientRect();
        return {
          alt: e.parentElement.querySelector(".cm-lp-image").alt,
          inside: e.getBoundingClientRect().right <= room.right + 0.5,
          oneLine: text < lineHeight * 1.5,
          whole: e.scrollWidth <= e.clientWidth,
          ellipsis: style.textOverflow === "ellipsis",
          title: e.title,
        };
      }),
    );
    for (const line of lines) {
      assert.ok(line.inside, `${line.alt}: the error reaches past its line or cell`);
      assert.ok(line.oneLine, `${line.alt}: the error wraps`);
      assert.ok(line.whole || line.ellipsis, `${line.alt}: the error is cut without an ellipsis`);
      assert.equal(line.title, message, line.alt);
    }
    // Where the line has room, the whole message shows, however narrow the image was to be.
    assert.deepEqual(
      lines.slice(0, 2).map((l) => [l.alt, l.whole]),
      [
        ["narrow", true],
        ["plain", true],
      ],
    );
    errors.length = 0; // a failed load the browser reported late
  });

  test("images: table cells draw images too, through the note's host, but a relative link there shows the error line", async () => {
    const src = await png(30, 30);
    await page.evaluate((src) => {
      window.editorPage.mount({
        value: `# T\n![main](assets/a.png)\n\n| a | b | c |\n| --- | --- | --- |\n| ![cell](assets/a.png) | ![data](${src}) | ![absolute](/lib/N/x/assets/a.png) |\n`,
        notePath: "N/x",
        libraryRootPath: "/lib",
        host: { localFileUrl: (p) => (p === "/lib/N/x/assets/a.png" ? src : "/no/such/file.png") },
      });
    }, src);
    await page.waitForSelector(".cm-lp-table-wrap .cm-lp-image-wrap");
    await page.waitForFunction(() => [...document.querySelectorAll(".cm-lp-image")].every((i) => i.complete));
    await page.waitForFunction(() => document.querySelectorAll(".jq-image-error:not([hidden])").length === 1);
    errors.length = 0; // the cell's failed load, reported by the browser
    const shown = await page.evaluate(() =>
      [...document.querySelectorAll(".cm-lp-image-wrap")].map((w) => [
        w.querySelector(".cm-lp-image").alt,
        !!w.closest(".cm-lp-table-wrap"),
        w.querySelector(".jq-image-error").hidden ? "drawn" : "error",
      ]),
    );
    assert.deepEqual(shown, [
      ["main", false, "drawn"],
      ["cell", true, "error"],
      ["data", true, "drawn"],
      ["absolute", true, "drawn"],
    ]);
  });

  test("images: the insert dialog refuses a file over 20 MB and an address without a scheme, and inserts https", async () => {
    const dir = mkdtempSync(join(tmpdir(), "jq-image-test-"));
    try {
      const big = join(dir, "big.png");
      writeFileSync(big, Buffer.alloc(20 * 1024 * 1024 + 1));
      await mount("# T\n");
      await page.evaluate(() => {
        window.inserted = [];
        window.editorPage.InsertImageDialog(async (s) => void window.inserted.push(s));
      });
      const input = await page.$(".jq-media-dialog input[type=file]");
      await input.uploadFile(big);
      const error = () =>
        page.evaluate(() => {
          const e = document.querySelector(".jq-media-error");
          return e.hidden ? "" : e.textContent;
        });
      await page.waitForFunction(() => !document.querySelector(".jq-media-error").hidden);
      assert.equal(await error(), "图片不能超过 20 MB");
      await page.type(".jq-media-dialog input[type=url]", "example.org/a.png");
      await page.click(".jq-media-dialog .is-primary");
      assert.equal(await error(), "请输入有效的 http 或 https 图片地址");
      await page.evaluate(() => (document.querySelector(".jq-media-dialog input[type=url]").value = ""));
      await page.type(".jq-media-dialog input[type=url]", " HTTPS://example.org/a.png ");
      await page.keyboard.press("Enter");
      await page.waitForFunction(() => !document.querySelector(".jq-media-dialog"));
      // The scheme goes on in small letters: the store downloads only what it reads as a web address.
      assert.deepEqual(await page.evaluate(() => window.inserted), ["https://example.org/a.png"]);
    } finally {
      rmSync(dir, { recursive: true, force: true });
    }
  });

  test("images: the editor's image dialog stores a picked file or an address and links it on its own line", async () => {
    await page.evaluate(() => {
      window.stored = [];
      window.editorPage.mount({
        value: "# T\nab",
        notePath: "N/x",
        host: {
          storeImage: async (note, source) => (window.stored.push([note, source]), `assets/img${window.stored.length}.png`),
          pickImage: async () => "/home/u/pick.png",
        },
      });
      const view = window.editorPage.view();
      view.dispatch({ selection: { anchor: 5 } });
      window.editorPage.handle().openImageDialog();
    });
    await page.click(".jq-media-local");
    await page.waitForFunction(() => !document.querySelector(".jq-media-dialog"));
    assert.equal(await text(), "# T\na\n![图片](assets/img1.png)\nb");
    await page.evaluate(() => {
      const view = window.editorPage.view();
      view.dispatch({ selection: { anchor: view.state.doc.length } });
      window.editorPage.handle().openImageDialog();
    });
    // A scheme in capitals is a web address too, handed on as one.
    await page.type(".jq-media-dialog input[type=url]", "HTTPS://example.org/a.png");
    await page.keyboard.press("Enter");
    await page.waitForFunction(() => !document.querySelector(".jq-media-dialog"));
    assert.deepEqual(await page.evaluate(() => window.stored), [
      ["N/x", "/home/u/pick.png"],
      ["N/x", "https://example.org/a.png"],
    ]);
    assert.equal(await text(), "# T\na\n![图片](assets/img1.png)\nb\n![图片](assets/img2.png)");
    errors.length = 0; // without a library root the two links cannot load, as the browser reports
  });

  test("images: a failed insert shows its error in the dialog, which stays open with its buttons enabled", async () => {
    await mount("# T\n");
    await page.evaluate(() => window.editorPage.InsertImageDialog(() => Promise.reject(new Error("图片下载失败: 404"))));
    await page.type(".jq-media-dialog input[type=url]", "https://example.org/a.png");
    await page.click(".jq-media-dialog .is-primary");
    await page.waitForFunction(() => !document.querySelector(".jq-media-error").hidden);
    const state = await page.evaluate(() => ({
      error: document.querySelector(".jq-media-error").textContent,
      insert: document.querySelector(".jq-media-dialog .is-primary").disabled,
      local: document.querySelector(".jq-media-local").disabled,
    }));
    assert.deepEqual(state, { error: "图片下载失败: 404", insert: false, local: false });
    await page.keyboard.press("Escape");
    await page.waitForFunction(() => !document.querySelector(".jq-media-dialog"));
  });

  test("images: a dropped image is linked at the drop point; reading mode and other files insert nothing", async () => {
    const drop = (type, readOnly) =>
      page.evaluate(
        async (type, readOnly) => {
          const view = window.editorPage.view();
          const r = view.coordsAtPos(8);
          const data = new DataTransfer();
          const bytes = Uint8Array.from(atob(window.editorPage.pngDataUrl(4, 4).split(",")[1]), (c) => c.charCodeAt(0));
          const file = type === "image/png" ? new File([bytes], "shot.png", { type }) : new File(["hello"], "notes.txt", { type });
          data.items.add(file);
          const event = new DragEvent("drop", { dataTransfer: data, clientX: r.left, clientY: (r.top + r.bottom) / 2, bubbles: true, cancelable: true });
          view.contentDOM.dispatchEvent(event);
          await new Promise((ok) => setTimeout(ok, 100));
          return { prevented: event.defaultPrevented, readOnly };
        },
        type,
        readOnly,
      );
    await mount("# T\nabcdefgh");
    await drop("image/png");
    const after = await text();
    assert.match(after, /^# T\nabcd\n!\[shot\.png\]\(data:image\/png;base64,[^)]+\)\nefgh$/);
    // The editor's own handling puts a text file's content there.
    await mount("# T\nabcdefgh");
    await drop("text/plain");
    assert.equal(await text(), "# T\nabcdhelloefgh");
    await mount("# T\nabcdefgh", { readOnly: true });
    assert.equal((await drop("image/png")).prevented, true);
    assert.equal(await text(), "# T\nabcdefgh");
  });
}
