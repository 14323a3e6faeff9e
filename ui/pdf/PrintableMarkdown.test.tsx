// @vitest-environment jsdom
import { act } from "react";
import { createRoot } from "react-dom/client";
import { renderToStaticMarkup } from "react-dom/server";
import { describe, expect, test } from "vitest";
import { PrintableMarkdown } from "./PrintableMarkdown";
import { PrintEnvContext } from "./env";
import { renderInline, safeLinkTarget } from "./inline";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const env = { localFileUrl: (p: string) => "quorin-file://localhost" + p, iconSvg: (id: string) => `<svg data-icon="${id}"></svg>` };

/** The printed document of `source` in the line-spacing mode, as a DOM to query. */
function print(source: string, preserveLineSpacing = true): HTMLElement {
  const el = document.createElement("div");
  el.innerHTML = renderToStaticMarkup(
    <PrintEnvContext.Provider value={env}>
      <PrintableMarkdown source={source} notePath="Work/Plan" libraryRootPath="/lib" preserveLineSpacing={preserveLineSpacing} />
    </PrintEnvContext.Provider>,
  );
  return el;
}

/** The top-level blocks as "tag.class" names. */
const shape = (el: HTMLElement) => [...el.querySelector(".jq-md")!.children].map((c) => `${c.tagName.toLowerCase()}.${c.className.split(" ").join(".")}`);

const inline = (text: string) => {
  const el = document.createElement("div");
  el.innerHTML = renderToStaticMarkup(<PrintEnvContext.Provider value={env}>{renderInline(text, "Work/Plan", "/lib")}</PrintEnvContext.Provider>);
  return el;
};

describe("block rules", () => {
  test.each([
    ["# Title", ["h2.jq-md-heading.h1"]],
    [
      "## A\n### B\n#### C\n##### D\n###### E",
      ["h3.jq-md-heading.h2", "h4.jq-md-heading.h3", "h5.jq-md-heading.h4", "h5.jq-md-heading.h5", "h5.jq-md-heading.h6"],
    ],
    ["# ", ["h2.jq-md-heading.h1"]],
    ["#no space", ["div.jq-md-p"]],
    ["a\n\n\n\nb\n", ["div.jq-md-p", "div.jq-md-blank-line", "div.jq-md-blank-line", "div.jq-md-blank-line", "div.jq-md-p"]],
    ["---\n***\n___  ", ["hr.jq-md-hr", "hr.jq-md-hr", "hr.jq-md-hr"]],
    ["- a\n- b\n1. c", ["ul.jq-md-list.is-bullet", "ol.jq-md-list.is-ordered"]],
    ["- a\n  - indented\n- b", ["ul.jq-md-list.is-bullet"]],
    ["$$x+1\ny", ["div.jq-md-p", "div.jq-md-p"]],
    ["$$x+1$$\n$$\na\n$$\ntext", ["div.jq-md-math-block-wrap", "div.jq-md-math-block-wrap", "div.jq-md-p"]],
    ["> q\n> [!note] not a head", ["blockquote.jq-md-quote"]],
    ["line one\nline two\n# head", ["div.jq-md-p", "div.jq-md-p", "h2.jq-md-heading.h1"]],
    ['<div align="center">\n**mid**\n</div>\nafter', ["div.jq-md-align.is-center", "div.jq-md-p"]],
    ["a | b\n--- | x\n| 1 | 2 |", ["div.jq-md-p", "div.jq-md-p", "div.jq-md-p"]],
    ["| a | b |\n|---|---|\n| 1 | 2 |\n<!-- jq-table %7B%7D -->\nafter", ["div.jq-md-table-wrap", "div.jq-md-p"]],
  ])("%j", (source, expected) => {
    expect(shape(print(source))).toEqual(expected);
  });

  test("spacers only in the line-spacing mode and never for the last line", () => {
    expect(shape(print("a\n\n\nb"))).toContain("div.jq-md-blank-line");
    expect(shape(print("a\n\n\nb", false))).toEqual(["div.jq-md-p", "div.jq-md-p"]);
    expect(print("a\n").querySelectorAll(".jq-md-blank-line")).toHaveLength(0);
  });

  test("an empty note prints 暂无内容", () => {
    for (const source of ["", "\n", "<!-- jq-table %7B%7D -->"]) expect(print(source, false).innerHTML).toBe('<p class="jq-muted">暂无内容</p>');
  });

  test("headings carry the offset of their line, also inside an alignment block", () => {
    const source = 'x\r\n# One\n<div align="right">\n## Two\n</div>';
    const offsets = [...print(source).querySelectorAll(".jq-md-heading")].map((h) => Number(h.getAttribute("data-outline-offset")));
    const text = source.replace(/\r\n/g, "\n");
    expect(offsets).toEqual([text.indexOf("# One"), text.indexOf("## Two")]);
    expect(print(source).querySelector(".jq-md-align.is-right .jq-md .h2")).not.toBeNull();
    expect(print('<div align="left">\n\n</div>').querySelector(".jq-md-align")!.innerHTML).toBe("<br>");
  });

  test("a fence takes the lines up to a closing run at least as long; without one it runs to the end", () => {
    const el = print("````ts\nconst a = 1;\n```\n````\nafter\n~~~\nrest\n# not a heading");
    const blocks = el.querySelectorAll(".jq-md-codeblock");
    expect(blocks[0].getAttribute("data-lang")).toBe("ts");
    expect(blocks[0].textContent).toBe("const a = 1;\n```");
    expect(blocks[1].hasAttribute("data-lang")).toBe(false);
    expect(blocks[1].textContent).toBe("rest\n# not a heading");
    expect(shape(el)).toEqual(["pre.jq-md-codeblock", "div.jq-md-p", "pre.jq-md-codeblock"]);
  });

  // Fence and rule lines as the editor reads them: a fence whose info string is more than a
  // word once printed as text, and its closing fence then opened a block to the note's end.
  /** The blocks as "code lang: text", "rule" or "tag: text", spacers left out. */
  const read = (source: string) =>
    [...print(source).querySelector(".jq-md")!.children]
      .filter((c) => !c.classList.contains("jq-md-blank-line"))
      .map((c) =>
        c.tagName === "PRE"
          ? `code${c.hasAttribute("data-lang") ? " " + c.getAttribute("data-lang") : ""}: ${c.textContent}`
          : c.tagName === "HR"
            ? "rule"
            : `${c.tagName.toLowerCase()}: ${c.textContent}`,
      );
  test.each([
    ["more after the language word", "```js app.js\nlet a;\n```\nafter", ["code js: let a;", "div: after"]],
    ["an info string that is no word", "```{pip-cli}\npip install x\n```\nafter", ["code: pip install x", "div: after"]],
    ["a word after spaces, then attributes", '```  py title="a.py"\nx = 1\n```', ["code py: x = 1"]],
    ["a word with more stuck to it", "```js{1,3}\nlet a;\n```", ["code: let a;"]],
    ["a backtick in a backtick fence's info string", "```a`b\nx\n```\nrest", ["div: ```a`b", "div: x", "code: rest"]],
    ["backticks in a tilde fence's info string", "~~~ sh `x`\nls\n~~~\nafter", ["code sh: ls", "div: after"]],
    ["a closing line with text is code", "```\nx\n``` y\n```\nafter", ["code: x\n``` y", "div: after"]],
    ["a closing line indented four columns is code", "```\nx\n    ```\n   ```  \nafter", ["code: x\n    ```", "div: after"]],
    ["a fence in a quote is code in the quote", "> ```js\n> x\nafter", ["blockquote: x", "div: after"]],
    ["spaced rules", "* * *\n- - -\n_ _ _\n -\t- -  \n**  *", ["rule", "rule", "rule", "rule", "rule"]],
    ["a rule ends a list; a list item is no rule", "- a\n- - -\n* * x\n- b", ["ul: a", "rule", "ul: x", "ul: b"]],
    ["mixed marks are no rule", "-*-\n-_-", ["div: -*-", "div: -_-"]],
  ])("%s", (_name, source, expected) => {
    expect(read(source)).toEqual(expected);
  });
});

describe("what the editor's grammar reads in quotes and lists", () => {
  test("a fenced block in a quote prints as code, without its fences or quote marks; a heading in a quote as a heading", () => {
    const el = print('> ```rust\n> let greeting_file = File::open("a").unwrap_or_else(|e| e);\n> ```\n> #### Recoverable\n> text_with_underscores');
    const quote = el.querySelector("blockquote.jq-md-quote")!;
    const code = quote.querySelector("pre.jq-md-codeblock")!;
    expect(code.getAttribute("data-lang")).toBe("rust");
    expect(code.textContent).toBe('let greeting_file = File::open("a").unwrap_or_else(|e| e);');
    expect(quote.querySelector("h5.jq-md-heading.h4")!.textContent).toBe("Recoverable");
    expect(quote.textContent).not.toContain("#");
    expect(quote.textContent).not.toContain("```");
    expect(quote.textContent!.endsWith("text_with_underscores")).toBe(true);
  });

  test("a reference link takes its note's definition, which does not print; an undefined one stays as typed", () => {
    const el = print("[x][r] and [y][nope]\n\n[r]: https://r.org", false);
    expect([...el.querySelectorAll("a")].map((a) => a.getAttribute("href"))).toEqual(["https://r.org"]);
    expect(el.textContent).toBe("x and [y][nope]");
    const cell = print("| a |\n|---|\n| [JSON modules][] |\n\n[json modules]: https://j.org", false).querySelector("td a");
    expect(cell?.getAttribute("href")).toBe("https://j.org");
  });

  test("a list item holds its nested list and code; a lazy line joins its paragraph", () => {
    const el = print("1. one\n   ```sh\n   make all\n   ```\n2. two\n   - inner\nlazy");
    const items = el.querySelectorAll("ol > li");
    expect(items).toHaveLength(2);
    expect(items[0].querySelector("pre")!.textContent).toBe("make all");
    expect(items[1].querySelector("ul li")!.textContent).toBe("inner\nlazy");
  });
});

describe("lists", () => {
  const markers = (el: HTMLElement) => [...el.querySelectorAll("li")].map((li) => li.getAttribute("data-pdf-marker"));

  test("numbered markers print as written in a column as wide as the longest", () => {
    const same = print("1. a\n1. b\n1. c");
    expect(markers(same)).toEqual(["1.", "1.", "1."]);
    expect(same.querySelector("ol")!.getAttribute("style")).toBe("--jq-pdf-marker-width:2ch");
    const wide = print("9) a\n10) b");
    expect(markers(wide)).toEqual(["9)", "10)"]);
    expect(wide.querySelector("ol")!.getAttribute("style")).toBe("--jq-pdf-marker-width:3ch");
    expect(print("1. a", false).querySelector("ol")!.hasAttribute("style")).toBe(false);
  });

  test("the line-spacing mode drops exactly one space after the marker", () => {
    expect(print("-   three").querySelector(".jq-md-list-content")!.textContent).toBe("  three");
    expect(print("-   three", false).querySelector(".jq-md-list-content")!.textContent).toBe("three");
  });

  test("tasks lose their box text and carry the box span", () => {
    const el = print("- [ ] open\n- [x] done\n- [X] Done\n- [ ]tight");
    const items = [...el.querySelectorAll("li")];
    expect(items.map((li) => li.className)).toEqual(["jq-md-task", "jq-md-task is-checked", "jq-md-task is-checked", ""]);
    expect(items.map((li) => li.querySelector(".jq-md-list-content")!.textContent)).toEqual(["open", "done", "Done", "[ ]tight"]);
    expect(items[0].querySelector(".jq-md-taskbox")!.getAttribute("aria-hidden")).toBe("true");
  });
});

describe("callouts", () => {
  test.each([
    ["> [!note:#e0f2ff:star] 提示\n> body", "#e0f2ff", "star", ["body"]],
    ["> [!NOTE:unknown-icon]", "#fff6d6", "lightbulb", []],
    ["> [!tip:#ABC:idea] Heads up\n>more", "#ABC", "lightbulb", ["Heads up", "more"]],
    ["> [!warning:bookmark:#123456]", "#123456", "bookmark", []],
  ])("%j", (source, colour, icon, body) => {
    const aside = print(source).querySelector("aside.jq-md-callout.is-note") as HTMLElement;
    expect(aside.style.getPropertyValue("--jq-callout-bg")).toBe(colour);
    expect(aside.querySelector(".jq-md-callout__icon svg")!.getAttribute("data-icon")).toBe(icon);
    expect([...aside.querySelector(".jq-md-callout__body")!.children].map((c) => c.textContent)).toEqual(body);
  });
});

describe("tables", () => {
  const meta = (m: object) => "<!-- jq-table " + encodeURIComponent(JSON.stringify(m)) + " -->";

  test("metadata gives spans, hidden cells, sizes, alignment and cell styles", () => {
    const source = [
      "| a | b | c |",
      "|---|:---:|---:|",
      "| 1 | 2 | 3 |",
      "| x<br>y | 5 | 6 |",
      meta({
        width: 500,
        cols: [120, null, 80],
        rows: [null, 40],
        cells: { "1:0": { colSpan: 2, bold: true, color: "#c00" }, "1:1": { hidden: true }, "2:2": { align: "left", bg: "#eef", strike: true, italic: true } },
      }),
    ].join("\n");
    const table = print(source).querySelector("table.jq-md-table") as HTMLTableElement;
    expect(table.getAttribute("style")).toContain("width:min(100%, 500px)");
    expect(table.style.tableLayout).toBe("fixed");
    expect([...table.querySelectorAll("thead th")].map((th) => (th as HTMLElement).style.textAlign)).toEqual(["left", "center", "right"]);
    const [r1, r2] = [...table.querySelectorAll("tbody tr")];
    expect(r1.children).toHaveLength(2);
    const merged = r1.children[0] as HTMLTableCellElement;
    expect([merged.colSpan, merged.style.fontWeight, merged.style.color, merged.style.width, merged.style.height]).toEqual([
      2,
      "700",
      "rgb(204, 0, 0)",
      "120px",
      "40px",
    ]);
    const styled = r2.children[2] as HTMLElement;
    expect([styled.style.textAlign, styled.style.backgroundColor, styled.style.textDecoration, styled.style.fontStyle]).toEqual([
      "left",
      "rgb(238, 238, 255)",
      "line-through",
      "italic",
    ]);
    expect(r2.children[0].textContent).toBe("x\ny");
  });

  test("a header cell merged down puts the body row it covers in the head, so the span holds", () => {
    const source = ["| a | b |", "|---|---|", "| 1 | 2 |", "| 3 | 4 |", meta({ cells: { "0:0": { rowSpan: 2 }, "1:0": { hidden: true } } })].join("\n");
    const table = print(source).querySelector("table.jq-md-table") as HTMLTableElement;
    const rowsOf = (group: string) => [...table.querySelectorAll(`${group} tr`)].map((tr) => [...tr.children].map((c) => c.textContent));
    expect(rowsOf("thead")).toEqual([["a", "b"], ["2"]]);
    expect(rowsOf("tbody")).toEqual([["3", "4"]]);
    expect((table.querySelector("thead th") as HTMLTableCellElement).rowSpan).toBe(2);
  });

  test("a metadata comment that does not decode is ignored and skipped", () => {
    const el = print("| a |\n|---|\n| 1 |\n<!-- jq-table %E0%A4%A -->");
    expect(el.querySelector("table")!.style.width).toBe("100%");
    expect(shape(el)).toEqual(["div.jq-md-table-wrap"]);
  });
});

describe("inline rules", () => {
  test.each([
    ["**bold** and *em*", "<strong>bold</strong> and <em>em</em>"],
    ["***both***", "<em><strong>both</strong></em>"],
    ["*a **b** c*", "<em>a <strong>b</strong> c</em>"],
    ["__u__ _e_", "<strong>u</strong> <em>e</em>"],
    ["~~gone~~ ~~ ~~", "<del>gone</del> ~~ ~~"],
    ["==hi== `co*de*`", '<mark class="jq-md-mark">hi</mark> <code>co*de*</code>'],
    ["<u>under</u>", "<u>under</u>"],
    ['<span style="color: #c00; font-size: 40px">red</span>', '<span class="jq-md-color" style="color:#c00">red</span>'],
    ['<span style="color:red;background:url(x)">r</span>', '<span class="jq-md-color" style="color:red">r</span>'],
    ['<mark style="background-color: #ff0">m</mark>', '<mark class="jq-md-mark" style="background-color:#ff0">m</mark>'],
    ["\\$5 and \\$6", "$5 and $6"],
    [
      "**x** then https://a.example/p?q=1.",
      '<strong>x</strong> then <a class="jq-md-link" href="https://a.example/p?q=1" target="_blank" rel="noreferrer">https://a.example/p?q=1</a>.',
    ],
    [
      "see https://a.example **bold**",
      'see <a class="jq-md-link" href="https://a.example" target="_blank" rel="noreferrer">https://a.example</a> <strong>bold</strong>',
    ],
    // Read by the grammar: underscores inside words, escapes, prices and addresses as link text.
    ["snake_case_name lezer_markdown_README hello_world.rs", "snake_case_name lezer_markdown_README hello_world.rs"],
    ["\\_\\_proto\\_\\_ and \\*not\\*", "__proto__ and *not*"],
    ["it costs $5 and $10 today", "it costs $5 and $10 today"],
    ["[www.example.com](https://example.com)", '<a class="jq-md-link" href="https://example.com" target="_blank" rel="noreferrer">www.example.com</a>'],
    ["[optional] and array[0]", "[optional] and array[0]"],
    ["mail <mailto:me@x.org>", 'mail <a class="jq-md-link" href="mailto:me@x.org" target="_blank" rel="noreferrer">mailto:me@x.org</a>'],
    ["end <https://x.org/a>", 'end <a class="jq-md-link" href="https://x.org/a" target="_blank" rel="noreferrer">https://x.org/a</a>'],
    ["[*t*](https://x.org)", '<a class="jq-md-link" href="https://x.org" target="_blank" rel="noreferrer"><em>t</em></a>'],
  ])("%j", (source, html) => {
    expect(inline(source).innerHTML).toBe(html);
  });

  test("math: inline, display, and a dollar that is escaped", () => {
    const el = inline("$a^2$ and $$\\sum x$$ cost \\$5");
    expect(el.querySelector(".jq-md-math-inline .katex")).not.toBeNull();
    expect(el.querySelector(".jq-md-math-block .katex-display")).not.toBeNull();
    expect(el.textContent!.endsWith("cost $5")).toBe(true);
    expect(inline("\\$5 and \\$6").querySelector(".katex")).toBeNull();
    // A TeX error is KaTeX's error rendering, not an exception.
    expect(inline("$\\frac{$").querySelector(".katex-error, .katex")).not.toBeNull();
  });

  test.each([
    ["https://x.org", "https://x.org"],
    ["<HTTP://x.org/a b>", "HTTP://x.org/a b"],
    ["mailto:a@b.c", "mailto:a@b.c"],
    ["TEL:123", "TEL:123"],
    ["#part", "#part"],
    ["  javascript:alert(1)", "#"],
    ["data:text/html,x", "#"],
    ["file:///etc/passwd", "#"],
    ["notes/other.md", "#"],
    ["https://x.org/a\\(1\\)", "https://x.org/a(1)"],
  ])("link target of %j is %j", (dest, target) => {
    expect(safeLinkTarget(dest)).toBe(target);
  });

  test("images: width, label, local paths through the host, web addresses as written", () => {
    const el = inline("![Plan|320|crop=0.1,0.2,0.5,0.5](<assets/a b.png>) ![](https://x.org/i.png)");
    const [local, web] = [...el.querySelectorAll("img")];
    expect(local.getAttribute("src")).toBe("quorin-file://localhost/lib/Work/Plan/assets/a b.png");
    expect(local.getAttribute("alt")).toBe("Plan");
    expect(local.getAttribute("loading")).toBe("lazy");
    expect((local.parentElement as HTMLElement).style.width).toBe("320px");
    expect(local.parentElement!.className).toBe("jq-image-frame jq-md-image-frame");
    expect(web.getAttribute("src")).toBe("https://x.org/i.png");
    expect(web.getAttribute("alt")).toBe("图片");
    expect(web.parentElement!.hasAttribute("data-auto-width")).toBe(true);
  });
});

test("code is highlighted once its language has loaded, and stays plain for an unknown one", async () => {
  const host = document.createElement("div");
  const root = createRoot(host);
  await act(async () => root.render(<PrintableMarkdown source={"```py\ndef f(): return 1\n```\n```nosuchlang\nx = 1\n```"} preserveLineSpacing />));
  await expect.poll(() => host.querySelector(".jq-md-codeblock .tok-keyword")?.textContent, { timeout: 5000 }).toBe("def");
  const [py, unknown] = [...host.querySelectorAll(".jq-md-codeblock")];
  expect(py.textContent).toBe("def f(): return 1");
  expect(unknown.querySelector("span")).toBeNull();
  act(() => root.unmount());
});

// Random notes built from the constructs' own pieces: the renderer always finishes with a document.
test("randomized notes always render", () => {
  const pieces = [
    "#",
    "# ",
    "## h",
    "- ",
    "1. ",
    "10) ",
    "[ ] ",
    "[x] ",
    "> ",
    "> [!note:#fff:star] ",
    "```",
    "```py",
    "~~~",
    "$$",
    "$",
    "\\$",
    "|",
    "| a | b |",
    "|---|---|",
    "---",
    "***",
    "<!-- jq-table %7B%7D -->",
    '<div align="center">',
    "</div>",
    "**",
    "*",
    "__",
    "_",
    "~~",
    "==",
    "`",
    "<span style='color:red'>",
    "</span>",
    "<mark>",
    "</mark>",
    "<u>",
    "</u>",
    "![a|99](x.png)",
    "[l](",
    ")",
    "<",
    ">",
    "https://x.org",
    "text",
    " ",
    "\t",
    "中文",
    "\n",
    "\n",
    "\n",
  ];
  let seed = 20261216;
  const random = () => (seed = (seed * 1103515245 + 12345) % 2 ** 31) / 2 ** 31;
  for (let n = 0; n < 300; n++) {
    let source = "";
    const length = 1 + Math.floor(random() * 60);
    for (let k = 0; k < length; k++) source += pieces[Math.floor(random() * pieces.length)];
    const el = print(source, random() < 0.7);
    expect(el.firstElementChild, source).not.toBeNull();
  }
}, 30_000);
