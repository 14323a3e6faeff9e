// The dialog that sets a notebook's or note's icon: one of the built-in drawings, or a picture of
// the user's, reduced to a small PNG before it is picked (it travels in every listing of the tree).
import { useEffect, useRef } from "react";
import { BuiltinIconSet } from "../icons";
import { translate } from "../i18n/translate";
import { DialogFrame } from "../components/Dialog";
import { LibraryIcon } from "../components/LibraryIcon";
import { pngWithin } from "../app/imageFit";
import { isInputMethodKey } from "../rules/keys";

const ICON_ACCEPT = "image/png,image/svg+xml,image/jpeg,image/webp,image/x-icon,.ico";
const ICON_SIDE = 128;

interface IconPickerProps {
  kind: "note" | "notebook";
  title: string;
  current: string | null;
  onCancel: () => void;
  onPick: (choice: { icon: string }) => void;
}

export function IconPicker({ kind, title, current, onCancel, onPick }: IconPickerProps) {
  const input = useRef<HTMLInputElement>(null);
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !isInputMethodKey(e)) {
        e.preventDefault();
        onCancel();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => {
      live.current = false;
      window.removeEventListener("keydown", onKey);
    };
  }, [onCancel]);

  const upload = async (file: File | undefined) => {
    if (!file) return;
    try {
      const icon = await pngWithin(file, ICON_SIDE);
      if (live.current) onPick({ icon });
    } catch {
      // A file that cannot be decoded picks nothing; the picker stays open.
    }
  };

  return (
    <DialogFrame className="jq-modal" onCancel={onCancel}>
      <div className={"jq-modal__card jq-icon-picker is-" + kind} role="dialog" aria-modal="true" aria-label={title}>
        <div className="jq-icon-picker__head">
          <div>
            <h2 className="jq-icon-picker__title">{title}</h2>
            <p className="jq-icon-picker__hint">{translate("选择一个内置图标，或上传自定义图片作为图标。")}</p>
          </div>
          <button type="button" className="jq-dialog__btn" onClick={onCancel}>
            {translate("取消")}
          </button>
        </div>
        <div className="jq-icon-picker__section">
          <h3 className="jq-icon-picker__heading">{translate("图标")}</h3>
          <button type="button" className="jq-dialog__btn" onClick={() => input.current?.click()}>
            {translate("上传图标")}
          </button>
          <input
            ref={input}
            type="file"
            hidden
            accept={ICON_ACCEPT}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              void upload(file);
            }}
          />
        </div>
        <div className="jq-icon-picker__preview">
          <span className="jq-icon-picker__current">
            <LibraryIcon id={current || "document"} size={28} />
          </span>
          <span>{translate("上传图片会替换当前图标。")}</span>
        </div>
        <div className="jq-icon-picker__grid">
          {BuiltinIconSet.map((icon) => {
            const label = translate(icon.label);
            return (
              <button
                key={icon.id}
                type="button"
                className={"jq-icon-picker__cell" + (icon.id === current ? " is-on" : "")}
                title={label}
                aria-pressed={icon.id === current}
                onClick={() => onPick({ icon: icon.id })}
              >
                <LibraryIcon id={icon.id} size={28} />
                <span className="jq-icon-picker__label">{label}</span>
              </button>
            );
          })}
        </div>
      </div>
    </DialogFrame>
  );
}
