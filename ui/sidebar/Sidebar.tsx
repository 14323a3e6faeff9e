// The left column of every window: the drag strip with the window controls, the brand and the
// new-note button, the home row, the notebook tree, and the footer with the import status, the
// trash and the settings. It keeps no library data: it draws the store and calls its actions.
import { useCallback, useMemo, useRef, useState } from "react";
import type { NoteSummary, NotebookNode } from "../records/backend";
import { translate } from "../i18n/translate";
import { revealLabel } from "../rules/platform";
import { ContextMenu, type ContextMenuItem } from "../components/ContextMenu";
import { InterfaceIcon } from "../components/InterfaceIcon";
import { TransferLine } from "../components/TransferLine";
import { useAppState, useRenderCount, useServices, useStore } from "../app/context";
import { useWorkspaceBrand } from "../app/brand";
import { useTransferRunner, type TransferRunnerHandle } from "../app/transfer";
import { WindowControls } from "../app/WindowControls";
import { dragRegionMouseDown } from "../app/windows";
import type { AppStore } from "../app/AppStore";
import type { DialogService } from "../app/dialogs";
import { IconPicker } from "./IconPicker";
import { MoveNoteDialog } from "./MoveNoteDialog";
import { NotebookTree, type TreeRowEvents } from "./NotebookTree";
import { SidebarRow } from "./SidebarRow";
import { SidebarResizer } from "./SidebarResizer";
import { lastSegment, notebookSiblings, shiftedOrder, type TreeRow } from "./treeRules";

const COLLAPSED_WIDTH = 56;

type MenuState = { x: number; y: number; row: TreeRow };
type IconState = { kind: "note" | "notebook"; path: string; current: string };

/** The sidebar's questions to the user, each followed by its store action. */
function sidebarActions(store: AppStore, dialogs: DialogService) {
  const ignore = () => {};
  const renameNote = async (path: string, title: string) => {
    const value = await dialogs.prompt({ title: translate("重命名笔记"), label: translate("标题"), initialValue: title });
    if (value) await store.renameNote(path, value).catch(ignore);
  };
  const renameNotebook = async (path: string, name: string) => {
    const value = await dialogs.prompt({ title: translate("重命名笔记本"), label: translate("名称"), initialValue: name });
    if (value) await store.renameNotebook(path, value);
  };
  return {
    renameNote,
    renameNotebook,
    /** Every note or notebook made here is shown and offered for naming at once. */
    afterNote: (made: Promise<string>) => made.then((path) => renameNote(path, lastSegment(path)), ignore),
    afterNotebook: (made: Promise<string>) => made.then((path) => renameNotebook(path, lastSegment(path)), ignore),
    deleteNote: async (note: NoteSummary) => {
      const ok = await dialogs.confirm({
        title: translate("删除笔记"),
        message: translate("确定将「{0}」移到回收站？", note.title),
        confirmLabel: translate("移到回收站"),
        danger: true,
      });
      if (ok) await store.deleteNote(note.id);
    },
    deleteNotebook: async (nb: NotebookNode) => {
      const ok = await dialogs.confirm({
        title: translate("删除笔记本"),
        message: translate("确定将笔记本「{0}」及其全部内容移到回收站？", nb.name),
        confirmLabel: translate("移到回收站"),
        danger: true,
      });
      if (ok) await store.deleteNotebook(nb.id);
    },
    /** Moves a notebook one place among its siblings, as the tree stands now. */
    shift: (nb: NotebookNode, delta: -1 | 1) => {
      const order = shiftedOrder(notebookSiblings(store.getState().notebooks, nb.parentPath), nb.id, delta);
      if (order) void store.reorderNotebooks(nb.parentPath, order);
    },
  };
}

type Actions = ReturnType<typeof sidebarActions>;

function notebookMenu(
  nb: NotebookNode,
  siblings: readonly NotebookNode[],
  store: AppStore,
  actions: Actions,
  runner: Pick<TransferRunnerHandle, "busy" | "run">,
  setIcon: (s: IconState) => void,
): ContextMenuItem[] {
  const at = siblings.findIndex((s) => s.id === nb.id);
  return [
    { id: "create-note", label: translate("新建笔记"), onSelect: () => void actions.afterNote(store.createNoteInNotebook(nb.id)) },
    {
      id: "import",
      label: translate("导入"),
      disabled: runner.busy,
      submenu: [
        { id: "import-files", label: translate("Markdown 文件…"), onSelect: () => void runner.run("files", nb.id) },
        { id: "import-folder", label: translate("文件夹中的 Markdown…"), onSelect: () => void runner.run("folder", nb.id) },
      ],
    },
    ...(nb.parentPath === null
      ? [{ id: "create-child", label: translate("新建文件夹"), onSelect: () => void actions.afterNotebook(store.createChildNotebook(nb.id)) }]
      : []),
    { id: "sep-1", separator: true },
    { id: "rename", label: translate("重命名"), onSelect: () => void actions.renameNotebook(nb.id, nb.name) },
    { id: "move-up", label: translate("上移"), disabled: at <= 0, onSelect: () => actions.shift(nb, -1) },
    { id: "move-down", label: translate("下移"), disabled: at < 0 || at >= siblings.length - 1, onSelect: () => actions.shift(nb, 1) },
    { id: "icon", label: translate("更改图标…"), onSelect: () => setIcon({ kind: "notebook", path: nb.id, current: nb.icon }) },
    { id: "finder", label: revealLabel(), onSelect: () => void store.revealPath(nb.id) },
    { id: "sep-2", separator: true },
    { id: "delete", label: translate("删除笔记本"), danger: true, onSelect: () => void actions.deleteNotebook(nb) },
  ];
}

function noteMenu(
  note: NoteSummary,
  favorite: boolean,
  store: AppStore,
  actions: Actions,
  setIcon: (s: IconState) => void,
  setMove: (path: string) => void,
): ContextMenuItem[] {
  return [
    { id: "favorite", label: translate(favorite ? "取消收藏" : "收藏"), onSelect: () => store.toggleFavorite({ note: note.id }) },
    { id: "rename", label: translate("重命名"), onSelect: () => void actions.renameNote(note.id, note.title) },
    { id: "icon", label: translate("更改图标…"), onSelect: () => setIcon({ kind: "note", path: note.id, current: note.icon }) },
    { id: "move", label: translate("移动笔记…"), onSelect: () => setMove(note.id) },
    { id: "finder", label: revealLabel(), onSelect: () => void store.revealPath(note.id) },
    { id: "sep", separator: true },
    { id: "delete", label: translate("删除笔记"), danger: true, onSelect: () => void actions.deleteNote(note) },
  ];
}

function SidebarTop({ collapsed }: { collapsed: boolean }) {
  const { api, store } = useServices();
  const label = translate(collapsed ? "展开侧边栏" : "收起侧边栏");
  return (
    <>
      <div className="jq-sidebar__traffic" data-drag-region="" onMouseDown={(e) => dragRegionMouseDown(api, e)}>
        <WindowControls />
        <span className="jq-sidebar__traffic-fill" />
        <button type="button" className="jq-sidebar__traffic-btn" title={label} aria-label={label} onClick={store.toggleSidebar}>
          <InterfaceIcon name={collapsed ? "sidebar-right" : "sidebar-left"} size={17} />
        </button>
      </div>
      <div className="jq-sidebar__rule" />
    </>
  );
}

function Brand({ onNewNote }: { onNewNote: () => void }) {
  const store = useStore();
  const brand = useWorkspaceBrand();
  return (
    <div className="jq-sidebar__title">
      <button type="button" className="jq-sidebar__logo" title={translate("回到工作台")} onClick={() => void store.select("workspaceHome")}>
        <img src={brand.logo} alt="" width={22} height={22} draggable={false} />
        <span className="jq-sidebar__brand-name" title={brand.name}>
          {brand.name}
        </span>
      </button>
      <button type="button" className="jq-new-note" onClick={onNewNote}>
        <InterfaceIcon name="pencil-square" size={12} />
        <span>{translate("新建笔记")}</span>
      </button>
    </div>
  );
}

export function Sidebar() {
  useRenderCount("Sidebar");
  const { store, dialogs } = useServices();
  const collapsed = useAppState((s) => s.sidebarCollapsed);
  const width = useAppState((s) => s.sidebarWidth);
  const selected = useAppState((s) => s.selected);
  const trashCount = useAppState((s) => s.trashCount);
  const runner = useTransferRunner(null, null);
  const [resizing, setResizing] = useState(false);
  const [menu, setMenu] = useState<MenuState | null>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const [icon, setIcon] = useState<IconState | null>(null);
  const scroll = useRef<HTMLDivElement>(null);
  const actions = useMemo(() => sidebarActions(store, dialogs), [store, dialogs]);

  const events = useMemo<TreeRowEvents>(
    () => ({
      menu: (row, x, y) => setMenu({ x, y, row }),
      rename: (row) =>
        void (row.kind === "note" ? actions.renameNote(row.note.id, row.note.title) : actions.renameNotebook(row.notebook.id, row.notebook.name)),
    }),
    [actions],
  );
  const closeMenu = useCallback(() => setMenu(null), []);
  const closeMove = useCallback(() => setMoving(null), []);
  const closeIcon = useCallback(() => setIcon(null), []);
  const newNote = () => void actions.afterNote(store.createQuickNote());

  const { busy, run } = runner;
  const menuItems = useMemo<ContextMenuItem[]>(() => {
    if (!menu) return [];
    const s = store.getState();
    return menu.row.kind === "notebook"
      ? notebookMenu(menu.row.notebook, notebookSiblings(s.notebooks, menu.row.notebook.parentPath), store, actions, { busy, run }, setIcon)
      : noteMenu(menu.row.note, s.favoriteKeys.includes("note:" + menu.row.note.id), store, actions, setIcon, setMoving);
  }, [menu, busy, run, store, actions]);

  const is = (page: string) => selected === page;
  const iconTitle = (text: string) => (collapsed ? undefined : translate(text));
  return (
    <aside
      className={"jq-sidebar" + (collapsed ? " is-collapsed" : "") + (resizing ? " is-resizing" : "")}
      style={{ width: collapsed ? COLLAPSED_WIDTH : width }}
    >
      <SidebarTop collapsed={collapsed} />
      {collapsed ? (
        <div className="jq-sidebar__title is-collapsed">
          <button type="button" className="jq-sidebar__new-icon" title={translate("新建笔记")} aria-label={translate("新建笔记")} onClick={newNote}>
            <InterfaceIcon name="pencil-square" size={16} />
          </button>
        </div>
      ) : (
        <Brand onNewNote={newNote} />
      )}
      <div className="jq-sidebar__scroll" ref={scroll}>
        {!collapsed && <div className="jq-sidebar__heading">{translate("笔记")}</div>}
        <SidebarRow
          icon={<InterfaceIcon name="home" size={13} />}
          title={iconTitle("笔记")}
          label={translate("笔记")}
          selected={is("workspaceHome")}
          onClick={() => void store.select("workspaceHome")}
        />
        {!collapsed && (
          <>
            <div className="jq-sidebar__section">
              <span>{translate("文档结构")}</span>
              <button
                type="button"
                className="jq-sidebar__section-btn"
                title={translate("新建笔记本")}
                aria-label={translate("新建笔记本")}
                onClick={() => void actions.afterNotebook(store.createRootNotebook())}
              >
                <InterfaceIcon name="plus" size={11} />
              </button>
            </div>
            <NotebookTree scrollRef={scroll} events={events} />
          </>
        )}
      </div>
      <div className="jq-sidebar__footer">
        {!collapsed && <TransferLine className="jq-sidebar__transfer" busyText={translate("导入中…")} {...runner} />}
        <SidebarRow
          icon={<InterfaceIcon name="trash" size={13} />}
          title={iconTitle("回收站")}
          label={translate("回收站")}
          count={collapsed ? undefined : trashCount}
          selected={is("trash")}
          onClick={() => void store.select("trash")}
        />
        <SidebarRow
          icon={<InterfaceIcon name="cog-6-tooth" size={13} />}
          title={iconTitle("设置")}
          label={translate("设置")}
          selected={is("settings")}
          onClick={() => void store.select("settings")}
        />
      </div>
      {!collapsed && <SidebarResizer width={width} onResizing={setResizing} />}
      {menu && <ContextMenu x={menu.x} y={menu.y} items={menuItems} onClose={closeMenu} />}
      {moving !== null && (
        <MoveNoteDialog
          title={translate("移动笔记")}
          notebooks={store.getState().notebooks}
          onCancel={closeMove}
          onConfirm={(to) => {
            setMoving(null);
            void store.moveNote(moving, to);
          }}
        />
      )}
      {icon && (
        <IconPicker
          kind={icon.kind}
          title={translate(icon.kind === "note" ? "更改笔记图标" : "更改笔记本图标")}
          current={icon.current}
          onCancel={closeIcon}
          onPick={({ icon: chosen }) => {
            setIcon(null);
            void (icon.kind === "note" ? store.setNoteAppearance(icon.path, chosen, null) : store.setNotebookAppearance(icon.path, chosen, null));
          }}
        />
      )}
    </aside>
  );
}
