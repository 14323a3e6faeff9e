// The note's status bar: where it lives, the clock, the last save and the save state.
import { memo, useLayoutEffect, useRef } from "react";
import { translate } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";

/** "gone": the note's file was deleted or trashed while the page shows it. */
export type SaveStatus = "saved" | "dirty" | "saving" | "error" | "gone";

const STATUS_LABELS: Record<SaveStatus, string> = {
  gone: "笔记已不存在",
  saving: "保存中",
  dirty: "有未保存更改",
  error: "保存失败",
  saved: "本地已保存",
};

// Making a format costs about a millisecond: one per language, made when first asked for.
const clockFormats = new Map<string, Intl.DateTimeFormat>();
function clockFormat(language: string): Intl.DateTimeFormat {
  let format = clockFormats.get(language);
  if (!format) {
    format = new Intl.DateTimeFormat(language, { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });
    clockFormats.set(language, format);
  }
  return format;
}

/** Hours, minutes and seconds on a 24-hour clock, in the interface language. */
export function formatClock(time: number, language: string): string {
  return clockFormat(language).format(time);
}

/** The current time, refreshed as each second begins. Each second costs a frame, so the text is
 *  set straight on its node, without a render, and a hidden window's clock waits until it shows. */
function Clock({ language }: { language: string }) {
  const node = useRef<HTMLSpanElement>(null);
  useLayoutEffect(() => {
    const el = node.current;
    if (!el) return;
    const format = clockFormat(language);
    const text = document.createTextNode("");
    el.replaceChildren(text);
    let timer: number | undefined;
    const tick = () => {
      window.clearTimeout(timer);
      timer = undefined;
      if (document.visibilityState === "hidden") return;
      const now = Date.now();
      const shown = translate("当前：{0}", format.format(now));
      if (text.data !== shown) text.data = shown;
      timer = window.setTimeout(tick, 1000 - (now % 1000));
    };
    tick();
    document.addEventListener("visibilitychange", tick);
    return () => {
      window.clearTimeout(timer);
      document.removeEventListener("visibilitychange", tick);
    };
  }, [language]);
  // The text sits in a box of its own size inside a plain block, not a flex item: the engine then
  // lays out only that box each second instead of the page from its root.
  return (
    <span className="jq-note-statusbar__meta jq-note-statusbar__clock">
      <span ref={node} className="jq-note-statusbar__clock-text" />
    </span>
  );
}

export const StatusBar = memo(function StatusBar({ path, status, lastSaved }: { path: string; status: SaveStatus; lastSaved: number }) {
  const language = useLanguage();
  return (
    <footer className="jq-note-statusbar" aria-label={translate("文档信息")}>
      <span className="jq-note-statusbar__path" title={path}>
        {translate("位置")} {path.split("/").join(" / ")}
      </span>
      <Clock language={language} />
      <span className="jq-note-statusbar__meta">{translate("最近保存：{0}", formatClock(lastSaved, language))}</span>
      <span className="jq-note-statusbar__sync" data-status={status}>
        <span className={"jq-note-statusbar__dot is-" + status} aria-hidden="true" />
        {translate(STATUS_LABELS[status])}
      </span>
    </footer>
  );
});
