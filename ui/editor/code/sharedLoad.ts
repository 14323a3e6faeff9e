// A module fetched on first use and shared by every caller; a failed load is dropped, so
// the next caller tries again.
export interface SharedLoad<T> {
  (): Promise<T>;
  /** The module once it has loaded, else null. */
  loaded(): T | null;
}

export function sharedLoad<T>(load: () => Promise<T>): SharedLoad<T> {
  let pending: Promise<T> | null = null;
  let value: T | null = null;
  const get = () =>
    (pending ??= load().then(
      (v) => (value = v),
      (err) => {
        pending = null;
        throw err;
      },
    ));
  return Object.assign(get, { loaded: () => value });
}
