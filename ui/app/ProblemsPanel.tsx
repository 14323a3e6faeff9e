// Save errors, conflicts, missing notes and orphaned drafts, with the user's ways out. Nothing is
// resolved on its own; the destructive choices ask first.
import { useState, type ReactNode } from "react";
import type { OrphanDraft } from "../drafts/mirror";
import { waitsForUser } from "../drafts/DraftStore";
import type { TrashItem } from "../records/backend";
import { translate, translateError } from "../i18n/translate";
import { useAppState, useServices } from "./context";

/** The trash holds the note at this path: trashed itself, or with a notebook it was in. */
function trashHolds(trash: readonly TrashItem[], path: string): boolean {
  return trash.some((t) => t.originalPath === path || (t.kind === "notebook" && path.startsWith(t.originalPath + "/")));
}

interface Props {
  message: string;
  setMessage: (m: string) => void;
  orphans: OrphanDraft[];
  setOrphans: (update: (list: OrphanDraft[]) => OrphanDraft[]) => void;
}

export function ProblemsPanel({ message, setMessage, orphans, setOrphans }: Props) {
  const { api, store, dialogs } = useServices();
  const drafts = api.drafts;
  const [busy, setBusy] = useState(false);
  const trash = useAppState((s) => s.trash);
  // The conflicts whose disk text is shown beside the draft the note page shows.
  const [diskShown, setDiskShown] = useState<ReadonlySet<string>>(new Set());
  const toggleDisk = (path: string) =>
    setDiskShown((shown) => {
      const next = new Set(shown);
      if (!next.delete(path)) next.add(path);
      return next;
    });
  const entries = drafts.entries();
  const visible = entries.filter((e) => e.error !== undefined && e.error !== e.dismissedError);
  const hidden = entries.filter((e) => e.error !== undefined && e.error === e.dismissedError);

  const run = async (action: () => Promise<unknown>) => {
    setBusy(true);
    setMessage("");
    try {
      await action();
      await store.refresh();
    } catch (e) {
      setMessage(translateError(e));
    } finally {
      setBusy(false);
    }
  };

  const action = (label: string, onClick: () => unknown) => (
    <button type="button" disabled={busy} onClick={() => void onClick()}>
      {label}
    </button>
  );
  /** A way out that loses the draft: it acts only once the user confirms. */
  const confirmed = (label: string, message: string, act: () => unknown) =>
    action(label, async () => {
      if (await dialogs.confirm({ title: label, message, danger: true, irreversible: true })) await act();
    });

  const hiddenButton =
    hidden.length > 0 ? (
      <button type="button" className="jq-toolbar-btn" onClick={() => drafts.showErrors()}>
        {translate("查看已隐藏的保存提示（{0}）", hidden.length)}
      </button>
    ) : null;

  if (!message && visible.length === 0 && orphans.length === 0) return hiddenButton;

  return (
    <>
      <section className="jqv-save-problems" aria-label={translate("保存与冲突处理")}>
        {message && <p role="alert">{message}</p>}
        {orphans.map((orphan) => (
          <ProblemItem key={orphan.storageKey + "\u0000" + orphan.path} path={orphan.path}>
            <p>{translate("发现上次独立窗口中未保存的草稿")}</p>
            {action(translate("恢复为新笔记"), () =>
              run(async () => {
                await api.recoverOrphanDraft(orphan);
                setOrphans((list) => list.filter((o) => o !== orphan));
              }),
            )}
          </ProblemItem>
        ))}
        {visible.map((entry) => {
          const dirty = entry.draft !== entry.base;
          const saveCopy = action(translate("将草稿另存为副本"), () => run(() => store.saveDraftCopy(entry.path)));
          return (
            <ProblemItem key={entry.path} path={entry.path}>
              <p role="alert">{translateError(entry.error)}</p>
              {entry.missing ? (
                <>
                  {/* The trash is offered only where it holds the note: one deleted or moved
                      outside the program is not there, and only the copy can keep the draft. */}
                  <p>
                    {translate(
                      !dirty
                        ? "原笔记已不存在，没有未保存的修改。"
                        : trashHolds(trash, entry.path)
                          ? "原笔记已不存在，未保存的草稿仍保留。可另存副本，或在回收站恢复原笔记。"
                          : "原笔记已在应用之外被删除或移走，回收站中没有它。未保存的草稿仍保留，可另存为副本。",
                    )}
                  </p>
                  {trashHolds(trash, entry.path) && action(translate("打开回收站"), () => store.select("trash"))}
                  {dirty && (
                    <>
                      {saveCopy}
                      {confirmed(translate("放弃草稿"), translate("确定放弃此未保存草稿？此操作无法撤销。"), () => drafts.forget(entry.path))}
                    </>
                  )}
                </>
              ) : (
                <>
                  {action(translate("重试保存"), () => run(() => drafts.save(entry.path)))}
                  {saveCopy}
                  {confirmed(translate("使用磁盘版本"), translate("放弃此未保存草稿，使用磁盘版本？"), () => run(() => drafts.useDisk(entry.path)))}
                  {waitsForUser(entry) &&
                    action(translate(diskShown.has(entry.path) ? "收起磁盘版本" : "查看磁盘版本"), () => {
                      toggleDisk(entry.path);
                      // A refused write does not say what the disk holds; the check reads it.
                      if (entry.external === undefined) return run(() => drafts.checkExternal(entry.path));
                    })}
                  {diskShown.has(entry.path) && entry.external !== undefined && (
                    <pre className="jqv-save-problems__disk" aria-label={translate("磁盘版本")}>
                      {entry.external}
                    </pre>
                  )}
                </>
              )}
              {action(translate("关闭提示"), () => drafts.dismissError(entry.path))}
            </ProblemItem>
          );
        })}
        {message && (
          <button type="button" onClick={() => setMessage("")}>
            {translate("关闭提示")}
          </button>
        )}
      </section>
      {hiddenButton}
    </>
  );
}

/** One problem: the note's path, what happened, and the ways out. */
function ProblemItem({ path, children }: { path: string; children: ReactNode }) {
  return (
    <div className="jqv-save-problems__item">
      <strong>{path}</strong>
      {children}
    </div>
  );
}
