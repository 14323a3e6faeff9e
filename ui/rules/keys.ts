// A key the input method takes is the composition's, not the page's: the Escape that cancels a
// composition, the Enter that commits one. The engine marks it `isComposing`, or reports it as
// key "Process" with keyCode 229.

/** The key belongs to an input method's composition; a handler leaves it alone. */
export function isInputMethodKey(e: { isComposing?: boolean; keyCode?: number; nativeEvent?: { isComposing?: boolean } }): boolean {
  return e.isComposing === true || e.nativeEvent?.isComposing === true || e.keyCode === 229;
}
