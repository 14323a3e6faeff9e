// The small dialogs drawn by the page. The web view's own prompts would block the page's thread
// and cannot be answered by a test driving it, so every confirmation of the program comes here.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { translate } from "../i18n/translate";
import { keepTabInside } from "../rules/focus";
import { isInputMethodKey } from "../rules/keys";

export function DialogFrame({ onCancel, className, children }: { onCancel: () => void; className?: string; children: ReactNode }) {
  const frame = useRef<HTMLDivElement>(null);
  // A modal dialog keeps the focus: Tab and Shift-Tab go round its own controls.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (frame.current) keepTabInside(frame.current, e);
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, []);
  return (
    <div
      ref={frame}
      className={"jq-dialog-backdrop" + (className ? " " + className : "")}
      data-no-window-drag=""
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      {children}
    </div>
  );
}

interface ConfirmDialogProps {
  title: string;
  message: string;
  confirmLabel?: string;
  /** null leaves only the confirm button (a message to acknowledge). */
  cancelLabel?: string | null;
  danger?: boolean;
  /** The focus starts on the cancel button (an answer that cannot be undone). */
  irreversible?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function ConfirmDialog({ title, message, confirmLabel, cancelLabel, danger, irreversible, onConfirm, onCancel }: ConfirmDialogProps) {
  const confirmRef = useRef<HTMLButtonElement>(null);
  const cancelRef = useRef<HTMLButtonElement>(null);
  useEffect(() => ((irreversible && cancelRef.current) || confirmRef.current)?.focus(), [irreversible]);
  useEffect(() => {
    // Escape and Enter answer the dialog wherever the focus is; Enter on the cancel button (where
    // an irreversible question starts, and which Tab reaches) cancels.
    const onKey = (e: KeyboardEvent) => {
      if ((e.key !== "Escape" && e.key !== "Enter") || isInputMethodKey(e)) return;
      if (e.key === "Enter" && cancelRef.current && document.activeElement === cancelRef.current) return;
      e.preventDefault();
      e.stopPropagation();
      if (e.key === "Escape") onCancel();
      else onConfirm();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onCancel, onConfirm]);
  return (
    <DialogFrame onCancel={onCancel}>
      <div className="jq-dialog" role="alertdialog" aria-modal="true" aria-label={title} data-no-window-drag="">
        <h2 className="jq-dialog__title">{title}</h2>
        <p className="jq-dialog__message">{message}</p>
        <div className="jq-dialog__buttons">
          {cancelLabel !== null && (
            <button ref={cancelRef} type="button" className="jq-dialog__btn" onClick={onCancel}>
              {cancelLabel ?? translate("取消")}
            </button>
          )}
          <button ref={confirmRef} type="button" className={"jq-dialog__btn is-primary" + (danger ? " is-danger" : "")} onClick={onConfirm}>
            {confirmLabel ?? translate("确定")}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}

interface PromptDialogProps {
  title: string;
  label?: string;
  initialValue: string;
  confirmLabel?: string;
  onConfirm: (value: string) => void;
  onCancel: () => void;
}

export function PromptDialog({ title, label, initialValue, confirmLabel, onConfirm, onCancel }: PromptDialogProps) {
  const [value, setValue] = useState(initialValue);
  const inputRef = useRef<HTMLInputElement>(null);
  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);
  const trimmed = value.trim();
  return (
    <DialogFrame onCancel={onCancel}>
      <form
        className="jq-dialog"
        role="dialog"
        aria-modal="true"
        aria-label={title}
        data-no-window-drag=""
        onSubmit={(e) => {
          e.preventDefault();
          if (trimmed) onConfirm(trimmed);
        }}
        onKeyDown={(e) => {
          if (e.key === "Escape" && !isInputMethodKey(e)) {
            e.preventDefault();
            onCancel();
          }
        }}
      >
        <h2 className="jq-dialog__title">{title}</h2>
        <label className="jq-dialog__field">
          {label && <span className="jq-dialog__label">{label}</span>}
          <input ref={inputRef} className="jq-dialog__input" value={value} onChange={(e) => setValue(e.target.value)} />
        </label>
        <div className="jq-dialog__buttons">
          <button type="button" className="jq-dialog__btn" onClick={onCancel}>
            {translate("取消")}
          </button>
          <button type="submit" className="jq-dialog__btn is-primary" disabled={!trimmed}>
            {confirmLabel ?? translate("保存")}
          </button>
        </div>
      </form>
    </DialogFrame>
  );
}
