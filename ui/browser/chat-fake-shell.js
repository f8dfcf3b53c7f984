// The shell's page-side API as the chat window meets it, for the chat page in chromium: a chat
// folder in memory kept by the core store's rules (an entry set per chat write, numbered changes
// refused when stale, a sequence start handed out by every load, named loads and the active
// chat), a model that streams the given pieces at a fixed gap, and an island that counts what it
// is sent. window.__chatShell holds the counters.
// eslint-disable-next-line no-unused-vars
function installChatFakeShell({ files, activeChatId, pieces, gapMs }) {
  const SEQ_EPOCH_STEP = 2 ** 20;
  const folder = new Map(Object.entries(files));
  const applied = new Map();
  const handlers = new Map();
  const cancelled = new Set();
  const encoder = new TextEncoder();
  let highestSeq = 0;
  const counters = { islandSyncs: 0, islandBytes: 0, streamingSyncs: 0 };
  window.__chatShell = counters;
  // The first update of a streaming reply and the one that shows its last piece are handed to
  // window.__benchStreamMark when the bench gave one: the stream's span, timed from outside.
  const lastPiece = pieces[pieces.length - 1];
  const noteStreamingSync = (lines) => {
    counters.streamingSyncs++;
    const shown = lines[lines.length - 1]?.text ?? "";
    if (counters.streamingSyncs === 1 || shown.endsWith(lastPiece)) window.__benchStreamMark?.();
  };

  const emit = (event, payload) => {
    for (const handler of [...(handlers.get(event) ?? [])]) handler({ event, id: 0, payload });
  };
  const chatIdOf = (name) => (name !== "index.json" && name.endsWith(".json") ? name.slice(0, -5) : undefined);
  const setEntry = (id, entry) => {
    const index = JSON.parse(folder.get("index.json") ?? "{}");
    if (entry === null) delete index[id];
    else index[id] = entry;
    folder.set("index.json", JSON.stringify(index));
  };
  const load = (args) => {
    const names = Array.isArray(args.names) ? args.names.map(String) : undefined;
    if (names && args.activeChat === true && activeChatId !== "") names.push(`${activeChatId}.json`);
    highestSeq = (Math.floor(highestSeq / SEQ_EPOCH_STEP) + 1) * SEQ_EPOCH_STEP;
    const answer = {};
    for (const [name, text] of folder) {
      if (names && !names.includes(name)) continue;
      answer[name] = text;
    }
    return { files: answer, activeChatId, seq: highestSeq };
  };
  const change = (command, args) => {
    const name = String(args.name);
    const seq = typeof args.seq === "number" ? args.seq : undefined;
    if (seq !== undefined && seq <= (applied.get(name) ?? -Infinity)) throw `chat storage error: stale change of ${name}`;
    if (seq !== undefined) {
      applied.set(name, seq);
      highestSeq = Math.max(highestSeq, seq);
    }
    const id = chatIdOf(name);
    if (command === "chat_store_write") {
      folder.set(name, String(args.content));
      if (args.entry !== undefined && id !== undefined) setEntry(id, args.entry);
    } else {
      folder.delete(name);
      if (id !== undefined) setEntry(id, null);
    }
    return null;
  };
  const stream = (turnId) => {
    let next = 0;
    const step = () => {
      if (cancelled.has(turnId)) return;
      if (next === pieces.length) {
        emit("chat-turn-event", { turnId, kind: "done" });
        return;
      }
      const data = { candidates: [{ content: { role: "model", parts: [{ text: pieces[next++] }] } }] };
      emit("chat-turn-event", { turnId, kind: "chunk", data });
      setTimeout(step, gapMs);
    };
    setTimeout(step, gapMs);
  };
  const answer = (command, args) => {
    switch (command) {
      case "chat_store_load":
        return load(args);
      case "chat_store_write":
      case "chat_store_delete":
        return change(command, args);
      case "chat_turn_start":
        stream(String(args.turnId));
        return null;
      case "chat_turn_cancel":
        cancelled.add(String(args.turnId));
        return null;
      case "chat_tool_declarations":
        return [];
      case "chat_tool_label":
        return String(args.name);
      case "chat_context":
        return { persona: "You are Zanvel.", attachments: [] };
      case "chat_sync_island":
        counters.islandSyncs++;
        for (const line of args.lines ?? []) counters.islandBytes += encoder.encode(JSON.stringify(line)).length;
        if (args.streaming === true) noteStreamingSync(args.lines ?? []);
        return null;
      default:
        return null;
    }
  };
  window.__zanvelShell = {
    label: "chat",
    // The call written out as JSON text, as the shell's own page script sends it. Reading that
    // text is the core's work, off the page's thread: the store takes the arguments as they are.
    invoke(command, args = {}) {
      return new Promise((resolve, reject) => {
        try {
          JSON.stringify({ kind: "invoke", command: String(command), args: args ?? {} });
          const reply = answer(command, args ?? {});
          setTimeout(() => resolve(reply), 0);
        } catch (reason) {
          setTimeout(() => reject(reason), 0);
        }
      });
    },
    listen(event, handler) {
      const set = handlers.get(event) ?? new Set();
      set.add(handler);
      handlers.set(event, set);
      return Promise.resolve(() => set.delete(handler));
    },
    emit: () => Promise.resolve(),
    startDragging: () => Promise.resolve(),
  };
}
