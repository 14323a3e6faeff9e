// The settings: language, the workspace's name and logo, appearance, font size, page theme,
// tray icon, the library folder, and backup and restore.
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from "react";
import { Archive, ArchiveRestore, Check, FolderOpen, RotateCcw, Upload } from "lucide-react";
import { imageAcceptList } from "../../rules/images";
import { currentLanguage, type Language } from "../../i18n/language";
import { translate, translateError } from "../../i18n/translate";
import { useLanguage } from "../../i18n/useLanguage";
import { detectPlatform, revealLabel } from "../../rules/platform";
import { useServices, type PlainPageProps } from "../../app/context";
import { changeLanguage, changeTrayIcon, setAppearancePreference, setFontSizePreference, setPageThemePreference } from "../../app/appearance";
import { APPEARANCES, APPEARANCE_LABELS, PAGE_THEMES, PAGE_THEME_LABELS, type Appearance, type PageTheme } from "../../app/preferences";
import { DEFAULT_BRAND, DEFAULT_LOGO, limitNameEdit, saveBrand, useWorkspaceBrand } from "../../app/brand";
import { useTransferRunner } from "../../app/transfer";
import { TransferLine } from "../../components/TransferLine";
import { logoDataUrl } from "./logoUpload";
import { isInputMethodKey } from "../../rules/keys";

const DEFAULT_FONT_SIZE = 13;

function BrandSection() {
  const brand = useWorkspaceBrand();
  const [field, setField] = useState(brand.name);
  const [error, setError] = useState("");
  const [uploading, setUploading] = useState(false);
  const fileInput = useRef<HTMLInputElement>(null);
  // The field's text before an input method began composing: its whole composition is one edit.
  const beforeComposing = useRef<string | null>(null);
  useEffect(() => setField(brand.name), [brand.name]);

  // At most 32 characters can be typed or pasted; a composition is held to that when it ends.
  const typed = (input: HTMLInputElement, before: string) => {
    const limited = limitNameEdit(before, input.value);
    if (limited.text !== input.value) {
      input.value = limited.text;
      input.setSelectionRange(limited.caret, limited.caret);
    }
    setField(limited.text);
  };
  const onInput = (e: ChangeEvent<HTMLInputElement>) => {
    if (beforeComposing.current !== null) setField(e.target.value);
    else typed(e.target, field);
  };

  const save = (change: { name?: string; logo?: string }) => {
    try {
      saveBrand(change);
      setError("");
    } catch (e) {
      setError(translateError(e));
    }
  };
  const saveName = () => {
    if (field !== brand.name) save({ name: field });
  };
  const onKey = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === "Enter" && !isInputMethodKey(e)) {
      e.preventDefault();
      saveName();
    }
  };
  const upload = async (file: File | undefined) => {
    if (!file) return;
    setUploading(true);
    setError("");
    try {
      save({ logo: await logoDataUrl(file) });
    } catch {
      setError(translate("无法读取 Logo，请选择有效图片（不超过 5 MB）"));
    } finally {
      setUploading(false);
    }
  };

  return (
    <section className="jqv-settings__section">
      <h2>{translate("工作区标识")}</h2>
      <div className="jqv-settings__row">
        <label htmlFor="jqv-brand-name">{translate("顶部名称")}</label>
        <div className="jqv-brand-controls">
          <input
            id="jqv-brand-name"
            type="text"
            value={field}
            onChange={onInput}
            onCompositionStart={() => (beforeComposing.current ??= field)}
            onCompositionEnd={(e) => {
              const before = beforeComposing.current ?? field;
              beforeComposing.current = null;
              typed(e.currentTarget, before);
            }}
            onBlur={saveName}
            onKeyDown={onKey}
          />
          <button
            type="button"
            className="jqv-settings__icon"
            aria-label={translate("保存名称")}
            title={translate("保存名称")}
            disabled={field === brand.name}
            onClick={saveName}
          >
            <Check size={14} aria-hidden />
          </button>
          <button
            type="button"
            className="jqv-settings__icon"
            aria-label={translate("恢复默认名称")}
            title={translate("恢复默认名称")}
            disabled={brand.name === DEFAULT_BRAND.name && field === DEFAULT_BRAND.name}
            onClick={() => {
              setField(DEFAULT_BRAND.name);
              save({ name: DEFAULT_BRAND.name });
            }}
          >
            <RotateCcw size={14} aria-hidden />
          </button>
        </div>
      </div>
      <div className="jqv-settings__row">
        <span>{translate("顶部 Logo")}</span>
        <div className="jqv-brand-controls">
          <img className="jqv-brand-preview" src={brand.logo} alt={translate("当前 Logo")} width={36} height={36} />
          <button type="button" className="jq-toolbar-btn" disabled={uploading} onClick={() => fileInput.current?.click()}>
            <Upload size={14} aria-hidden />
            {translate("上传图片")}
          </button>
          <input
            ref={fileInput}
            type="file"
            hidden
            accept={imageAcceptList}
            aria-label={translate("上传 Logo 图片")}
            disabled={uploading}
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = "";
              void upload(file);
            }}
          />
          <button
            type="button"
            className="jqv-settings__icon"
            aria-label={translate("恢复默认 Logo")}
            title={translate("恢复默认 Logo")}
            disabled={uploading || brand.logo === DEFAULT_LOGO}
            onClick={() => save({ logo: DEFAULT_LOGO })}
          >
            <RotateCcw size={14} aria-hidden />
          </button>
        </div>
      </div>
      {error && (
        <p className="jq-error" role="alert">
          {error}
        </p>
      )}
    </section>
  );
}

export function SettingsPage(_props: PlainPageProps) {
  const language = useLanguage();
  const { api, prefs } = useServices();
  const [error, setError] = useState("");
  const [languageBusy, setLanguageBusy] = useState(false);
  const [appearance, setAppearance] = useState<Appearance>(() => prefs.getAppearance());
  const [fontSize, setFontSize] = useState(() => prefs.getEditorFontSize());
  const [pageTheme, setPageTheme] = useState<PageTheme>(() => prefs.getEditorTheme());
  const [tray, setTray] = useState(() => prefs.getMenuBarIconEnabled());
  const [trayBusy, setTrayBusy] = useState(false);
  const [root, setRoot] = useState<string | null>(null);
  const transfer = useTransferRunner();

  useEffect(() => {
    let live = true;
    api.libraryRootPath().then(
      (path) => live && setRoot(path),
      (e) => live && setError(translateError(e)),
    );
    return () => {
      live = false;
    };
  }, [api]);

  const onLanguage = async (next: Language) => {
    setError("");
    setLanguageBusy(true);
    try {
      await changeLanguage(api, next);
    } catch (e) {
      setError(translateError(e));
    } finally {
      setLanguageBusy(false);
    }
  };
  const onTray = async (next: boolean) => {
    setError("");
    setTrayBusy(true);
    try {
      await changeTrayIcon(api, prefs, next);
      setTray(next);
    } catch (e) {
      setError(translateError(e));
    } finally {
      setTrayBusy(false);
    }
  };
  const onReveal = async () => {
    setError("");
    try {
      await api.revealInExplorer("");
    } catch (e) {
      setError(translateError(e));
    }
  };
  const onFontSize = (size: number) => {
    setFontSize(size);
    setFontSizePreference(prefs, size);
  };

  return (
    <section className="jq-page jqv-settings" aria-label={translate("通用设置")}>
      <div className="jqv-settings__body">
        <header className="jq-panel-header">
          <h1>{translate("通用设置")}</h1>
        </header>
        {error && (
          <p className="jq-error" role="alert">
            {error}
          </p>
        )}
        <section className="jqv-settings__section">
          <div className="jqv-settings__row">
            <label htmlFor="jqv-language">语言 / Language</label>
            <select
              id="jqv-language"
              value={language ?? currentLanguage()}
              disabled={languageBusy}
              onChange={(e) => void onLanguage(e.target.value as Language)}
            >
              <option value="zh-CN">简体中文</option>
              <option value="en">English</option>
            </select>
          </div>
        </section>
        <BrandSection />
        <section className="jqv-settings__section">
          <h2>{translate("外观")}</h2>
          <div className="jqv-settings__row">
            <span>{translate("窗口外观")}</span>
            <div className="jq-seg" role="group" aria-label={translate("窗口外观")}>
              {APPEARANCES.map((mode) => (
                <button
                  key={mode}
                  type="button"
                  className={mode === appearance ? "is-active" : undefined}
                  aria-pressed={mode === appearance}
                  onClick={() => {
                    setAppearance(mode);
                    setAppearancePreference(prefs, mode);
                  }}
                >
                  {translate(APPEARANCE_LABELS[mode])}
                </button>
              ))}
            </div>
          </div>
          <div className="jqv-settings__row">
            <label htmlFor="jqv-font-size">{translate("窗口字体大小")}</label>
            <div className="jqv-settings__font">
              <input id="jqv-font-size" type="range" min={12} max={20} step={1} value={fontSize} onChange={(e) => onFontSize(Number(e.target.value))} />
              <output htmlFor="jqv-font-size">{fontSize} pt</output>
              <button
                type="button"
                className="jqv-settings__icon"
                aria-label={translate("恢复默认字号")}
                title={translate("恢复默认字号（13 pt）")}
                disabled={fontSize === DEFAULT_FONT_SIZE}
                onClick={() => onFontSize(DEFAULT_FONT_SIZE)}
              >
                <RotateCcw size={14} aria-hidden />
              </button>
            </div>
          </div>
        </section>
        <section className="jqv-settings__section">
          <h2>{translate("编辑器")}</h2>
          <div className="jqv-settings__row">
            <label htmlFor="jqv-page-theme">{translate("页面主题")}</label>
            <select
              id="jqv-page-theme"
              value={pageTheme}
              onChange={(e) => {
                const theme = e.target.value as PageTheme;
                setPageTheme(theme);
                setPageThemePreference(prefs, theme);
              }}
            >
              {PAGE_THEMES.map((theme) => (
                <option key={theme} value={theme}>
                  {translate(PAGE_THEME_LABELS[theme])}
                </option>
              ))}
            </select>
          </div>
        </section>
        <section className="jqv-settings__section">
          <h2>{translate("系统")}</h2>
          <div className="jqv-settings__row">
            <label htmlFor="jqv-tray">{detectPlatform() === "windows" ? translate("在系统托盘显示图标") : translate("在菜单栏显示图标")}</label>
            <button
              id="jqv-tray"
              type="button"
              role="switch"
              aria-checked={tray}
              className={"jqv-settings__switch" + (tray ? " is-on" : "") + (trayBusy ? " is-busy" : "")}
              disabled={trayBusy}
              onClick={() => void onTray(!tray)}
            >
              <span aria-hidden />
            </button>
          </div>
          <div className="jqv-settings__row">
            <span>{translate("笔记存储位置")}</span>
            <div className="jqv-settings__storage">
              <code>{root ?? translate("正在读取…")}</code>
              <button type="button" className="jq-toolbar-btn" disabled={root === null} onClick={() => void onReveal()}>
                <FolderOpen size={14} aria-hidden />
                {revealLabel()}
              </button>
            </div>
          </div>
        </section>
        <section className="jqv-settings__section">
          <h2>{translate("备份与恢复")}</h2>
          <p className="jq-muted">{translate("导入 Markdown：先打开目标笔记本，再点击右下角的“导入”。")}</p>
          <div className="jqv-transfer-actions">
            <button type="button" disabled={transfer.busy} onClick={() => void transfer.run("backup")}>
              <Archive size={14} aria-hidden />
              {translate("备份笔记库")}
            </button>
            <button type="button" disabled={transfer.busy} onClick={() => void transfer.run("restore")}>
              <ArchiveRestore size={14} aria-hidden />
              {translate("恢复备份")}
            </button>
          </div>
          <TransferLine busyText={translate("处理中…")} {...transfer} />
        </section>
      </div>
    </section>
  );
}
