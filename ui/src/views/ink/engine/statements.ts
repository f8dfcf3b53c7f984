// Where the top-level statements of a drawing program end, scanned once over the text.

const CONTINUES_NEXT = ".?:+-*/&|,)]";
const WAITS_LAST = "=+-*/&|,([{:?";

function isBlank(c: string): boolean {
  return c === " " || c === "\t" || c === "\n" || c === "\r";
}

// Index of the statement's last character, ignoring a final semicolon and blanks; -1 when none.
function lastCodeIndex(code: string, from: number, to: number): number {
  let j = to - 1;
  while (j >= from && isBlank(code[j])) j--;
  if (j >= from && code[j] === ";") {
    j--;
    while (j >= from && isBlank(code[j])) j--;
  }
  return j >= from ? j : -1;
}

function skipSpaces(code: string, k: number): number {
  while (k < code.length && (code[k] === " " || code[k] === "\t")) k++;
  return k;
}

export function statementEnds(code: string, start = 0): number[] {
  const ends: number[] = [];
  const n = code.length;
  let depth = 0;
  let stmtStart = start;
  let hasCode = false;
  let i = start;
  while (i < n) {
    const c = code[i];
    if (c === "/" && code[i + 1] === "/") {
      hasCode = true;
      const j = code.indexOf("\n", i + 2);
      i = j < 0 ? n : j;
      continue;
    }
    if (c === "/" && code[i + 1] === "*") {
      hasCode = true;
      const j = code.indexOf("*/", i + 2);
      i = j < 0 ? n : j + 2;
      continue;
    }
    if (c === '"' || c === "'" || c === "`") {
      hasCode = true;
      let j = i + 1;
      while (j < n && code[j] !== c) j += code[j] === "\\" ? 2 : 1;
      if (j >= n) return ends;
      i = j + 1;
      continue;
    }
    if (c === "(" || c === "[" || c === "{") depth++;
    else if (c === ")" || c === "]" || c === "}") depth--;
    if (!isBlank(c)) hasCode = true;
    i++;
    if (depth !== 0 || !(c === ";" || c === "\n" || c === "}")) continue;
    const k = skipSpaces(code, i);
    if (k >= n || !hasCode) continue;
    if (CONTINUES_NEXT.includes(code[k])) continue;
    const last = lastCodeIndex(code, stmtStart, i);
    if (last < 0 || WAITS_LAST.includes(code[last])) continue;
    if (c === "}" && code.startsWith("else", k)) continue;
    ends.push(i);
    stmtStart = i;
    hasCode = false;
  }
  return ends;
}

// Statement ends of a growing program, rescanning only from the second-to-last end. The list
// returned is the scanner's own: the next call changes it.
export function statementScanner(): (text: string) => number[] {
  let prev: string | null = null;
  let prevEnds: number[] = [];
  return (text: string) => {
    if (text === prev) return prevEnds;
    // A slice compared whole is far faster than startsWith over a long program.
    if (prev !== null && text.length >= prev.length && text.slice(0, prev.length) === prev) {
      prevEnds.pop();
      const from = prevEnds.length ? prevEnds[prevEnds.length - 1] : 0;
      for (const e of statementEnds(text, from)) prevEnds.push(e);
    } else {
      prevEnds = statementEnds(text, 0);
    }
    prev = text;
    return prevEnds;
  };
}

// The ends of every statement, the last included, that lie inside the text.
export function allEnds(code: string): number[] {
  const ends = statementEnds(code + "\n;").filter((e) => e <= code.length + 1).map((e) => Math.min(e, code.length));
  return ends.filter((e, i) => i === 0 || e !== ends[i - 1]);
}

const PART_CALL = /^(?:const|let|var)\s+([A-Za-z_$][\w$]*)\s*=\s*[A-Za-z_$][\w$]*\s*\.\s*(?:box|cyl|cylinder|cone|tube|lathe|sphere|torus|capsule|pipe|spring|gear|extrude|blob|poly|surface|group)\s*\(/;
const FUNCTION_DECL = /^function\s+([A-Za-z_$][\w$]*)/;

// First code at or after a statement start, past blanks and comments.
function firstCode(code: string, at: number): number {
  let i = at;
  for (;;) {
    while (i < code.length && isBlank(code[i])) i++;
    if (code.startsWith("//", i)) {
      const j = code.indexOf("\n", i);
      if (j < 0) return code.length;
      i = j + 1;
    } else if (code.startsWith("/*", i)) {
      const j = code.indexOf("*/", i + 2);
      if (j < 0) return code.length;
      i = j + 2;
    } else {
      return i;
    }
  }
}

// Rewrites each statement start so that chunks run in one shared scope: const and let become
// var of the same length, figure part declarations are named, and the program's own functions
// shadow the scope's.
export function transform(code: string, starts: number[], scopeHas: (name: string) => boolean): string {
  const firsts = Array.from(new Set(starts.map((s) => firstCode(code, s)))).sort((a, b) => b - a);
  let out = code;
  for (const at of firsts) {
    if (at >= code.length) continue;
    const head = code.slice(at, at + 200);
    let insert = "";
    let replaceLen = 0;
    let replacement = "";
    const part = PART_CALL.exec(head);
    if (part) insert = `__name3d(${JSON.stringify(part[1])});`;
    const decl = /^(const|let)[ \t\n\r]/.exec(head);
    if (decl) {
      replaceLen = decl[1].length;
      replacement = "var".padEnd(replaceLen, " ");
    }
    const fn = FUNCTION_DECL.exec(head);
    if (fn && scopeHas(fn[1])) insert += `var ${fn[1]} = `;
    out = out.slice(0, at) + insert + replacement + out.slice(at + replaceLen);
  }
  return out;
}
