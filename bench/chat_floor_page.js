// The bare floor of bench/chat_stream, the same in both engines: a thread of the given messages as
// plain bubbles beside an empty column as wide as the chat list, then a user line and a reply
// whose paragraph grows by one piece a step, the end kept in view, as the chat window shows a
// streaming reply with none of its own work. chatFloor.build(texts) lays the thread out;
// chatFloor.stream(pieces, gapMs) adds the pieces gapMs apart (a piece's **words** in bold) and
// sets window.__floorDone once the last one is in.
(() => {
  const STYLE = `
    html, body { margin: 0; height: 100%; }
    body { display: flex; background: #111216; color: rgba(255, 255, 255, .96); font: 13px system-ui, sans-serif; }
    .floor-side { width: 224px; flex-shrink: 0; border-right: 1px solid rgba(255, 255, 255, .08); }
    .floor-thread { flex: 1; min-width: 0; overflow-y: auto; padding: 18px 22px; }
    .floor-row { display: flex; margin-top: 14px; }
    .floor-row--user { justify-content: flex-end; }
    .floor-bubble { max-width: min(82%, 640px); padding: 9px 13px; border-radius: 16px; box-sizing: border-box; }
    .floor-row--user .floor-bubble { background: rgba(56, 189, 247, .92); white-space: pre-wrap; }
    .floor-row--reply .floor-bubble { background: #1b1c22; border: 1px solid rgba(255, 255, 255, .08); }
    .floor-bubble p { margin: 0; font-size: 13.5px; line-height: 1.5; overflow-wrap: anywhere; }`;

  let thread = null;
  let growing = null;

  const row = (fromUser, text) => {
    const line = document.createElement("div");
    line.className = fromUser ? "floor-row floor-row--user" : "floor-row floor-row--reply";
    const bubble = document.createElement("div");
    bubble.className = "floor-bubble";
    const paragraph = document.createElement("p");
    paragraph.textContent = text;
    bubble.append(paragraph);
    line.append(bubble);
    thread.append(line);
    return paragraph;
  };

  // A piece as the reply's paragraph shows it: text, with its **words** in bold.
  const pieceNodes = (piece) =>
    piece.split("**").map((part, i) => {
      if (i % 2 === 0) return document.createTextNode(part);
      const strong = document.createElement("strong");
      strong.textContent = part;
      return strong;
    });

  const keepEndInView = () => {
    thread.scrollTop = thread.scrollHeight;
  };

  window.chatFloor = {
    build(texts) {
      const style = document.createElement("style");
      style.textContent = STYLE;
      document.head.append(style);
      const side = document.createElement("aside");
      side.className = "floor-side";
      thread = document.createElement("section");
      thread.className = "floor-thread";
      document.body.replaceChildren(side, thread);
      texts.forEach((text, i) => row(i % 2 === 0, text));
      keepEndInView();
      return "built";
    },
    stream(pieces, gapMs) {
      window.__floorDone = false;
      row(true, "One more, please.");
      growing = row(false, "");
      keepEndInView();
      let next = 0;
      const step = () => {
        growing.append(...pieceNodes(pieces[next++]));
        keepEndInView();
        if (next === pieces.length) window.__floorDone = true;
        else setTimeout(step, gapMs);
      };
      setTimeout(step, gapMs);
      return "streaming";
    },
  };
})();
