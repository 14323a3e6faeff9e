// Listed records compared by value, so that an unchanged one keeps the identity of the last one
// and components that compare by identity draw nothing for it.

/** Whether two records hold the same keys with identical values (one level deep). */
export function sameRecord(a: object, b: object): boolean {
  const ka = Object.keys(a);
  const kb = Object.keys(b);
  if (ka.length !== kb.length) return false;
  return ka.every((k) => Object.prototype.hasOwnProperty.call(b, k) && (a as Record<string, unknown>)[k] === (b as Record<string, unknown>)[k]);
}
