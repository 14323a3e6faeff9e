// Keeps the window's drafts safe and in step with the disk: answers the back end's close
// handshake (each request exactly once, after the drafts and the pending title renames are on
// disk), applies other windows' path changes in order, checks the open notes and the tree every
// 2.5 s and on focus, and shows the save problems.
import { useEffect, useRef, useState } from "react";
import { useDrafts } from "../drafts/useDrafts";
import type { PathChange, SaveBeforeClosePayload } from "../records/backend";
import type { OrphanDraft } from "../drafts/mirror";
import { translate, translateError } from "../i18n/translate";
import { useServices } from "./context";
import { notePathOf } from "./pageRef";
import type { AppState } from "./AppStore";
import { ProblemsPanel } from "./ProblemsPanel";

const CHECK_INTERVAL_MS = 2500;
const BLOCKED_EVENTS = ["keydown", "keypress", "beforeinput", "paste", "drop", "dragstart", "pointerdown", "mousedown", "click", "auxclick", "contextmenu"];

/** Resolves right after the next frame is drawn (or after a while, where frames do not come): the
 *  tick's work on a long note (handing over the editor's text, comparing it with the disk) then
 *  starts after the frame that draws a key, not between the key and that frame. */
const RECENT_KEY_MS = 1000;

function afterNextFrame(): Promise<void> {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, 200);
    requestAnimationFrame(() => {
      const channel = new MessageChannel();
      channel.port1.onmessage = () => {
        clearTimeout(timer);
        resolve();
      };
      channel.port2.postMessage(null);
    });
  });
}

function openPaths(s: AppState): Set<string> {
  const paths = new Set<string>();
  for (const tab of s.tabs) {
    const p = notePathOf(tab.page);
    if (p) paths.add(p);
  }
  const selected = notePathOf(s.selected);
  if (selected) paths.add(selected);
  if (s.notePath) paths.add(s.notePath);
  return paths;
}

export function SaveGuard() {
  const { api, store } = useServices();
  const drafts = api.drafts;
  useDrafts(drafts);
  const [closing, setClosing] = useState(false);
  const [message, setMessage] = useState("");
  const [orphans, setOrphans] = useState<OrphanDraft[]>([]);
  const closingFlag = useRef(false);

  useEffect(() => {
    let unmounted = false;
    let chain: Promise<void> = Promise.resolve();
    let checking = false;
    const unlisteners: Array<() => void> = [];
    const fail = (e: unknown) => {
      if (!unmounted) setMessage(translateError(e));
    };

    api.findOrphanDrafts().then((found) => !unmounted && setOrphans(found), fail);

    // The notes the checks read are the draft entries left: the others' held answers are let go.
    const prune = () => {
      drafts.pruneClosed(openPaths(store.getState()));
      api.keepNoteReads(drafts.entries().map((e) => e.path));
    };

    // Only a key typed lately can still wait for the frame that draws it; an idle window's check
    // asks for no frame, which would wake the compositor every tick.
    let lastKeyAt = -Infinity;
    const noteKey = () => {
      lastKeyAt = performance.now();
    };
    document.addEventListener("keydown", noteKey, true);
    unlisteners.push(() => document.removeEventListener("keydown", noteKey, true));

    const check = async () => {
      if (checking || unmounted || document.visibilityState === "hidden") return;
      checking = true;
      try {
        if (performance.now() - lastKeyAt < RECENT_KEY_MS) await afterNextFrame();
        if (unmounted) return;
        prune();
        // The reads, the tree and the trash are asked for in one turn, so the bridge sends them
        // as one request and the tick costs one round trip.
        await Promise.all([...drafts.entries().map((e) => drafts.checkExternal(e.path)), store.refresh()]);
      } catch (e) {
        fail(e);
      } finally {
        checking = false;
      }
    };

    const onPathChange = (change: PathChange) => {
      chain = chain.then(async () => {
        if (unmounted) return;
        try {
          await store.applyPathChange(change);
        } catch (e) {
          fail(e);
        }
      });
    };

    const setClosingState = (on: boolean) => {
      closingFlag.current = on;
      setClosing(on);
    };

    const onSaveBeforeClose = async (payload: SaveBeforeClosePayload) => {
      if (unmounted) return;
      const { quit, requestId } = payload;
      setClosingState(true);
      try {
        await chain;
        await drafts.flush();
        // As a navigation does: the text first, then the title the page has not sent yet.
        await store.renames.settle();
        await api.invoke("finish_close", { quit, requestId, success: true });
      } catch (e) {
        if (unmounted) return;
        setMessage(translate("尚未保存，窗口保持打开：{0}", translateError(e)));
        setClosingState(false);
        await api.invoke("finish_close", { quit, requestId, success: false }).catch(() => {});
      }
    };

    // A registration that resolves after this effect was cleaned up (StrictMode mounts effects
    // twice) is removed at once, so no request is answered twice.
    const listen = <P,>(event: string, handler: (payload: P) => void) => {
      api.listenBackendEvent<P>(event, (e) => handler(e.payload)).then((off) => (unmounted ? off() : unlisteners.push(off)), fail);
    };
    if (api.insideShell()) {
      listen<SaveBeforeClosePayload>("jqv-save-before-close", (p) => void onSaveBeforeClose(p));
      listen<null>("jqv-close-cancelled", () => !unmounted && setClosingState(false));
      listen<PathChange>("jqv-path-changed", onPathChange);
    }

    let last = store.getState();
    const unsubscribe = store.subscribe(() => {
      const next = store.getState();
      if (next.tabs !== last.tabs || next.selected !== last.selected || next.notePath !== last.notePath) prune();
      last = next;
    });

    const timer = window.setInterval(() => void check(), CHECK_INTERVAL_MS);
    const onFocus = () => void check();
    window.addEventListener("focus", onFocus);
    document.addEventListener("visibilitychange", onFocus);

    const block = (e: Event) => {
      if (!closingFlag.current) return;
      e.preventDefault();
      e.stopImmediatePropagation();
    };
    for (const name of BLOCKED_EVENTS) window.addEventListener(name, block, true);

    return () => {
      unmounted = true;
      window.clearInterval(timer);
      window.removeEventListener("focus", onFocus);
      document.removeEventListener("visibilitychange", onFocus);
      for (const name of BLOCKED_EVENTS) window.removeEventListener(name, block, true);
      unsubscribe();
      for (const off of unlisteners) off();
    };
  }, [api, drafts, store]);

  return (
    <>
      {closing && (
        <div className="jqv-closing" role="status">
          {translate("正在保存，请稍候…")}
        </div>
      )}
      <ProblemsPanel message={message} setMessage={setMessage} orphans={orphans} setOrphans={setOrphans} />
    </>
  );
}
