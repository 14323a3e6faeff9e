// The program's own library icons: coloured drawings that mark notebooks, notes and
// callouts. Plain data (SVG markup, view box 0 0 24 24, no default fill) so that the
// frame, the editor and the printable page draw the same icons without React.
// Labels are translation keys: pass them through `translate` where they are shown.

export type BuiltinIconGroup = "folder" | "note" | "mark";

export interface BuiltinIcon {
  readonly id: string;
  readonly label: string;
  readonly group: BuiltinIconGroup;
  readonly svg: string;
}

/** An SVG document of the set: fills the box it is put in, nothing filled by default. */
export function iconSvg(body: string): string {
  return `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="100%" height="100%" fill="none">${body}</svg>`;
}

/** The folder in three parts; "currentColor" for all three gives the plain folder. */
function folderSvg(front: string, tab: string, back: string): string {
  return iconSvg(
    `<path d="M3 7a1.5 1.5 0 0 1 1.5-1.5h15A1.5 1.5 0 0 1 21 7v10.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" fill="${back}"/>` +
      `<path d="M3 5.5A1.5 1.5 0 0 1 4.5 4h4.4a1.5 1.5 0 0 1 1.1.5l1.5 1.7H3z" fill="${tab}"/>` +
      `<path d="M3 10a1.5 1.5 0 0 1 1.5-1.5h15A1.5 1.5 0 0 1 21 10v7.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" fill="${front}"/>`,
  );
}

// The plain folder takes its surroundings' colour; depth comes from opacity alone.
const plainFolder = iconSvg(
  `<path d="M3 7a1.5 1.5 0 0 1 1.5-1.5h15A1.5 1.5 0 0 1 21 7v10.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" fill="currentColor" fill-opacity="0.45"/>` +
    `<path d="M3 5.5A1.5 1.5 0 0 1 4.5 4h4.4a1.5 1.5 0 0 1 1.1.5l1.5 1.7H3z" fill="currentColor" fill-opacity="0.7"/>` +
    `<path d="M3 10a1.5 1.5 0 0 1 1.5-1.5h15A1.5 1.5 0 0 1 21 10v7.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 17.5z" fill="currentColor"/>`,
);

const drawings: Record<string, string> = {
  document: iconSvg(
    `<path d="M6.5 2.5h7.8L19 7.2v12.8a1.5 1.5 0 0 1-1.5 1.5h-11A1.5 1.5 0 0 1 5 20V4a1.5 1.5 0 0 1 1.5-1.5z" fill="#F8FAFC" stroke="#94A3B8" stroke-width="1.2"/>` +
      `<path d="M14.3 2.5v3.4a1.3 1.3 0 0 0 1.3 1.3H19z" fill="#CBD5E1"/>` +
      `<path d="M8 11h8M8 14h8M8 17h5" stroke="#3B82F6" stroke-width="1.4" stroke-linecap="round"/>`,
  ),
  book: iconSvg(
    `<path d="M5 4.5A2 2 0 0 1 7 2.5h11.5v16H7a2 2 0 0 0-2 2z" fill="#EF4444"/>` +
      `<path d="M5 20.5a2 2 0 0 1 2-2h11.5v3H7a2 2 0 0 1-2-1z" fill="#FEF3C7" stroke="#D97706" stroke-width="0.8"/>` +
      `<path d="M9 6.5h6M9 9h4" stroke="#FEE2E2" stroke-width="1.3" stroke-linecap="round"/>`,
  ),
  notebook: iconSvg(
    `<rect x="5.5" y="2.5" width="14" height="19" rx="2" fill="#6366F1"/>` +
      `<rect x="10" y="6" width="7" height="4" rx="0.8" fill="#E0E7FF"/>` +
      `<path d="M4 6h3M4 10h3M4 14h3M4 18h3" stroke="#CBD5E1" stroke-width="1.6" stroke-linecap="round"/>`,
  ),
  memo: iconSvg(
    `<path d="M4.5 3.5h15v11l-6 6h-9z" fill="#FDE047"/>` +
      `<path d="M19.5 14.5h-4.5a1.5 1.5 0 0 0-1.5 1.5v4.5z" fill="#EAB308"/>` +
      `<path d="M7.5 8h9M7.5 11h9M7.5 14h4" stroke="#A16207" stroke-width="1.2" stroke-linecap="round"/>`,
  ),
  star: iconSvg(
    `<path d="M12 2.8l2.7 5.6 6.1.9-4.4 4.3 1 6.1L12 16.8l-5.4 2.9 1-6.1-4.4-4.3 6.1-.9z" fill="#FBBF24" stroke="#F59E0B" stroke-width="1.2" stroke-linejoin="round"/>`,
  ),
  heart: iconSvg(
    `<path d="M12 20.5S3 15.2 3 9a4.5 4.5 0 0 1 9-1.2A4.5 4.5 0 0 1 21 9c0 6.2-9 11.5-9 11.5z" fill="#F43F5E"/>` +
      `<path d="M7 7.5a2 2 0 0 0-1.6 2" stroke="#FECDD3" stroke-width="1.3" stroke-linecap="round"/>`,
  ),
  lightbulb: iconSvg(
    `<path d="M12 2.5a6.5 6.5 0 0 0-3.9 11.7c.6.5.9 1.1.9 1.8v.5h6V16c0-.7.3-1.3.9-1.8A6.5 6.5 0 0 0 12 2.5z" fill="#FDE047" stroke="#EAB308" stroke-width="1"/>` +
      `<path d="M9.2 18h5.6M9.8 20.3h4.4" stroke="#64748B" stroke-width="1.6" stroke-linecap="round"/>` +
      `<path d="M10.5 13.5l1.5-3 1.5 3" stroke="#CA8A04" stroke-width="1" stroke-linecap="round" stroke-linejoin="round"/>`,
  ),
  rocket: iconSvg(
    `<path d="M12 2.5c3 2.4 4.2 5.7 4 9.5l-1.6 4h-4.8L8 12c-.2-3.8 1-7.1 4-9.5z" fill="#E2E8F0" stroke="#94A3B8" stroke-width="0.8"/>` +
      `<circle cx="12" cy="9" r="1.9" fill="#38BDF8" stroke="#0369A1" stroke-width="0.8"/>` +
      `<path d="M8.2 11.5L5.5 14.5v2.5l3-1.2zM15.8 11.5l2.7 3v2.5l-3-1.2z" fill="#EF4444"/>` +
      `<path d="M10 16.5h4c0 2.2-1 3.8-2 5-1-1.2-2-2.8-2-5z" fill="#F97316"/>`,
  ),
  leaf: iconSvg(
    `<path d="M19.5 3.5C11 3.5 4.5 8 4.5 15c0 1.6.4 3 1 4.2C16 19 19.5 12 19.5 3.5z" fill="#22C55E"/>` +
      `<path d="M4 21c2.5-5 6.5-9.5 11.5-13" stroke="#15803D" stroke-width="1.4" stroke-linecap="round"/>`,
  ),
  flame: iconSvg(
    `<path d="M12 2.5c.5 3.2 5.5 5.6 5.5 11a5.5 5.5 0 0 1-11 0c0-2.4 1.1-4 2.3-5.2.2 1.6.8 2.6 1.8 3.2C10.3 8.3 10.8 5 12 2.5z" fill="#F97316"/>` +
      `<path d="M12 12c.3 1.8 2.8 2.8 2.8 5.2a2.8 2.8 0 0 1-5.6 0c0-1.8 1.4-2.8 2.8-5.2z" fill="#FACC15"/>`,
  ),
  music: iconSvg(
    `<path d="M9 17V5.5l11-2.5v11.5" stroke="#7C3AED" stroke-width="1.6" stroke-linejoin="round"/>` +
      `<path d="M9 8l11-2.5" stroke="#7C3AED" stroke-width="1.6"/>` +
      `<ellipse cx="6.5" cy="17.5" rx="3" ry="2.4" fill="#8B5CF6"/>` +
      `<ellipse cx="17.5" cy="15" rx="3" ry="2.4" fill="#8B5CF6"/>`,
  ),
  camera: iconSvg(
    `<path d="M3 8.5A1.5 1.5 0 0 1 4.5 7h3l1.5-2.5h6L16.5 7h3A1.5 1.5 0 0 1 21 8.5v10a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z" fill="#475569"/>` +
      `<circle cx="12" cy="13.3" r="4.3" fill="#1E293B"/>` +
      `<circle cx="12" cy="13.3" r="2.8" fill="#38BDF8"/>` +
      `<circle cx="11" cy="12.3" r="0.9" fill="#E0F2FE"/>` +
      `<rect x="17" y="9" width="2.2" height="1.4" rx="0.5" fill="#FBBF24"/>`,
  ),
  code: iconSvg(
    `<rect x="2.5" y="3.5" width="19" height="17" rx="3" fill="#1E293B"/>` +
      `<path d="M9 9l-3 3 3 3M15 9l3 3-3 3" stroke="#38BDF8" stroke-width="1.7" stroke-linecap="round" stroke-linejoin="round"/>` +
      `<path d="M13 8l-2 8" stroke="#F472B6" stroke-width="1.7" stroke-linecap="round"/>`,
  ),
  brain: iconSvg(
    `<path d="M11.5 4.2A3 3 0 0 0 6.3 5.5 3.2 3.2 0 0 0 4 10a3.3 3.3 0 0 0 .8 5.2A3.2 3.2 0 0 0 8 19.8a3 3 0 0 0 3.5.3z" fill="#F9A8D4" stroke="#DB2777" stroke-width="1"/>` +
      `<path d="M12.5 4.2a3 3 0 0 1 5.2 1.3A3.2 3.2 0 0 1 20 10a3.3 3.3 0 0 1-.8 5.2 3.2 3.2 0 0 1-3.2 4.6 3 3 0 0 1-3.5.3z" fill="#F9A8D4" stroke="#DB2777" stroke-width="1"/>` +
      `<path d="M7 9.5c1.2 0 2 .8 2 2M17 9.5c-1.2 0-2 .8-2 2M8 15c1 0 1.8-.5 2.2-1.3M16 15c-1 0-1.8-.5-2.2-1.3" stroke="#DB2777" stroke-width="1" stroke-linecap="round"/>`,
  ),
  sparkles: iconSvg(
    `<path d="M10 3.5l1.6 4.9 4.9 1.6-4.9 1.6L10 16.5l-1.6-4.9L3.5 10l4.9-1.6z" fill="#FBBF24"/>` +
      `<path d="M17.5 13l.9 2.6 2.6.9-2.6.9-.9 2.6-.9-2.6-2.6-.9 2.6-.9z" fill="#F59E0B"/>` +
      `<path d="M18 3l.6 1.4L20 5l-1.4.6L18 7l-.6-1.4L16 5l1.4-.6z" fill="#FDE68A"/>`,
  ),
  bookmark: iconSvg(
    `<path d="M6.5 2.5h11A1.5 1.5 0 0 1 19 4v17.2l-7-4.4-7 4.4V4a1.5 1.5 0 0 1 1.5-1.5z" fill="#EF4444"/>` +
      `<path d="M8.5 6.5h7" stroke="#FECACA" stroke-width="1.4" stroke-linecap="round"/>`,
  ),
  pin: iconSvg(
    `<path d="M12 15v6.5" stroke="#64748B" stroke-width="1.8" stroke-linecap="round"/>` +
      `<path d="M8.5 3h7l-1 5.5 3 3.5v2h-11v-2l3-3.5z" fill="#EF4444" stroke="#B91C1C" stroke-width="0.8" stroke-linejoin="round"/>` +
      `<path d="M10.5 5v3.5" stroke="#FCA5A5" stroke-width="1.1" stroke-linecap="round"/>`,
  ),
  coffee: iconSvg(
    `<path d="M8 2.8c-.8 1 .8 1.6 0 2.7M11.5 2.8c-.8 1 .8 1.6 0 2.7M15 2.8c-.8 1 .8 1.6 0 2.7" stroke="#94A3B8" stroke-width="1.2" stroke-linecap="round"/>` +
      `<path d="M17.5 10h1a2.5 2.5 0 0 1 0 5h-1.3" stroke="#92400E" stroke-width="1.6"/>` +
      `<path d="M4 8h14v6.5A5.5 5.5 0 0 1 12.5 20h-3A5.5 5.5 0 0 1 4 14.5z" fill="#B45309"/>` +
      `<path d="M5 9.2h12" stroke="#78350F" stroke-width="1.6" stroke-linecap="round"/>` +
      `<path d="M3 21h16" stroke="#92400E" stroke-width="1.5" stroke-linecap="round"/>`,
  ),
};

const folderColours: [id: string, label: string, front: string, tab: string, back: string][] = [
  ["folder-blue", "蓝文件夹", "#5B9DFF", "#3B82F6", "#2563EB"],
  ["folder-green", "绿文件夹", "#4ADE80", "#22C55E", "#16A34A"],
  ["folder-orange", "橙文件夹", "#FB923C", "#F97316", "#EA580C"],
  ["folder-purple", "紫文件夹", "#C084FC", "#A855F7", "#9333EA"],
  ["folder-pink", "粉文件夹", "#F9A8D4", "#EC4899", "#DB2777"],
  ["folder-teal", "青文件夹", "#5EEAD4", "#14B8A6", "#0D9488"],
];

const others: [id: string, group: BuiltinIconGroup, label: string][] = [
  ["document", "note", "文档"],
  ["book", "note", "书本"],
  ["notebook", "note", "笔记本"],
  ["memo", "note", "便笺"],
  ["star", "mark", "星星"],
  ["heart", "mark", "爱心"],
  ["lightbulb", "mark", "灵感"],
  ["rocket", "mark", "火箭"],
  ["leaf", "mark", "叶子"],
  ["flame", "mark", "火焰"],
  ["music", "mark", "音乐"],
  ["camera", "mark", "相机"],
  ["code", "mark", "代码"],
  ["brain", "mark", "思维"],
  ["sparkles", "mark", "闪光"],
  ["bookmark", "mark", "书签"],
  ["pin", "mark", "图钉"],
  ["coffee", "mark", "咖啡"],
];

/** The 25 built-in icons in the order of every icon grid. */
export const BuiltinIconSet: readonly BuiltinIcon[] = Object.freeze([
  { id: "folder", label: "文件夹", group: "folder", svg: plainFolder },
  ...folderColours.map(([id, label, front, tab, back]): BuiltinIcon => ({ id, label, group: "folder", svg: folderSvg(front, tab, back) })),
  ...others.map(([id, group, label]): BuiltinIcon => ({ id, label, group, svg: drawings[id] })),
]);
