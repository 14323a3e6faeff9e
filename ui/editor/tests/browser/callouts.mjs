// Browser tests of callouts and alignment: the head line rules, the icon pop-over with the
// mouse and the keyboard, and aligned lines.
import assert from "node:assert/strict";

export default function calloutTests({ test, page, mount, press }) {
  const text = () => page.evaluate(() => window.editorPage.text());
  const click = async (selector) => {
    const b = await page.evaluate((s) => {
      const r = document.querySelector(s).getBoundingClientRect();
      return { x: r.left + r.width / 2, y: r.top + r.height / 2 };
    }, selector);
    await page.mouse.click(b.x, b.y);
  };
  /** Each drawn line: its callout or quote classes, its background colour variable, the head icon and the visible text. */
  const drawnLines = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".cm-content > .cm-line")].slice(1).map((l) => {
        const cls = [...l.classList].filter((c) => /^cm-lp-(callout|quote)/.test(c)).join(" ");
        const head = l.querySelector(".cm-lp-callout-head-widget");
        const drawn = (svg) => {
          const t = document.createElement("span");
          t.innerHTML = svg;
          return t.innerHTML;
        };
        const icon = head
          ? ["lightbulb", "star", "heart", "folder", "flame", "pin"].find((id) => head.innerHTML === drawn(window.editorPage.iconSvg(id)))
          : null;
        return [cls, l.style.getPropertyValue("--jq-callout-bg").trim(), icon ?? null, l.textContent];
      }),
    );

  test("callouts: head rules, colours, icons and the hidden default title", async () => {
    const rows = [
      ["> [!note:#fff6d6:lightbulb] 在这里输入内容", "#fff6d6", "lightbulb", "在这里输入内容"],
      ["> [!NOTE] x", "#fff6d6", "lightbulb", "x"],
      ["> [!note:star:#abc] x", "#abc", "star", "x"],
      ["> [!note:#112233:#445566:heart] x", "#112233", "heart", "x"],
      ["> [!note:folder.fill] x", "#fff6d6", "folder", "x"],
      ["> [!note:warn] x", "#fff6d6", "flame", "x"],
      ["> [!note:unicorn] x", "#fff6d6", "lightbulb", "x"],
      ["> [!note:pin] 提示", "#fff6d6", "pin", ""],
      ["> [!note:pin] 提示一下", "#fff6d6", "pin", "提示一下"],
    ];
    const failures = [];
    for (const [line, colour, icon, shown] of rows) {
      await mount("|# T\n" + line);
      const got = (await drawnLines())[0];
      const want = ["cm-lp-callout cm-lp-callout-head cm-lp-callout-first cm-lp-callout-last", colour, icon, shown];
      if (JSON.stringify(got) !== JSON.stringify(want)) failures.push(`${line}: ${JSON.stringify(got)}`);
    }
    await mount("|# T\n> [!tip:#abc:star] x");
    const tip = (await drawnLines())[0];
    if (tip[0] !== "cm-lp-quote" || tip[2] !== null) failures.push("tip: " + JSON.stringify(tip));
    assert.deepEqual(failures, []);
  });

  test("callouts: body lines, the last line, a plain quote after a blank line and a second head", async () => {
    await mount("|# T\n> [!note:#abc] a\n> b\n\n> c\n> [!note:star] d\n> e");
    assert.deepEqual(
      (await drawnLines()).map((l) => [l[0], l[1]]),
      [
        ["cm-lp-callout cm-lp-callout-head cm-lp-callout-first", "#abc"],
        ["cm-lp-callout cm-lp-callout-body cm-lp-callout-last", "#abc"],
        ["", ""],
        ["cm-lp-quote", ""],
        ["cm-lp-callout cm-lp-callout-head cm-lp-callout-first", "#fff6d6"],
        ["cm-lp-callout cm-lp-callout-body cm-lp-callout-last", "#fff6d6"],
      ],
    );
    await mount("|# T\n> [!note] a\n> [!note:star] b");
    assert.deepEqual(
      (await drawnLines()).map((l) => l[0]),
      ["cm-lp-callout cm-lp-callout-head cm-lp-callout-first cm-lp-callout-last", "cm-lp-callout cm-lp-callout-head cm-lp-callout-first cm-lp-callout-last"],
    );
  });

  test("callouts: the text reads on the fill under the dark theme's light text, the fill stays the marker's", async () => {
    await page.evaluate(() => {
      const root = document.documentElement.style;
      root.setProperty("--jq-text", "#f5f5f7");
      root.setProperty("--jq-text-rgb", "245, 245, 247");
    });
    try {
      await mount("|# T\n> [!note:#fff6d6:lightbulb] 默认\n> 正文\n\n> [!note:#1f2937:star] 深色\n\n> [!note:#fff6d640:pin] 透明\n\n段落");
      const drawn = await page.evaluate(() =>
        [...document.querySelectorAll(".cm-content > .cm-line")]
          .filter((l) => l.textContent)
          .slice(1)
          .map((l) => {
            const head = l.querySelector(".cm-lp-callout-head-widget");
            return [l.textContent.trim(), getComputedStyle(l).color, getComputedStyle(l).backgroundColor, head && getComputedStyle(head).color];
          }),
      );
      assert.deepEqual(drawn, [
        ["默认", "rgb(29, 29, 31)", "rgb(255, 246, 214)", "rgba(29, 29, 31, 0.72)"],
        ["正文", "rgb(29, 29, 31)", "rgb(255, 246, 214)", null],
        ["深色", "rgb(245, 245, 247)", "rgb(31, 41, 55)", "rgba(245, 245, 247, 0.72)"],
        ["透明", "rgb(245, 245, 247)", "rgba(255, 246, 214, 0.25)", "rgba(245, 245, 247, 0.72)"],
        ["段落", "rgb(245, 245, 247)", "rgba(0, 0, 0, 0)", null],
      ]);
    } finally {
      await page.evaluate(() => {
        const root = document.documentElement.style;
        root.removeProperty("--jq-text");
        root.removeProperty("--jq-text-rgb");
      });
    }
  });

  const popover = () =>
    page.evaluate(() => {
      const p = document.querySelectorAll(".cm-lp-callout-icon-popover");
      if (!p.length) return null;
      return { count: p.length, options: p[0].querySelectorAll("button").length, selected: p[0].querySelector(".is-selected")?.getAttribute("aria-label") };
    });

  test("callouts: picking the star rewrites only the icon part, in one undo step, without moving the cursor", async () => {
    await mount("# T\n> [!note:#abc:idea] 内容|");
    await click(".cm-lp-callout-head-widget");
    assert.deepEqual(await popover(), { count: 1, options: 25, selected: "灵感" });
    await click('.cm-lp-callout-icon-option[data-icon="star"]');
    assert.equal(await popover(), null);
    assert.equal(await text(), "# T\n> [!note:#abc:star] 内容");
    assert.equal(await page.evaluate(() => window.editorPage.selection().head), 26);
    await press("Control+z");
    assert.equal(await text(), "# T\n> [!note:#abc:idea] 内容");
    // An invalid colour becomes the default one.
    await mount("# T\n> [!note:#xyz:idea] 内容|");
    await click(".cm-lp-callout-head-widget");
    await click('.cm-lp-callout-icon-option[data-icon="star"]');
    assert.equal(await text(), "# T\n> [!note:#fff6d6:star] 内容");
  });

  test("callouts: where the marker is and what it holds are read when the icon is picked", async () => {
    await mount("# T\n> [!note:#abc:idea] 内容|");
    await click(".cm-lp-callout-head-widget");
    await page.evaluate(() => window.editorPage.view().dispatch({ changes: { from: 4, insert: "Intro\n" } }));
    assert.notEqual(await popover(), null);
    await click('.cm-lp-callout-icon-option[data-icon="pin"]');
    assert.equal(await text(), "# T\nIntro\n> [!note:#abc:pin] 内容");
  });

  test("callouts: Escape, a scroll, a press outside and a second click close the pop-over", async () => {
    await mount("# T\n> [!note] 内容|\n" + "line\n".repeat(80));
    const open = async () => {
      await click(".cm-lp-callout-head-widget");
      assert.notEqual(await popover(), null);
    };
    await open();
    await press("Escape");
    assert.equal(await popover(), null);
    await open();
    await page.mouse.wheel({ deltaY: 200 });
    await page.waitForFunction(() => !document.querySelector(".cm-lp-callout-icon-popover"));
    await page.evaluate(() => window.editorPage.view().scrollDOM.scrollTo(0, 0));
    await new Promise((r) => setTimeout(r, 50));
    await open();
    await page.mouse.click(600, 500);
    assert.equal(await popover(), null);
    await open();
    await click(".cm-lp-callout-head-widget");
    assert.equal(await popover(), null);
    assert.equal(await text(), "# T\n> [!note] 内容\n" + "line\n".repeat(80));
  });

  const alignOf = () =>
    page.evaluate(() =>
      [...document.querySelectorAll(".cm-content > .cm-line")]
        .slice(1)
        .filter((l) => l.getBoundingClientRect().height > 0)
        .map((l) => [l.textContent, getComputedStyle(l).textAlign]),
    );

  test("alignment: align center and align right on a paragraph, and a nested block aligns by the inner one", async () => {
    const apply = (command) => page.evaluate((c) => window.editorPage.handle().applyFormat(c), command);
    await mount("# T\none|\n\nother");
    await apply({ type: "align", align: "center" });
    assert.deepEqual(await alignOf(), [
      ["one", "center"],
      ["", "start"],
      ["other", "start"],
    ]);
    await mount("# T\none|");
    await apply({ type: "align", align: "right" });
    assert.deepEqual(await alignOf(), [["one", "right"]]);
    await mount('|# T\n<div align="right">\nouter\n<div align="center">\ninner\n</div>\nafter\n</div>\nleft');
    assert.deepEqual(await alignOf(), [
      ["outer", "right"],
      ["inner", "center"],
      ["after", "right"],
      ["left", "start"],
    ]);
  });
}
