// The library icons shared by the frame, the editor and the printable page.
export { BuiltinIconSet, type BuiltinIcon, type BuiltinIconGroup } from "./builtinIconSet";
export { LegacyIconAliases, findBuiltinIcon, isIconImageSource, resolveIconId } from "./resolve";
