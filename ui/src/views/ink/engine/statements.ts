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

// Letters, digits, "_", "$" and anything past ASCII: the characters of names and numbers.
function isWordCode(c: number): boolean {
  return (c >= 97 && c <= 122) || (c >= 65 && c <= 90) || (c >= 48 && c <= 57) || c === 95 || c === 36 || c > 127;
}

// Words after which a "/" starts a regular expression rather than a division, by length.
const BEFORE_EXPRESSION: string[][] = [];
for (const w of ["return", "typeof", "case", "do", "else", "in", "instanceof", "new", "delete", "void", "throw", "yield", "await"]) {
  (BEFORE_EXPRESSION[w.length] ??= []).push(w);
}

// Whether the word from i to j is one of those, read in place.
function beforeExpression(code: string, i: number, j: number): boolean {
  const words = BEFORE_EXPRESSION[j - i];
  if (!words) return false;
  for (const w of words) if (code.startsWith(w, i)) return true;
  return false;
}

// Words whose parenthesis holds a condition: a "/" after its ")" starts a regular expression.
const BEFORE_CONDITION = ["if", "while", "for", "with"];

function conditionWord(code: string, i: number, j: number): boolean {
  for (const w of BEFORE_CONDITION) if (j - i === w.length && code.startsWith(w, i)) return true;
  return false;
}

function wordEnd(code: string, i: number): number {
  while (i < code.length && isWordCode(code.charCodeAt(i))) i++;
  return i;
}

// Index just past a regular-expression literal opening at i, flags included; -1 when the text
// ends inside it, -2 when a line break comes first (then it was no literal).
function regexEnd(code: string, i: number): number {
  let inClass = false;
  for (let j = i + 1; j < code.length; j++) {
    const c = code[j];
    if (c === "\\") j++;
    else if (c === "\n" || c === "\r") return -2;
    else if (inClass) inClass = c !== "]";
    else if (c === "[") inClass = true;
    else if (c === "/") return wordEnd(code, j + 1);
  }
  return -1;
}

// Index just past a quoted string opening at i; -1 when the text ends inside it.
function quoteEnd(code: string, i: number): number {
  const q = code[i];
  for (let j = i + 1; j < code.length; j++) {
    if (code[j] === "\\") j++;
    else if (code[j] === q) return j + 1;
  }
  return -1;
}

// Index just past a template literal opening at i, its "${...}" parts read as code with their own
// strings, templates and comments; -1 when the text ends inside it.
function templateEnd(code: string, i: number): number {
  const n = code.length;
  let j = i + 1;
  while (j < n) {
    const c = code[j];
    if (c === "\\") j += 2;
    else if (c === "`") return j + 1;
    else if (c === "$" && code[j + 1] === "{") {
      j = substitutionEnd(code, j + 2);
      if (j < 0) return -1;
    } else j++;
  }
  return -1;
}

// Index just past the "}" closing a template's "${" part whose code starts at i; -1 when none.
// The part is an expression: a "/" where a value may begin opens a regular expression.
function substitutionEnd(code: string, i: number): number {
  const n = code.length;
  let depth = 1;
  let j = i;
  let expressionNext = true;
  let afterDot = false;
  while (j < n) {
    const c = code[j];
    if (c === '"' || c === "'" || c === "`") {
      j = c === "`" ? templateEnd(code, j) : quoteEnd(code, j);
      expressionNext = afterDot = false;
    } else if (c === "/" && code[j + 1] === "/") {
      const k = code.indexOf("\n", j + 2);
      j = k < 0 ? -1 : k;
    } else if (c === "/" && code[j + 1] === "*") {
      const k = code.indexOf("*/", j + 2);
      j = k < 0 ? -1 : k + 2;
    } else if (c === "/" && expressionNext && regexEnd(code, j) !== -2) {
      j = regexEnd(code, j);
      expressionNext = afterDot = false;
    } else if (isWordCode(code.charCodeAt(j))) {
      const k = wordEnd(code, j);
      expressionNext = !afterDot && beforeExpression(code, j, k);
      afterDot = false;
      j = k;
    } else {
      if (c === "{") depth++;
      else if (c === "}" && --depth === 0) return j + 1;
      if (!isBlank(c)) {
        // After a closing bracket or "++" and "--" a value stands.
        expressionNext = !(c === ")" || c === "]" || c === "}" || ((c === "+" || c === "-") && code[j - 1] === c));
        afterDot = c === ".";
      }
      j++;
    }
    if (j < 0) return -1;
  }
  return -1;
}

// Whether the "/" at k, where an expression may begin, opens a regular expression (no comment).
function startsRegex(code: string, k: number, expressionNext: boolean): boolean {
  return expressionNext && code[k] === "/" && code[k + 1] !== "/" && code[k + 1] !== "*";
}

// Where a scan stands between two pieces of code: past the end of a statement, or between two
// pieces of one, with what the scan knows of the code before.
interface ScanState {
  i: number;
  depth: number;
  stmtStart: number;
  hasCode: boolean;
  // Whether a "/" here would start an expression (a regular expression) rather than divide.
  expressionNext: boolean;
  afterDot: boolean;
  // Whether the last word was one whose parenthesis holds a condition, and per open parenthesis
  // "c" when it holds one, "(" when not.
  conditionNext: boolean;
  parens: string;
  // Where the last regular expression closed: its "/" is no operator waiting for more.
  regexClose: number;
  // Whether the statement is a "do" whose "while" has not come yet: it cannot end before that.
  doOpen: boolean;
}

const statementStart = (at: number): ScanState => ({
  i: at, depth: 0, stmtStart: at, hasCode: false, expressionNext: true, afterDot: false, conditionNext: false, parens: "", regexClose: -1,
  doOpen: false,
});

// The latest point of a scan that no text added after the code can change, and the ends before it.
interface Kept { state: ScanState; ends: number }

// How far apart the scan keeps points inside a long statement.
const KEEP_EVERY = 64;

// Scans code from a state, adding the statement ends it finds. With `kept`, also records there
// the latest point that more text cannot change: one whose every decision had the text it looked at.
function scan(code: string, from: ScanState, ends: number[], kept: Kept | null): void {
  const n = code.length;
  let { i, depth, stmtStart, hasCode, expressionNext, afterDot, conditionNext, parens, regexClose, doOpen } = from;
  // Set once a decision looked past the end of the code: nothing after it is kept.
  let unsure = false;
  let keepAt = kept ? i + KEEP_EVERY : Infinity;
  while (i < n) {
    if (i >= keepAt && !unsure) {
      kept!.state = { i, depth, stmtStart, hasCode, expressionNext, afterDot, conditionNext, parens, regexClose, doOpen };
      kept!.ends = ends.length;
      keepAt = i + KEEP_EVERY;
    }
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
      const j = c === "`" ? templateEnd(code, i) : quoteEnd(code, i);
      if (j < 0) return;
      i = j;
      expressionNext = afterDot = conditionNext = false;
      continue;
    }
    if (c === "/" && expressionNext) {
      const j = regexEnd(code, i);
      if (j === -1) return;
      if (j > 0) {
        hasCode = true;
        i = j;
        regexClose = j - 1;
        expressionNext = afterDot = conditionNext = false;
        continue;
      }
    }
    if (isWordCode(code.charCodeAt(i))) {
      const j = wordEnd(code, i);
      if (depth === 0 && j - i === 2 && code.startsWith("do", i) && firstCode(code, stmtStart) === i) doOpen = true;
      else if (depth === 0 && !afterDot && j - i === 5 && doOpen && code.startsWith("while", i)) doOpen = false;
      hasCode = true;
      expressionNext = !afterDot && beforeExpression(code, i, j);
      conditionNext = !afterDot && conditionWord(code, i, j);
      afterDot = false;
      i = j;
      continue;
    }
    let closedCondition = false;
    if (c === "(" || c === "[" || c === "{") depth++;
    else if (c === ")" || c === "]" || c === "}") depth--;
    if (c === "(") parens += conditionNext ? "c" : "(";
    else if (c === ")") {
      closedCondition = parens.endsWith("c");
      parens = parens.slice(0, -1);
    }
    if (!isBlank(c)) {
      hasCode = true;
      // After ")" and "]" a value stands, as after "++" and "--", but a condition's ")" is
      // followed by a statement; after "}" a statement may begin.
      expressionNext = closedCondition || !(c === ")" || c === "]" || ((c === "+" || c === "-") && code[i - 1] === c));
      afterDot = c === ".";
      conditionNext = false;
    }
    i++;
    if (depth !== 0 || !(c === ";" || c === "\n" || c === "}")) continue;
    if (!hasCode || doOpen) continue;
    const k = skipSpaces(code, i);
    // The decision reads up to five characters past the blanks after the statement.
    if (k + 5 > n) unsure = true;
    if (k >= n) continue;
    if (CONTINUES_NEXT.includes(code[k]) && !startsRegex(code, k, expressionNext)) continue;
    const last = lastCodeIndex(code, stmtStart, i);
    if (last < 0 || (WAITS_LAST.includes(code[last]) && last !== regexClose)) continue;
    if (c === "}" && (code[k] === ";" || (code.startsWith("else", k) && !isWordCode(code.charCodeAt(k + 4))))) continue;
    ends.push(i);
    stmtStart = i;
    hasCode = false;
    expressionNext = true;
    afterDot = conditionNext = false;
    if (kept && !unsure) {
      kept.state = statementStart(i);
      kept.ends = ends.length;
      keepAt = i + KEEP_EVERY;
    }
  }
}

export function statementEnds(code: string, start = 0): number[] {
  const ends: number[] = [];
  scan(code, statementStart(start), ends, null);
  return ends;
}

// Shortens a list of ends to its first `count`; setting an array's length is slow in
// JavaScriptCore even when it stays the same.
export function keepFirst(ends: number[], count: number): void {
  if (ends.length !== count) ends.length = count;
}

// How much of the text before the scan's kept point is compared to tell a new program.
const CHECKED_BEFORE_KEPT = 256;

// Statement ends of a growing program, scanning on from the last point the added text cannot
// change. Each text is taken to extend the last one, checked by its length and by the text just
// before that point: a shorter text or one that differs there starts over, a program changed
// further back needs a new scanner. The list returned is the scanner's own: the next call
// changes it.
export function statementScanner(): (text: string) => number[] {
  let prev: string | null = null;
  let ends: number[] = [];
  let kept: Kept = { state: statementStart(0), ends: 0 };
  return (text: string) => {
    if (text === prev) return ends;
    const to = kept.state.i, from = Math.max(0, to - CHECKED_BEFORE_KEPT);
    if (prev === null || text.length < prev.length || text.slice(from, to) !== prev.slice(from, to)) {
      ends = [];
      kept = { state: statementStart(0), ends: 0 };
    }
    keepFirst(ends, kept.ends);
    scan(text, kept.state, ends, kept);
    prev = text;
    return ends;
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

// The first letters of "const", "let", "var" and "function": only statements opening so are rewritten.
const REWRITTEN_OPENING = "clvf";

// Whether transform may change the code: text without those words anywhere runs as it is.
export function mayRewrite(code: string): boolean {
  return /const|let|var|function/.test(code);
}

// Rewrites each statement start so that chunks run in one shared scope: const and let become
// var of the same length, figure part declarations are named, and the program's own functions
// shadow the scope's.
export function transform(code: string, starts: number[], scopeHas: (name: string) => boolean): string {
  let out = code;
  for (const at of firstsDescending(code, starts)) {
    if (at >= code.length || !REWRITTEN_OPENING.includes(code[at])) continue;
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
    if (insert || replaceLen) out = out.slice(0, at) + insert + replacement + out.slice(at + replaceLen);
  }
  return out;
}

// The first code of each statement once, last first. Starts given in order need no sorting.
function firstsDescending(code: string, starts: number[]): number[] {
  const firsts: number[] = [];
  for (const s of starts) {
    const at = firstCode(code, s);
    const last = firsts.length ? firsts[firsts.length - 1] : -1;
    if (at < last) return Array.from(new Set(starts.map((s2) => firstCode(code, s2)))).sort((a, b) => b - a);
    if (at !== last) firsts.push(at);
  }
  return firsts.reverse();
}
