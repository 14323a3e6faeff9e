// The note's status bar: where it lives, the clock, the last save and the save state.
import { useEffect, useMemo, useState } from "react";
import { translate } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";

export type SaveStatus = "saved" | "dirty" | "saving" | "error";

const STATUS_LABELS: Record<SaveStatus, string> = {
  saving: "保存中",
  dirty: "有未保存更改",
  error: "保存失败",
  saved: "本地已保存",
};

const clockFormat = (language: string) =>
  new Intl.DateTimeFormat(language, { hour: "2-digit", minute: "2-digit", second: "2-digit", hourCycle: "h23" });

/** Hours, minutes and seconds on a 24-hour clock, in the interface language. */
export function formatClock(time: number, language: string): string {
  return clockFormat(language).format(time);
}

/** The current time, refreshed every second: only this part draws again. */
function Clock({ language }: { language: string }) {
  const format = useMemo(() => clockFormat(language), [language]);
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const timer = window.setInterval(() => setNow(Date.now()), 1000);
    return () => window.clearInterval(timer);
  }, []);
  return <span className="jq-note-statusbar__meta">{translate("当前：{0}", format.format(now))}</span>;
}

export function StatusBar({ path, status, lastSaved }: { path: string; status: SaveStatus; lastSaved: number }) {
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
}
