// The note's version history over the note body: the versions newest first, a read-only
// preview of the chosen one, and its restore. Answers that arrive after the panel closed, or
// for a version no longer chosen, are dropped.
import { useEffect, useMemo, useRef, useState } from "react";
import { X } from "lucide-react";
import { NoteEditor, type EditorHost } from "../../editor";
import { translate, translateError } from "../../i18n/translate";
import { titleFromText } from "../../rules/titles";
import type { NoteActions } from "../../app/noteActions";
import type { NoteVersionInfo } from "../../records/backend";
import type { Extension } from "@codemirror/state";

interface HistoryPanelProps {
  path: string;
  actions: Pick<NoteActions, "listVersions" | "readVersion">;
  /** Restores a version; rejects with the failure to show in the panel. */
  onRestore: (id: string) => Promise<void>;
  onClose: () => void;
  fontSize: number;
  libraryRootPath: string | null;
  host: Partial<EditorHost>;
  extensions: Extension;
}

function versionLabel(preview: string): string {
  if (preview === "(空)") return translate("(空)");
  return titleFromText(preview) ?? preview;
}

export function HistoryPanel({ path, actions, onRestore, onClose, fontSize, libraryRootPath, host, extensions }: HistoryPanelProps) {
  const [versions, setVersions] = useState<NoteVersionInfo[]>([]);
  const [listing, setListing] = useState(true);
  const [selected, setSelected] = useState<string | null>(null);
  const [preview, setPreview] = useState<{ id: string; text: string } | null>(null);
  const [reading, setReading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [restoring, setRestoring] = useState(false);
  const open = useRef(true);

  useEffect(() => {
    open.current = true;
    setVersions([]);
    setSelected(null);
    setPreview(null);
    setError(null);
    setListing(true);
    actions.listVersions(path).then(
      (list) => {
        if (!open.current) return;
        setVersions(list);
        setSelected(list[0]?.id ?? null);
        setListing(false);
      },
      (e) => {
        if (!open.current) return;
        setError(translateError(e));
        setListing(false);
      },
    );
    return () => {
      open.current = false;
    };
  }, [actions, path]);

  useEffect(() => {
    setPreview(null);
    if (selected === null) return;
    let current = true;
    setError(null);
    setReading(true);
    actions.readVersion(path, selected).then(
      (text) => {
        if (!current) return;
        setPreview({ id: selected, text });
        setReading(false);
      },
      (e) => {
        if (!current) return;
        setError(translateError(e));
        setReading(false);
      },
    );
    return () => {
      current = false;
    };
  }, [actions, path, selected]);

  const loading = listing || reading;
  const canRestore = selected !== null && preview?.id === selected && !loading && !restoring;

  const restore = async () => {
    if (!canRestore) return;
    setRestoring(true);
    setError(null);
    try {
      await onRestore(selected);
    } catch (e) {
      if (open.current) setError(translateError(e));
    } finally {
      if (open.current) setRestoring(false);
    }
  };

  const noChange = useMemo(() => () => {}, []);

  return (
    <div className="jq-history" role="dialog" aria-label={translate("历史版本")} data-no-window-drag="">
      <div className="jq-history__list">
        <div className="jq-history__head">
          <span>{translate("历史版本")}</span>
          <button type="button" title={translate("关闭")} aria-label={translate("关闭")} onClick={onClose}>
            <X size={14} />
          </button>
        </div>
        {listing && <p className="jq-history__hint">{translate("加载中…")}</p>}
        {error !== null && (
          <p className="jq-history__err" role="alert">
            {error}
          </p>
        )}
        {!listing && error === null && versions.length === 0 && <p className="jq-history__hint">{translate("暂无历史版本。编辑并保存后会自动生成。")}</p>}
        {versions.map((v) => (
          <button key={v.id} type="button" className={v.id === selected ? "is-on" : undefined} disabled={restoring} onClick={() => setSelected(v.id)}>
            <span className="jq-history__time">{v.createdAt}</span>
            <span className="jq-history__preview">{versionLabel(v.preview)}</span>
          </button>
        ))}
      </div>
      <div className="jq-history__detail">
        <div className="jq-history__detail-head">
          <span>{translate(selected !== null ? "版本预览" : "选择一个版本")}</span>
          <button type="button" className="jq-history__restore" disabled={!canRestore} onClick={() => void restore()}>
            {translate("恢复此版本")}
          </button>
        </div>
        <div className="jq-history__body" aria-label={translate("历史版本内容")}>
          {loading ? (
            <p className="jq-history__hint">{translate("加载中…")}</p>
          ) : preview !== null ? (
            <NoteEditor
              key={preview.id}
              value={preview.text}
              onChange={noChange}
              readOnly
              fontSize={fontSize}
              notePath={path}
              libraryRootPath={libraryRootPath}
              host={host}
              extensions={extensions}
            />
          ) : null}
        </div>
      </div>
    </div>
  );
}
