// Further windows and the window-drag rule of the page's drag regions.
import type { MouseEvent as ReactMouseEvent } from "react";
import type { BackendApiType } from "../services";
import { translate } from "../i18n/translate";
import { pageKeyOf, PRODUCT_NAME, type PageRef } from "./pageRef";

type WindowApi = Pick<BackendApiType, "insideShell" | "windows">;

/** "content-", the time in base 36, "-", four random base-36 digits: the shell grants these labels. */
function makeWindowLabel(now: number = Date.now(), random: () => number = Math.random): string {
  let tail = "";
  for (let i = 0; i < 4; i++) tail += Math.floor(random() * 36).toString(36);
  return `content-${now.toString(36)}-${tail}`;
}

const bootstrapAddress = (page: PageRef) => "/?bootstrap=" + encodeURIComponent(pageKeyOf(page));

export async function openPageInNewWindow(api: WindowApi, page: PageRef, title: string | undefined, alert: (message: string) => void): Promise<void> {
  const url = bootstrapAddress(page);
  if (!api.insideShell()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return;
  }
  try {
    await api.windows.create(makeWindowLabel(), {
      url,
      title: title || PRODUCT_NAME,
      width: 1100,
      height: 720,
      minWidth: 720,
      minHeight: 480,
      focus: true,
    });
  } catch (e) {
    console.error("open window failed", e);
    alert(translate("无法打开新窗口，请检查应用权限配置。"));
  }
}

const NO_DRAG =
  "button, input, textarea, a, select, [data-no-window-drag], .jq-tab, .jq-tab__close, .jq-tabbar__scroll-btn, " +
  ".jq-detail-search, .jq-sidebar__traffic-btn, .jq-sidebar__resizer, .jq-note-side__resizer";

/** A left press on a drag region, outside its controls, moves the window. */
export function dragRegionMouseDown(api: Pick<BackendApiType, "windows">, event: MouseEvent | ReactMouseEvent): void {
  if (event.button !== 0) return;
  const target = event.target as Element | null;
  if (!target || typeof target.closest !== "function" || target.closest(NO_DRAG)) return;
  api.windows.startDragging().catch(() => {});
}
