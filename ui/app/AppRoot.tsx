// The application frame: sidebar, top bar with the tabs and the search box, the error banner,
// the close protocol and save problems, the search results, and the page or the split view.
// Keyed by the language, so every text is drawn again when it changes; the stores keep their state.
import { useEffect, useLayoutEffect, useRef, type ReactNode } from "react";
import { translate, translateError } from "../i18n/translate";
import { useLanguage } from "../i18n/useLanguage";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { useAppState, useRenderCount, useServices, useStore } from "./context";
import { ServicesProvider, type Services } from "./services";
import { DialogHost } from "./DialogHost";
import { bootstrapPageFromUrl } from "./pageRef";
import { PageView } from "./PageView";
import { SaveGuard } from "./SaveGuard";
import { SplitView } from "./SplitView";
import { TabBar } from "./TabBar";
import { dragRegionMouseDown } from "./windows";
import { blinkFieldCarets } from "./fieldCarets";
import { isInputMethodKey } from "../rules/keys";

const TREE_LISTED_MARK = "jq-tree-listed";

// Not drawn again as the text changes: the box holds what is typed, and the store's text is
// written to it only when it differs (cleared by Escape or by a chosen hit), so a key draws
// nothing of the top bar. An input method's composition is not a query yet: the tree and the
// results follow the box when it ends, and the store leaves the box alone meanwhile.
function SearchBox() {
  const store = useStore();
  const input = useRef<HTMLInputElement>(null);
  const composing = useRef(false);
  useLayoutEffect(() => {
    const follow = () => {
      const text = store.getState().searchText;
      if (input.current && !composing.current && input.current.value !== text) input.current.value = text;
    };
    follow();
    return store.subscribe(follow);
  }, [store]);
  return (
    <label className="jq-detail-search" data-no-window-drag="">
      <InterfaceIcon name="magnifying-glass" size={13} />
      <input
        ref={input}
        type="search"
        aria-label={translate("搜索笔记")}
        placeholder={translate("搜索")}
        defaultValue={store.getState().searchText}
        onChange={(e) => {
          if (!composing.current) store.setSearchText(e.target.value);
        }}
        onCompositionStart={() => {
          composing.current = true;
        }}
        onCompositionEnd={(e) => {
          composing.current = false;
          store.setSearchText(e.currentTarget.value);
        }}
        onKeyDown={(e) => {
          if (e.key !== "Escape") return;
          // The engine clears a search field on an Escape even while it cancels a composition.
          if (isInputMethodKey(e)) e.preventDefault();
          else store.setSearchText("");
        }}
      />
    </label>
  );
}

function TopBar() {
  const { api } = useServices();
  const split = useAppState((s) => s.split !== null);
  const collapsed = useAppState((s) => s.sidebarCollapsed);
  return (
    <div className={"jq-detail-top" + (collapsed ? " is-sidebar-collapsed" : "")} data-drag-region="" onMouseDown={(e) => dragRegionMouseDown(api, e)}>
      {split ? <div className="jq-detail-top__spacer" /> : <TabBar />}
      <SearchBox />
    </div>
  );
}

function ErrorBanner() {
  const store = useStore();
  const error = useAppState((s) => s.error);
  if (error === null) return null;
  return (
    <div className="jq-banner" role="alert">
      <span className="jq-banner__text">{translateError(error)}</span>
      <button type="button" className="jq-banner__close" onClick={store.clearError}>
        {translate("关闭")}
      </button>
    </div>
  );
}

function Frame() {
  useRenderCount("AppRoot");
  const { slots } = useServices();
  const split = useAppState((s) => s.split !== null);
  const selected = useAppState((s) => s.selected);
  const Sidebar = slots.sidebar;
  const SearchResults = slots.searchResults;
  return (
    <div className="jq-shell">
      <Sidebar />
      <div className="jq-main">
        <TopBar />
        <ErrorBanner />
        <SaveGuard />
        <SearchResults />
        {split ? (
          <SplitView />
        ) : (
          <div className="jq-main__body">
            <PageView page={selected} detached={false} />
          </div>
        )}
      </div>
      <DialogHost />
    </div>
  );
}

function Start({ children }: { children: ReactNode }) {
  const services = useServices();
  const { store } = services;
  const started = useRef(false);
  useEffect(() => store.followStorage(window), [store]);
  useEffect(() => blinkFieldCarets(document, services.api.caretBlinkMs()), [services.api]);
  useEffect(() => {
    // Once per window, even when StrictMode runs the effect twice.
    if (started.current) return;
    started.current = true;
    void (services.bootstrapped ?? store.bootstrap()).then(() => {
      // The start benchmark reads this: the first frame drawn after the tree reached the store.
      requestAnimationFrame(() => performance.mark(TREE_LISTED_MARK));
      const page = bootstrapPageFromUrl();
      if (page) return store.select(page);
    });
  }, [store]);
  return <>{children}</>;
}

export function AppRoot({ services }: { services: Services }) {
  const language = useLanguage();
  return (
    <ServicesProvider services={services}>
      <Start>
        <Frame key={language} />
      </Start>
    </ServicesProvider>
  );
}
