// The trash: what was deleted, to restore or to delete for good (both deletions are confirmed).
import { useCallback, useEffect, useState } from "react";
import { FileText, Folder, RotateCcw, Trash2 } from "lucide-react";
import type { TrashItem } from "../../records/backend";
import { formatDateTime } from "../../i18n/dates";
import { translate, translateError } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";
import { useAppState, useServices, useStore, type PlainPageProps } from "../../app/context";

export function TrashPage(_props: PlainPageProps) {
  useLanguage();
  const { api, dialogs } = useServices();
  const store = useStore();
  // The store's listing: its refresh follows notes trashed from the sidebar, in other windows and
  // by the periodic check, and each action here refreshes it once.
  const items = useAppState((s) => s.trash);
  const [error, setError] = useState("");

  const listed = useCallback(async (listing: Promise<void>) => {
    try {
      await listing;
      setError("");
    } catch (e) {
      setError(translateError(e));
    }
  }, []);

  // Opening the page lists the trash at once rather than showing the last refresh's.
  useEffect(() => {
    void listed(store.refreshTrash());
  }, [listed, store]);

  // Every action: the command, then the tree and the trash in one refresh.
  const act = async (command: () => Promise<unknown>) => {
    try {
      await command();
    } catch (e) {
      setError(translateError(e));
      return;
    }
    await listed(store.refresh());
  };

  const emptyTrash = async () => {
    if (await dialogs.confirm({ title: translate("清空"), message: translate("清空回收站？此操作不可恢复。"), danger: true, irreversible: true })) {
      await act(() => api.emptyTrash());
    }
  };
  const deleteItem = async (item: TrashItem) => {
    if (await dialogs.confirm({ title: item.title, message: translate("彻底删除？"), danger: true, irreversible: true })) {
      await act(() => api.deleteTrashItem(item.id));
    }
  };

  return (
    <section className="jq-page jq-trash-page" aria-label={translate("回收站")}>
      <header className="jq-panel-header">
        <div>
          <h1>{translate("回收站")}</h1>
          <p className="jq-muted">{items.length === 0 ? translate("暂无已删除内容") : translate("{0} 项 · 可恢复或彻底删除", items.length)}</p>
        </div>
        {items.length > 0 && (
          <button type="button" className="jq-toolbar-btn is-danger" onClick={() => void emptyTrash()}>
            {translate("清空")}
          </button>
        )}
      </header>
      {error && (
        <p className="jq-error" role="alert">
          {error}
        </p>
      )}
      {items.length === 0 ? (
        <div className="jq-empty">
          <Trash2 size={36} aria-hidden />
          <p>{translate("回收站是空的")}</p>
          <p className="jq-muted">{translate("删除的笔记与笔记本会出现在这里。")}</p>
        </div>
      ) : (
        <ul className="jq-trash-list">
          {items.map((item) => (
            <li key={item.id}>
              <span className="jq-trash-list__icon">{item.kind === "note" ? <FileText size={16} aria-hidden /> : <Folder size={16} aria-hidden />}</span>
              <div className="jq-trash-list__meta">
                <strong>{item.title}</strong>
                <span className="jq-muted">{item.originalPath}</span>
                <span className="jq-trash-list__dates">
                  {translate("创建时间：")}
                  <time dateTime={item.createdAt ?? undefined}>{formatDateTime(item.createdAt)}</time>
                  {"  "}
                  {translate("删除时间：")}
                  <time dateTime={item.trashedAt}>{formatDateTime(item.trashedAt)}</time>
                </span>
              </div>
              <button type="button" className="jq-toolbar-btn" onClick={() => void act(() => api.restoreTrashItem(item.id))}>
                <RotateCcw size={14} aria-hidden />
                {translate("恢复")}
              </button>
              <button
                type="button"
                className="jq-toolbar-btn is-danger"
                aria-label={translate("彻底删除")}
                title={translate("彻底删除")}
                onClick={() => void deleteItem(item)}
              >
                <Trash2 size={14} aria-hidden />
              </button>
            </li>
          ))}
        </ul>
      )}
    </section>
  );
}
