// Chooses the notebook a note moves to: every notebook depth first, the first one chosen.
import { useEffect, useMemo, useRef, useState } from "react";
import type { NotebookNode } from "../records/backend";
import { translate } from "../i18n/translate";
import { DialogFrame } from "../components/Dialog";
import { LibraryIcon } from "../components/LibraryIcon";
import { notebookChoices } from "./treeRules";
import { isInputMethodKey } from "../rules/keys";

interface MoveNoteDialogProps {
  title: string;
  notebooks: readonly NotebookNode[];
  exclude?: readonly string[];
  onConfirm: (notebookPath: string) => void;
  onCancel: () => void;
}

export function MoveNoteDialog({ title, notebooks, exclude, onConfirm, onCancel }: MoveNoteDialogProps) {
  const choices = useMemo(() => notebookChoices(notebooks, exclude), [notebooks, exclude]);
  const [chosen, setChosen] = useState<string | null>(choices[0]?.path ?? null);
  // The focus starts inside the dialog, on the chosen notebook (on 取消 when there is none), so
  // the keys go to the dialog and not to the row that opened it.
  const box = useRef<HTMLDivElement>(null);
  useEffect(() => {
    box.current?.querySelector<HTMLButtonElement>(".jq-move-dialog__item.is-selected, .jq-dialog__btn")?.focus();
  }, []);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !isInputMethodKey(e)) {
        e.preventDefault();
        onCancel();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onCancel]);
  return (
    <DialogFrame onCancel={onCancel}>
      <div ref={box} className="jq-dialog jq-move-dialog" role="dialog" aria-modal="true" aria-label={title} data-no-window-drag="">
        <h2 className="jq-dialog__title">{title}</h2>
        {choices.length === 0 ? (
          <p className="jq-dialog__message">{translate("没有可用的目标笔记本")}</p>
        ) : (
          <div className="jq-move-dialog__list" role="listbox" aria-label={title}>
            {choices.map((c) => (
              <button
                key={c.path}
                type="button"
                role="option"
                aria-selected={c.path === chosen}
                className={"jq-move-dialog__item" + (c.path === chosen ? " is-selected" : "")}
                style={{ paddingLeft: 10 + 14 * c.depth }}
                title={c.path}
                onClick={() => setChosen(c.path)}
                onDoubleClick={() => onConfirm(c.path)}
              >
                <LibraryIcon id={c.icon} fallback="folder" size={15} />
                <span className="jq-move-dialog__name">{c.name}</span>
              </button>
            ))}
          </div>
        )}
        <div className="jq-dialog__buttons">
          <button type="button" className="jq-dialog__btn" onClick={onCancel}>
            {translate("取消")}
          </button>
          <button type="button" className="jq-dialog__btn is-primary" disabled={chosen === null} onClick={() => chosen && onConfirm(chosen)}>
            {translate("移动")}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}
