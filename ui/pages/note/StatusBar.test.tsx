// @vitest-environment jsdom
import { act, StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { afterEach, expect, test, vi } from "vitest";
import { applyLanguage } from "../../i18n/language";
import { StatusBar, formatClock } from "./StatusBar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let visibility: DocumentVisibilityState = "visible";
Object.defineProperty(document, "visibilityState", { configurable: true, get: () => visibility });

afterEach(() => {
  vi.useRealTimers();
  visibility = "visible";
  applyLanguage("zh-CN");
});

test("the clock shows each new second, survives the bar's renders, waits while hidden and follows the language", () => {
  vi.useFakeTimers();
  vi.setSystemTime(new Date(2026, 0, 2, 9, 59, 58, 700));
  const host = document.createElement("div");
  const root = createRoot(host);
  const draw = (status: "saved" | "dirty") =>
    act(() =>
      root.render(
        <StrictMode>
          <StatusBar path="日记/周一" status={status} lastSaved={0} />
        </StrictMode>,
      ),
    );
  const clock = () => host.querySelectorAll(".jq-note-statusbar__meta")[0].textContent;
  const now = (language: string) => formatClock(Date.now(), language);
  draw("saved");
  expect(clock()).toBe("当前：09:59:58");

  // The next text comes as the second turns, not a whole second after the mount.
  act(() => void vi.advanceTimersByTime(299));
  expect(clock()).toBe("当前：09:59:58");
  act(() => void vi.advanceTimersByTime(1));
  expect(clock()).toBe("当前：09:59:59");

  // A render of the bar for another reason keeps the clock's text and its one timer.
  draw("dirty");
  expect(clock()).toBe("当前：09:59:59");
  act(() => void vi.advanceTimersByTime(1000));
  expect(clock()).toBe("当前：10:00:00");
  expect(vi.getTimerCount()).toBe(1);

  visibility = "hidden";
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
  expect(vi.getTimerCount()).toBe(0);
  act(() => void vi.advanceTimersByTime(5000));
  expect(clock()).toBe("当前：10:00:00");
  visibility = "visible";
  act(() => void document.dispatchEvent(new Event("visibilitychange")));
  expect(clock()).toBe("当前：" + now("zh-CN"));
  expect(vi.getTimerCount()).toBe(1);

  act(() => applyLanguage("en"));
  expect(clock()).toBe("Now: " + now("en"));
  expect(vi.getTimerCount()).toBe(1);

  act(() => root.unmount());
  expect(vi.getTimerCount()).toBe(0);
});
