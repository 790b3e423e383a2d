// Unit tests under node: node has no localStorage, so the tests get one in memory with the
// browser's interface (items as strings, key(i), length, a quota), and the browser store's code
// runs as it does in a page. Tests break it on purpose by replacing its methods.
if (typeof globalThis.localStorage === 'undefined') {
  const items = new Map();
  const storage = {
    quotaBytes: 5 * 1024 * 1024,
    get length() { return items.size; },
    key(i) { return i >= 0 && i < items.size ? Array.from(items.keys())[i] : null; },
    getItem(k) { k = String(k); return items.has(k) ? items.get(k) : null; },
    setItem(k, v) {
      k = String(k); v = String(v);
      let used = 0;
      // No destructuring here: Emscripten's JS optimizer parses an older JavaScript.
      items.forEach(function (value, name) { if (name !== k) used += 2 * (name.length + value.length); });
      if (used + 2 * (k.length + v.length) > this.quotaBytes) {
        const e = new Error("The quota has been exceeded.");
        e.name = "QuotaExceededError";
        throw e;
      }
      items.set(k, v);
    },
    removeItem(k) { items.delete(String(k)); },
    clear() { items.clear(); },
  };
  Object.defineProperty(globalThis, 'localStorage', { value: storage, configurable: true, writable: true });
}
