// Injected by the shell into each top-level document of the program's own origin, before any page
// script runs. It connects the QWebChannel transport and defines window.__QUORIN_SHELL__. The
// per-process key lives only in this closure; JSON and the transport are captured here, so later
// page scripts cannot watch the key go by.
(function () {
  "use strict";
  if (location.protocol !== "quorin:" || location.host !== "app" || window.top !== window) return;
  // The shell refuses every other navigation of this frame, but the engine commits "about:"
  // addresses without asking it: the page refuses those itself, before they happen.
  if (window.navigation) {
    const aboutUrl = /^about:/i;
    window.navigation.addEventListener("navigate", (event) => {
      if (event.cancelable && aboutUrl.test(event.destination.url)) event.preventDefault();
    });
  }
  const KEY = "@QUORIN_KEY@";
  const LABEL = "@QUORIN_LABEL@";
  const PLATFORM = "@QUORIN_PLATFORM@";
  const CARET_BLINK_MS = Number("@QUORIN_CARET_BLINK_MS@");
  const TEST_HOOKS = "@QUORIN_TEST_HOOKS@" === "on"; // only the test build says "on"
  const transport = window.qt && window.qt.webChannelTransport;
  if (!transport) return;
  // The engine's full collection, where the shell started the engine with --expose-gc.
  const collect = typeof window.gc === "function" ? window.gc : null;
  const json = Object.freeze({ parse: JSON.parse.bind(JSON), stringify: JSON.stringify.bind(JSON) });
  // Large answers are read from the program's own origin (the shell keeps them there once).
  const Request = window.XMLHttpRequest;
  const requestOpen = Request.prototype.open;
  const requestSend = Request.prototype.send;
  const later = window.queueMicrotask.bind(window);
  const QWebChannel = (function (JSON) {
    "use strict";
    // @QWEBCHANNEL_JS@
    return QWebChannel;
  })(json);

  const token = Array.from(crypto.getRandomValues(new Uint32Array(4)), (n) => n.toString(36)).join("");
  let bridge = null;
  const waiting = [];
  const pending = new Map();
  let nextId = 1;

  function reason(e) {
    return typeof e === "string" ? e : e && e.message ? String(e.message) : String(e);
  }

  function send(service, args, onRefused) {
    const go = () => bridge.call(KEY, token, 0, service, json.stringify(args === undefined ? null : args), (refusal) => {
      if (refusal && onRefused) onRefused(refusal);
    });
    if (bridge) go();
    else waiting.push(go);
  }

  function refuse(id, refusal) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    p.reject(refusal);
  }

  // Commands asked for in one turn of the page (the idle check's reads; the tree and the trash)
  // travel to the shell as one request, and their answers come back as one signal.
  const BATCHED_MAX = 16 * 1024;
  let batch = [];
  function sendBatch() {
    const requests = batch;
    batch = [];
    if (requests.length === 1) {
      const [id, service, text] = requests[0];
      bridge.call(KEY, token, id, service, text, (refusal) => refusal && refuse(id, refusal));
    } else if (requests.length > 1) {
      bridge.call(KEY, token, 0, "batch", json.stringify(requests), (refusals) => {
        if (!refusals) return;
        let each;
        try {
          each = json.parse(refusals);
        } catch (e) {
          each = requests.map(([id]) => [id, refusals]); // the whole batch was refused
        }
        for (const [id, refusal] of each) refuse(id, refusal);
      });
    }
  }

  // `asText`: a successful answer is handed over as its JSON text, unparsed (the tree's listing,
  // which the page compares with the last one before parsing it). Failures arrive as for any call.
  // Such a command's large answer is kept here, and the shell, told which one is held, answers
  // "the same" instead of sending megabytes that did not change. The page releases what it no
  // longer asks for (a closed note's text), and the shell then forgets its copy too.
  const kept = new Map(); // request text -> { path, text }
  const asked = new Set(); // request texts the shell may keep an answer for
  function call(service, args, asText) {
    return new Promise((resolve, reject) => {
      const id = nextId++;
      let text;
      let key = null;
      let held;
      try {
        text = json.stringify(args === undefined ? null : args);
        if (asText === true && service === "invoke") {
          key = text;
          held = kept.get(key);
          asked.add(key);
          text = json.stringify(Object.assign({}, args, held ? { keep: true, since: held.path } : { keep: true }));
        }
      } catch (e) {
        reject(reason(e));
        return;
      }
      // `held`: the answer this request named, which "the same" hands back even when a newer
      // one arrived meanwhile.
      pending.set(id, { resolve, reject, asText: asText === true, key, held, request: key !== null ? [args.command, args.args] : null });
      const go = () => {
        if (service === "invoke" && text.length < BATCHED_MAX) {
          if (batch.length === 0) later(sendBatch);
          batch.push([id, service, text]);
          return;
        }
        sendBatch(); // what was asked for before goes first
        bridge.call(KEY, token, id, service, text, (refusal) => refusal && refuse(id, refusal));
      };
      if (bridge) go();
      else waiting.push(go);
    });
  }

  // Events: the shell holds a window's events until this document is connected and resends what
  // was never handled; here an event waits until the page has a listener for it, then each is
  // handled once and in order.
  const handlers = new Map();
  const held = new Map();
  const seen = new Set();
  const resizedHandlers = new Set();

  function fire(seq, event, payload) {
    for (const h of Array.from(handlers.get(event) || [])) {
      try {
        h({ event, payload });
      } catch (e) {
        console.error(e);
      }
    }
    send("ack", { seq });
  }
  function hasHandlers(event) {
    const set = handlers.get(event);
    return !!set && set.size > 0;
  }
  function flush(event) {
    const queue = held.get(event);
    while (queue && queue.length && hasHandlers(event)) {
      const [seq, payload] = queue.shift();
      fire(seq, event, payload);
    }
    if (queue && queue.length === 0) held.delete(event);
  }
  function delivered(seq, event, payloadText) {
    if (seen.has(seq)) return;
    seen.add(seq);
    let payload = null;
    try {
      payload = json.parse(payloadText);
    } catch (e) {
      payload = null;
    }
    if (held.has(event) || !hasHandlers(event)) {
      if (!held.has(event)) held.set(event, []);
      held.get(event).push([seq, payload]);
      return;
    }
    fire(seq, event, payload);
  }

  function settleValue(id, ok, value) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (p.key !== null) kept.delete(p.key); // a short or failed answer: nothing large to hold
    if (ok) p.resolve(p.asText ? json.stringify(value) : value);
    else p.reject(typeof value === "string" ? value : json.stringify(value));
  }
  function settle(id, ok, text, path) {
    const p = pending.get(id);
    if (p && p.asText && ok) {
      pending.delete(id);
      if (p.key !== null) {
        if (path === undefined) kept.delete(p.key);
        else if (asked.has(p.key)) kept.set(p.key, { path, text });
        else releaseLater(p.request); // released while it was on its way: the shell let go too early
      }
      p.resolve(text);
      return;
    }
    let value;
    try {
      value = json.parse(text);
    } catch (e) {
      value = text;
    }
    settleValue(id, ok, value);
  }

  // Answers and events are handled in the order the shell sent them, also while a large answer
  // is still being read.
  const arrivals = [];
  let reading = false;
  function drain() {
    while (arrivals.length && !reading) arrivals.shift()();
  }
  function arrive(handle) {
    arrivals.push(handle);
    drain();
  }
  const UNREADABLE = "the answer could not be read from the shell";
  function same(id) {
    const p = pending.get(id);
    if (!p) return;
    pending.delete(id);
    if (p.held) p.resolve(p.held.text);
    else p.reject(UNREADABLE); // the shell answers so only for an answer held here
  }
  let released = [];
  function release(command, args) {
    let key;
    try {
      key = json.stringify({ command, args: args === undefined ? {} : args });
    } catch (e) {
      return;
    }
    kept.delete(key);
    if (asked.delete(key)) releaseLater([command, args === undefined ? {} : args]);
  }
  function releaseLater(request) {
    if (released.length === 0) later(() => send("release", released.splice(0)));
    released.push(request);
  }
  function readStored(id, ok, path) {
    reading = true;
    const request = new Request();
    const done = (text, readOk) => {
      reading = false;
      settle(id, readOk && ok, readOk ? text : json.stringify(UNREADABLE), readOk ? path : undefined);
      drain();
    };
    request.onload = () => done(request.responseText, true);
    request.onerror = () => done("", false);
    requestOpen.call(request, "GET", path);
    requestSend.call(request);
  }

  new QWebChannel(transport, (channel) => {
    bridge = channel.objects.bridge;
    bridge.answered.connect((callToken, id, ok, text) => {
      if (callToken === token) arrive(() => settle(id, ok, text));
    });
    bridge.answerStored.connect((callToken, id, ok, path) => {
      if (callToken === token) arrive(() => readStored(id, ok, path));
    });
    bridge.answerSame.connect((callToken, id) => {
      if (callToken === token) arrive(() => same(id));
    });
    bridge.answeredMany.connect((callToken, text) => {
      if (callToken !== token) return;
      let answers;
      try {
        answers = json.parse(text);
      } catch (e) {
        return;
      }
      for (const [id, ok, value, path] of answers) {
        if (path === undefined) arrive(() => settleValue(id, ok, value));
        else if (path === false) arrive(() => same(id));
        else arrive(() => readStored(id, ok, path));
      }
    });
    bridge.delivered.connect((seq, event, payloadText) => arrive(() => delivered(seq, event, payloadText)));
    bridge.resized.connect(() => {
      for (const h of Array.from(resizedHandlers)) {
        try {
          h();
        } catch (e) {
          console.error(e);
        }
      }
    });
    for (const go of waiting.splice(0)) go();
    send("ready", null);
  });

  function register(set, handler) {
    const entry = (...a) => handler(...a);
    set.add(entry);
    return () => {
      set.delete(entry);
    };
  }

  const shell = {
    windowLabel: LABEL,
    platform: PLATFORM,
    caretBlinkMs: CARET_BLINK_MS,
    invoke(command, args) {
      if (typeof command !== "string") return Promise.reject("a command name is a string");
      return call("invoke", { command, args: args === undefined ? {} : args });
    },
    invokeText(command, args) {
      if (typeof command !== "string") return Promise.reject("a command name is a string");
      return call("invoke", { command, args: args === undefined ? {} : args }, true);
    },
    releaseText(command, args) {
      if (typeof command === "string") release(command, args);
    },
    listen(event, handler) {
      if (typeof event !== "string" || typeof handler !== "function")
        return Promise.reject("listen needs an event name and a handler function");
      if (!handlers.has(event)) handlers.set(event, new Set());
      const remove = register(handlers.get(event), handler);
      if (held.has(event)) setTimeout(() => flush(event), 0);
      return Promise.resolve(remove);
    },
    collectGarbage() {
      if (collect) collect();
    },
    localFileUrl(path) {
      return "quorin-file://localhost/" + encodeURIComponent(String(path));
    },
    dialog: Object.freeze({
      open: (options) => call("dialog.open", options || {}),
      save: (options) => call("dialog.save", options || {}),
    }),
    openExternal: (url) => call("openExternal", { url }),
    windows: Object.freeze({
      create: (label, options) => call("windows.create", { label, options: options || {} }),
      list: () => call("windows.list", {}),
      close: (label) => call("windows.close", { label: label === undefined ? null : label }),
      minimize: () => call("windows.minimize", {}),
      setFullscreen: (on) => call("windows.setFullscreen", { on: !!on }),
      isFullscreen: () => call("windows.isFullscreen", {}),
      startDragging: () => call("windows.startDragging", {}),
      onResized: (handler) =>
        typeof handler === "function"
          ? Promise.resolve(register(resizedHandlers, handler))
          : Promise.reject("onResized needs a handler function"),
    }),
  };
  if (TEST_HOOKS) shell.testHooks = true;
  Object.defineProperty(window, "__QUORIN_SHELL__", {
    value: Object.freeze(shell),
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
