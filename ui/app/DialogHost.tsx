// Draws the one open dialog of the DialogService.
import { useSyncExternalStore } from "react";
import { ConfirmDialog, PromptDialog } from "../components/Dialog";
import { translate } from "../i18n/translate";
import { useServices } from "./context";

export function DialogHost() {
  const { dialogs } = useServices();
  const open = useSyncExternalStore(dialogs.subscribe, dialogs.snapshot);
  if (!open) return null;
  if (open.kind === "prompt") {
    return <PromptDialog {...open.request} onConfirm={(v) => open.answer(v)} onCancel={() => open.answer(null)} />;
  }
  return (
    <ConfirmDialog
      {...open.request}
      cancelLabel={open.kind === "alert" ? null : open.request.cancelLabel}
      confirmLabel={open.request.confirmLabel ?? translate("确定")}
      onConfirm={() => open.answer(true)}
      onCancel={() => open.answer(false)}
    />
  );
}
