// The line-based block parser of model-written Markdown: code fences, headings, rules, quotes,
// pipe tables, lists and paragraphs. Pure; safe on partial (streaming) text.

export type ListItem = { marker: string; depth: number; checked: boolean | null; text: string };

export type MarkdownBlock =
  | { kind: "paragraph"; text: string }
  | { kind: "code"; language: string; text: string }
  | { kind: "heading"; level: number; text: string }
  | { kind: "rule" }
  | { kind: "quote"; text: string }
  | { kind: "table"; rows: string[][] }
  | { kind: "list"; items: ListItem[] };

const FENCE = "```";
const HEADING = /^(#{1,6}) (.+)$/;
const BULLET = /^([ \t]*)[-*+] (.*)$/;
const NUMBERED = /^([ \t]*)(\d{1,3})[.)] (.*)$/;

export function tableCells(line: string): string[] {
  const cells = line.split("|").map((cell) => cell.trim());
  if (cells.length > 0 && cells[0] === "") cells.shift();
  if (cells.length > 0 && cells[cells.length - 1] === "") cells.pop();
  return cells;
}

function isSeparatorRow(line: string): boolean {
  if (!line.includes("-")) return false;
  const cells = tableCells(line);
  return cells.length > 0 && cells.every((cell) => cell !== "" && /^[-: ]+$/.test(cell));
}

function isRule(t: string): boolean {
  return t.length >= 3 && "-*_".includes(t[0]) && [...t].every((c) => c === t[0]);
}

export function listItemOf(line: string): ListItem | null {
  const bullet = BULLET.exec(line);
  if (bullet) {
    const depth = Math.floor(bullet[1].length / 2);
    const rest = bullet[2];
    if (rest.startsWith("[ ] ")) return { marker: "", depth, checked: false, text: rest.slice(4) };
    if (rest.startsWith("[x] ") || rest.startsWith("[X] ")) return { marker: "", depth, checked: true, text: rest.slice(4) };
    return { marker: "•", depth, checked: null, text: rest };
  }
  const numbered = NUMBERED.exec(line);
  if (numbered) return { marker: `${numbered[2]}.`, depth: Math.floor(numbered[1].length / 2), checked: null, text: numbered[3] };
  return null;
}

type Cursor = { lines: string[]; at: number };

function takeFence(cursor: Cursor, opening: string): MarkdownBlock {
  const language = opening.slice(FENCE.length).trim().toLowerCase();
  const body: string[] = [];
  cursor.at += 1;
  while (cursor.at < cursor.lines.length && !cursor.lines[cursor.at].trim().startsWith(FENCE)) {
    body.push(cursor.lines[cursor.at]);
    cursor.at += 1;
  }
  cursor.at += 1;
  return { kind: "code", language, text: body.join("\n") };
}

function takeQuote(cursor: Cursor): MarkdownBlock {
  const quoted: string[] = [];
  while (cursor.at < cursor.lines.length && cursor.lines[cursor.at].trim().startsWith(">")) {
    quoted.push(cursor.lines[cursor.at].trim().slice(1).trim());
    cursor.at += 1;
  }
  return { kind: "quote", text: quoted.join("\n") };
}

function takeTable(cursor: Cursor): MarkdownBlock {
  const rows = [tableCells(cursor.lines[cursor.at])];
  cursor.at += 2;
  while (cursor.at < cursor.lines.length && cursor.lines[cursor.at].includes("|")) {
    rows.push(tableCells(cursor.lines[cursor.at]));
    cursor.at += 1;
  }
  return { kind: "table", rows };
}

function takeList(cursor: Cursor, first: ListItem): MarkdownBlock {
  const items = [first];
  cursor.at += 1;
  while (cursor.at < cursor.lines.length) {
    const line = cursor.lines[cursor.at];
    if (line.trim() === "") break;
    const item = listItemOf(line);
    if (item) items.push(item);
    else if (line.startsWith(" ") || line.startsWith("\t")) {
      const last = items[items.length - 1];
      last.text = `${last.text}\n${line.trim()}`;
    } else break;
    cursor.at += 1;
  }
  return { kind: "list", items };
}

export function parseMarkdownBlocks(text: string): MarkdownBlock[] {
  const cursor: Cursor = { lines: text.replace(/\r\n/g, "\n").split("\n"), at: 0 };
  const blocks: MarkdownBlock[] = [];
  let paragraph: string[] = [];
  const flush = () => {
    if (paragraph.length > 0) blocks.push({ kind: "paragraph", text: paragraph.join("\n") });
    paragraph = [];
  };
  const push = (block: MarkdownBlock) => {
    flush();
    blocks.push(block);
  };

  while (cursor.at < cursor.lines.length) {
    const line = cursor.lines[cursor.at];
    const t = line.trim();
    const next = cursor.lines[cursor.at + 1];
    const heading = HEADING.exec(t);
    const item = listItemOf(line);
    if (t.startsWith(FENCE)) push(takeFence(cursor, t));
    else if (t === "") {
      flush();
      cursor.at += 1;
    } else if (heading) {
      push({ kind: "heading", level: heading[1].length, text: heading[2] });
      cursor.at += 1;
    } else if (isRule(t)) {
      push({ kind: "rule" });
      cursor.at += 1;
    } else if (t.startsWith(">")) push(takeQuote(cursor));
    else if (line.includes("|") && next !== undefined && isSeparatorRow(next)) push(takeTable(cursor));
    else if (item) push(takeList(cursor, item));
    else {
      paragraph.push(line);
      cursor.at += 1;
    }
  }
  flush();
  return blocks;
}
