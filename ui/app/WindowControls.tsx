// The page's own window buttons, for full screen (and for systems whose title bar is hidden).
import { useEffect, useState } from "react";
import { translate } from "../i18n/translate";
import { useServices } from "./context";

function useFullScreen(): boolean {
  const { api } = useServices();
  const [full, setFull] = useState(false);
  useEffect(() => {
    if (!api.insideShell()) return;
    let live = true;
    const ask = () =>
      api.windows.isFullscreen().then(
        (on) => live && setFull(on),
        () => live && setFull(false),
      );
    ask();
    let unlisten: (() => void) | null = null;
    api.windows.onResized(ask).then(
      (off) => (live ? (unlisten = off) : off()),
      () => {},
    );
    return () => {
      live = false;
      unlisten?.();
    };
  }, [api]);
  return full;
}

export function WindowControls({ className }: { className?: string }) {
  const { api } = useServices();
  const full = useFullScreen();
  const platform = api.detectPlatform();
  const windows = platform === "windows";
  const extra = className ? " " + className : "";
  if (!full) {
    // Only macOS draws its own buttons over the page; elsewhere the system's title bar has them.
    if (platform !== "macos") return null;
    return <div className={"jq-window-traffic is-native" + extra} />;
  }
  const ignore = () => {};
  return (
    <div className={"jq-window-traffic is-custom" + (windows ? " is-windows" : "") + extra} role="group" aria-label={translate("窗口控制")}>
      <button
        type="button"
        className="jq-window-traffic__btn is-close"
        title={translate("关闭")}
        aria-label={translate("关闭窗口")}
        onClick={() => api.windows.close().catch(ignore)}
      >
        <span aria-hidden>×</span>
      </button>
      <button
        type="button"
        className="jq-window-traffic__btn is-minimize"
        title={translate("最小化")}
        aria-label={translate("最小化窗口")}
        onClick={() => api.windows.minimize().catch(ignore)}
      >
        <span aria-hidden>−</span>
      </button>
      <button
        type="button"
        className="jq-window-traffic__btn is-fullscreen"
        title={translate("退出全屏")}
        aria-label={translate("退出全屏")}
        onClick={() => api.windows.setFullscreen(false).catch(ignore)}
      >
        <span aria-hidden>⤡</span>
      </button>
    </div>
  );
}
