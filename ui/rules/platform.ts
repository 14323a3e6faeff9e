import { translate } from "../i18n/translate";

type Platform = "macos" | "windows" | "other";

type NavigatorWithUAData = Navigator & { userAgentData?: { platform?: string } };

export function detectPlatform(nav: NavigatorWithUAData | undefined = globalThis.navigator): Platform {
  if (!nav) return "other";
  const reported = nav.userAgentData?.platform || nav.platform || "";
  if (/mac/i.test(reported)) return "macos";
  if (/win/i.test(reported)) return "windows";
  return "other";
}

/** Our shell prints PDFs on every platform it runs on, so inside it the action is always offered. */
export function canExportPdf(insideShell: boolean): boolean {
  if (insideShell) return true;
  const platform = detectPlatform();
  return platform === "macos" || platform === "windows";
}

export function revealLabel(): string {
  return detectPlatform() === "macos" ? translate("在访达中打开") : translate("打开文件夹");
}
