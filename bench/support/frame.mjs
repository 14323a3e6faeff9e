// Shared pieces of the frame benchmarks: a generated library, the command driver, and the CPU
// time and memory of a process with all its children (the web engine runs in several processes).
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";
import { freePort, rawSession, root, testEnvironment, waitFor } from "../../tests/e2e/harness.mjs";

export const build = (name) => path.join(root, "build", name);

/** Starts `binary` (with `args`) on `home` with its debugging port, polls `read(session, started)`
 *  (the start in epoch ms) until it gives a value, stops the program and resolves with that value. */
export async function startAndRead(binary, home, what, read, { timeout = 60000, args = [] } = {}) {
  const port = await freePort();
  const started = Date.now();
  const proc = spawn(binary, args, { env: testEnvironment(home, port), stdio: "ignore" });
  const exited = new Promise((r) => proc.on("exit", r));
  try {
    const session = await waitFor("the page", () => rawSession(port).catch(() => null), { timeout, interval: 10 });
    try {
      return await waitFor(what, () => read(session, started), { timeout, interval: 10 });
    } finally {
      session.close();
    }
  } finally {
    proc.kill("SIGTERM");
    await exited;
  }
}

/** 10,000 notes in 500 notebooks: ten top-level notebooks, each holding 49 nested ones. */
export function generateLibrary(home, notebooks = 500, notesPer = 20) {
  const library = path.join(home, "data", "QuorinNoteEditor", "Notebooks");
  fs.mkdirSync(path.join(home, "data", "QuorinNoteEditor", "Trash"), { recursive: true });
  for (let b = 0; b < notebooks; b++) {
    const name = `笔记本 ${b}`;
    const folder = b < 10 ? path.join(library, name) : path.join(library, `笔记本 ${b % 10}`, name);
    for (let n = 0; n < notesPer; n++) {
      const title = `笔记 ${n}`;
      const note = path.join(folder, title);
      fs.mkdirSync(path.join(note, "assets"), { recursive: true });
      fs.mkdirSync(path.join(note, "versions"), { recursive: true });
      fs.writeFileSync(path.join(note, title + ".md"), `# ${title}\n\n正文。\n`);
      fs.writeFileSync(path.join(note, ".note.json"), '{\n  "icon": "document",\n  "colorHex": null\n}');
    }
  }
}

/** The command driver on a home folder: call(command) answers with its reply and the time it took. */
export function startDriver(home) {
  const proc = spawn(build("command-driver"), [], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: path.join(home, "data") },
    stdio: ["pipe", "pipe", "inherit"],
  });
  const lines = readline.createInterface({ input: proc.stdout });
  const waiting = [];
  lines.on("line", (line) => {
    const reply = JSON.parse(line);
    if ("event" in reply) return;
    waiting.shift()?.(reply);
  });
  return {
    async call(command, args = {}) {
      const started = process.hrtime.bigint();
      const reply = await new Promise((resolve) => {
        waiting.push(resolve);
        proc.stdin.write(JSON.stringify({ command, args }) + "\n");
      });
      if (!reply.ok) throw new Error(`${command}: ${reply.error}`);
      return { reply, ms: Number(process.hrtime.bigint() - started) / 1e6 };
    },
    async stop() {
      const gone = new Promise((r) => proc.on("exit", r));
      proc.stdin.end();
      await gone;
    },
  };
}

function children() {
  const byParent = new Map();
  for (const entry of fs.readdirSync("/proc")) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, "utf8");
      const ppid = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
      if (!byParent.has(ppid)) byParent.set(ppid, []);
      byParent.get(ppid).push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return byParent;
}

/** The process and every descendant. */
export function processTree(pid) {
  const byParent = children();
  const all = [];
  const walk = (p) => {
    all.push(p);
    for (const c of byParent.get(p) ?? []) walk(c);
  };
  walk(pid);
  return all;
}

const TICKS_PER_SECOND = 100;

/** User and system CPU seconds in a /proc stat line. */
export function statCpu(stat) {
  const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
  return (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
}

/** User and system CPU seconds of the whole tree so far. */
export function treeCpuSeconds(pid) {
  let ticks = 0;
  for (const p of processTree(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      ticks += Number(fields[11]) + Number(fields[12]);
    } catch {
      // gone meanwhile
    }
  }
  return ticks / TICKS_PER_SECOND;
}

/** Proportional set size of the whole tree in MiB: shared pages are split between the sharers. */
export function treePssMiB(pid) {
  let kb = 0;
  for (const p of processTree(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"));
      if (m) kb += Number(m[1]);
    } catch {
      // gone meanwhile
    }
  }
  return kb / 1024;
}

/** Each process of the tree with its engine role: browser, zygote, renderer, utility, … A renderer
 *  is forked from the zygote and keeps the zygote's command line, so it is told by its parent. */
export function processRoles(pid) {
  const roles = new Map();
  for (const p of processTree(pid)) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, "utf8");
      const parent = roles.get(Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]));
      const role = fs.readFileSync(`/proc/${p}/cmdline`, "utf8").split("\0").find((a) => a.startsWith("--type="))?.slice(7) ?? "browser";
      roles.set(p, parent === "zygote" || parent === "renderer" ? "renderer" : role);
    } catch {
      // gone meanwhile
    }
  }
  return roles;
}

/** PSS in MiB by engine role (browser, renderer, gpu-process, utility, zygote, …). */
export function pssByRoleMiB(pid) {
  const out = {};
  for (const [p, role] of processRoles(pid)) {
    try {
      const m = /^Pss:\s+(\d+) kB/m.exec(fs.readFileSync(`/proc/${p}/smaps_rollup`, "utf8"));
      if (m) out[role] = (out[role] ?? 0) + Number(m[1]) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return out;
}

/** CPU seconds so far of every thread of the tree, by "role/thread name" (threads of one name
 *  summed): two readings apart say which threads spent a span's time. */
export function threadCpuSeconds(pid) {
  const out = new Map();
  for (const [p, role] of processRoles(pid)) {
    let tasks = [];
    try {
      tasks = fs.readdirSync(`/proc/${p}/task`);
    } catch {
      continue; // gone meanwhile
    }
    for (const t of tasks) {
      try {
        const stat = fs.readFileSync(`/proc/${p}/task/${t}/stat`, "utf8");
        const name = `${role}/${stat.slice(stat.indexOf("(") + 1, stat.lastIndexOf(")"))}`;
        out.set(name, (out.get(name) ?? 0) + statCpu(stat));
      } catch {
        // gone meanwhile
      }
    }
  }
  return out;
}

/** The physical memory the processes map, each page counted once however many of them (or of
 *  other programs) share it, in MiB: what PSS would read with nothing else on the machine sharing
 *  the engine's libraries. Needs root to read the page frame numbers. */
export function distinctPagesMiB(pids) {
  const seen = new Set();
  const buffer = Buffer.alloc(8 * 4096);
  for (const p of pids) {
    let fd;
    try {
      const maps = fs.readFileSync(`/proc/${p}/smaps`, "utf8");
      fd = fs.openSync(`/proc/${p}/pagemap`, "r");
      let first = 0;
      let end = 0;
      for (const line of maps.split("\n")) {
        const range = /^([0-9a-f]+)-([0-9a-f]+) /.exec(line);
        if (range) {
          [first, end] = [parseInt(range[1], 16) / 4096, parseInt(range[2], 16) / 4096];
          continue;
        }
        if (!line.startsWith("Rss:") || /^Rss:\s+0 kB/.test(line)) continue;
        for (let page = first; page < end; ) {
          const n = Math.min(4096, end - page);
          const got = fs.readSync(fd, buffer, 0, n * 8, page * 8) / 8;
          for (let i = 0; i < got; i++) {
            const entry = buffer.readBigUInt64LE(i * 8);
            const frame = entry & ((1n << 55n) - 1n);
            if (entry >> 63n && frame) seen.add(frame); // present, and its frame number readable
          }
          page += n;
        }
      }
    } catch {
      // gone meanwhile
    } finally {
      if (fd !== undefined) fs.closeSync(fd);
    }
  }
  return (seen.size * 4) / 1024;
}

export const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
