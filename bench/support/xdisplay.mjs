// A real X display for the frame benchmarks, as a desktop without a GPU has it: Xvfb with no
// window manager, the programs on Qt's xcb platform, OpenGL from Mesa's software renderer. The
// keyboard and the screen go through build/bench-x-input (XTest keys, XDamage, pictures).
import { spawn } from "node:child_process";
import fs from "node:fs";
import readline from "node:readline";
import { build } from "./frame.mjs";

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts Xvfb on the first free display from :70; resolves with {display, stop()}. */
export async function startXvfb() {
  for (let n = 70; n < 170; n++) {
    if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const proc = spawn("Xvfb", [`:${n}`, "-screen", "0", "4900x800x24", "-nolisten", "tcp"], { stdio: "ignore" });
    const exited = new Promise((r) => proc.on("exit", r));
    for (let i = 0; i < 100 && !fs.existsSync(`/tmp/.X11-unix/X${n}`); i++) await sleep(50);
    if (proc.exitCode !== null || !fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    return {
      display: `:${n}`,
      async stop() {
        proc.kill("SIGTERM");
        await exited;
      },
    };
  }
  throw new Error("no free X display between :70 and :169");
}

/** The environment that puts a program on that display as a desktop would. */
export const onDisplay = (display) => ({ QT_QPA_PLATFORM: "xcb", DISPLAY: display });

/** The keyboard and screen of one program's window: window(pid) first, then focus(), unfocus(),
 *  move(x, y), tap(key), keys(n, gapMs, waitMs) (each key's ms to the window's next damage), count(seconds), shot(file). */
export function xInput(display) {
  const binary = build("bench-x-input");
  if (!fs.existsSync(binary)) throw new Error(`${binary} is not built (it needs libx11-dev, libxdamage-dev and libxtst-dev)`);
  const proc = spawn(binary, [], { env: { ...process.env, DISPLAY: display }, stdio: ["pipe", "pipe", "inherit"] });
  const lines = readline.createInterface({ input: proc.stdout });
  const waiting = [];
  lines.on("line", (line) => waiting.shift()?.(line));
  const ask = (command) =>
    new Promise((resolve, reject) => {
      waiting.push((line) => (line.startsWith("error") ? reject(new Error(`${command}: ${line}`)) : resolve(line)));
      proc.stdin.write(command + "\n");
    });
  return {
    window: (pid) => ask(`window ${pid}`),
    move: (x, y) => ask(`move ${x} ${y}`),
    focus: () => ask("focus"),
    unfocus: () => ask("unfocus"),
    tap: (key) => ask(`tap ${key}`),
    keys: async (n, gapMs, waitMs = 1000) => (await ask(`keys ${n} ${gapMs} ${waitMs}`)).split(" ").slice(1).map(Number),
    count: async (seconds) => Number((await ask(`count ${seconds}`)).split(" ")[1]),
    shot: (file) => ask(`shot ${file}`),
    stop: () => proc.stdin.end(),
  };
}
