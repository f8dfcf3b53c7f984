import { describe, expect, it } from "vitest";
import { allEnds, statementEnds, statementScanner } from "./statements";

const cut = (code: string) => {
  let prev = 0;
  return allEnds(code).map((e) => { const s = code.slice(prev, e).trim(); prev = e; return s; });
};

describe("the scanner of a growing program", () => {
  const long = "function tour(steps) {\n  for (const s of steps) {\n    if (/^#/.test(s.name)) { ring(s.x, s.y, 40, 16, s.name / 2) }\n" +
    "    else { say('a ; } else'); /* ; */ write(s.x, s.y + 20, `${s.name}`) }\n  }\n};\ntour(list)\nif (a) {\n  b()\n}\nelse {\n  c()\n}\n" +
    "if (ready) {\n  ring(10, 10, 140, 56, 'Save')\n  write(60, 160, 'Help is here')\n} else {\n  say('not yet')\n}\nd()\n/x/.test(s) && e()\n";
  it.each([
    ["a long function, its else and its semicolon", long],
    ["a brace, many blanks and the next statement on its line", "if (b) {\n  c()\n}" + " ".repeat(70) + "d()\n"],
    ["short statements with quotes and regular expressions", "a = /;/g; b('x;')\nc(1 /\n2)\n// d;\ne()\n" + "k = x ? /}/ : y / 2\n".repeat(4)],
    ["names starting with else, conditions before a regex, templates holding code",
      "if (a) {\n  b()\n} elsewhere()\nif (ok) /}/.test(s) && d()\nt = `a ${f(\"`;\")} ${ {k: '}'}.k } b`\ne()\n"],
    ["do loops beside names starting with do, regular expressions inside templates",
      "dot(1, 1)\ndo {\n  a()\n} while (x)\ndouble(2)\ndo a(); while (f(y))\n/;/.test(s) && d()\n" +
      "t = `${ s.replace(/[{'`]/g, '') } ${ w / 2 + '}' }`\ndone = 1\n"],
  ])("gives what a whole scan gives at every length: %s", (_name, code) => {
    for (const step of [1, 7, 50]) {
      const scan = statementScanner();
      for (let n = step; n < code.length + step; n += step) {
        const text = code.slice(0, Math.min(n, code.length));
        expect([n, scan(text)]).toEqual([n, statementEnds(text)]);
      }
    }
  });

  it("starts again on a text that does not extend the last", () => {
    const scan = statementScanner();
    scan("a()\nb()\nc()\n");
    expect(scan("x()\ny()")).toEqual(statementEnds("x()\ny()"));
    expect(scan("x()\n")).toEqual([]);
  });

  it("starts again on a longer text that differs before where it scans on", () => {
    const scan = statementScanner();
    scan("s = 'a;b'\nc()\nd()\n");
    const other = "s = 'ab'\n; c()\nd()\ne()\n";
    expect(scan(other)).toEqual(statementEnds(other));
  });
});

describe("regular expressions and division", () => {
  it.each([
    ["the photo piece's address test", String.raw`page = /^https?:\/\//i.test(o.from) && ok(o.from)` + "\ndot(1, 1)",
      [String.raw`page = /^https?:\/\//i.test(o.from) && ok(o.from)`, "dot(1, 1)"]],
    ["the site name's scheme and path cuts", String.raw`n = s.replace(/^[a-z][a-z0-9+.-]*:\/\//, "").replace(/[/?#].*$/, "")` + "\ndot(1, 1)\ndot(2, 2)",
      [String.raw`n = s.replace(/^[a-z][a-z0-9+.-]*:\/\//, "").replace(/[/?#].*$/, "")`, "dot(1, 1)", "dot(2, 2)"]],
    ["a quote inside", "t = s.replace(/'/g, \"\")\ndot(1, 1)", ["t = s.replace(/'/g, \"\")", "dot(1, 1)"]],
    ["brackets inside", String.raw`m = s.match(/\(+[}{]/)` + "\ndot(1, 1)", [String.raw`m = s.match(/\(+[}{]/)`, "dot(1, 1)"]],
    ["an escaped slash and flags", String.raw`r = /a\/b;/gi; c()`, [String.raw`r = /a\/b;/gi;`, "c()"]],
    ["a slash inside a class", "r = /[/;]/; c()", ["r = /[/;]/;", "c()"]],
    ["after ! && || ?, : [ , {", "ok = !/;/.test(s) && /;/.test(t) || x ? /;/ : [/;/, { r: /;/ }]; d()",
      ["ok = !/;/.test(s) && /;/.test(t) || x ? /;/ : [/;/, { r: /;/ }];", "d()"]],
    ["after return in a block", "function f(s) {\n  return /}/.test(s)\n}\ndot(1, 1)", ["function f(s) {\n  return /}/.test(s)\n}", "dot(1, 1)"]],
    ["after typeof and case", "t = typeof /;/; switch (k) {\ncase /;/.source: d()\n}\ne()",
      ["t = typeof /;/;", "switch (k) {\ncase /;/.source: d()\n}", "e()"]],
    ["after a semicolon", "a(); /;/.test(s); b()", ["a();", "/;/.test(s);", "b()"]],
    ["division after a name", "half = w / 2; q = h / 4\ndot(half, q)", ["half = w / 2;", "q = h / 4", "dot(half, q)"]],
    ["division after a number", "a = 10 / 2; b = 3 / 4", ["a = 10 / 2;", "b = 3 / 4"]],
    ["division after ) and ]", "a = (w + 1) / 2; b = p[0] / 3; c()", ["a = (w + 1) / 2;", "b = p[0] / 3;", "c()"]],
    ["division after a string", "a = 'w' / 2; b = c / 3", ["a = 'w' / 2;", "b = c / 3"]],
    ["division after a keyword-named property", "a = o.in / 2; b = o.return / 3", ["a = o.in / 2;", "b = o.return / 3"]],
    ["division after ++ and --", "a = i++ / 2; b = j-- / 3", ["a = i++ / 2;", "b = j-- / 3"]],
    ["division after a regex", "a = /x/g / 2; b = c / 3", ["a = /x/g / 2;", "b = c / 3"]],
    ["a slash across a line break is no literal", "a = b(1 /\n2)\nc()", ["a = b(1 /\n2)", "c()"]],
  ])("%s", (_name, code, parts) => {
    expect(cut(code)).toEqual(parts);
  });

  it("stops inside a regular expression the text has not closed", () => {
    expect(statementEnds("a()\nb = s.replace(/;[/")).toEqual([4]);
  });

  it("agrees with a full scan when fed a piece at a time", () => {
    const code = String.raw`u = s.replace(/^[a-z]+:\/\//, "")` + "\n" + "h = w / 2; k = /'/.test(u) ? h / 3 : 1\n\n/x/.test(u) && dot(h, k)\nring(1, 2, 3, 4, 'x')\n";
    for (const step of [1, 3, 50]) {
      const scan = statementScanner();
      let ends: number[] = [];
      for (let n = step; n < code.length + step; n += step) ends = scan(code.slice(0, Math.min(n, code.length)));
      expect(ends).toEqual(statementEnds(code));
    }
    expect(cut(code)).toEqual([
      String.raw`u = s.replace(/^[a-z]+:\/\//, "")`, "h = w / 2;", "k = /'/.test(u) ? h / 3 : 1", "/x/.test(u) && dot(h, k)", "ring(1, 2, 3, 4, 'x')",
    ]);
  });
});

describe("words after a block, conditions and templates", () => {
  it.each([
    ["a name starting with else after }", "if (a) {\n  b()\n} elsewhere()\nc()", ["if (a) {\n  b()\n}", "elsewhere()", "c()"]],
    ["else_ and else$ are names too", "if (a) { b() } else_ = 1\nif (a) { b() } else$(2)", ["if (a) { b() }", "else_ = 1", "if (a) { b() }", "else$(2)"]],
    ["else with a brace or a call right after it", "if (a) { b() } else{ c() }\nif (a) { b() } else(c())\nd()",
      ["if (a) { b() } else{ c() }", "if (a) { b() } else(c())", "d()"]],
    ["a regex after if (...)", "if (ok) /}/.test(s) && d()\ne()", ["if (ok) /}/.test(s) && d()", "e()"]],
    ["a regex after while and for", "while (i--) /;/.test(s) ? a() : b(); for (const s of l) /}/.test(s) && d(s)\ne()",
      ["while (i--) /;/.test(s) ? a() : b();", "for (const s of l) /}/.test(s) && d(s)", "e()"]],
    ["a regex after a condition holding calls", "if (f(a) && (b)) /}/.test(s) && d()\ne()", ["if (f(a) && (b)) /}/.test(s) && d()", "e()"]],
    ["division after a call named like a condition", "a = iffy(x) / 2; b = o.if(x) / 3; c = f(if_) / 4", ["a = iffy(x) / 2;", "b = o.if(x) / 3;", "c = f(if_) / 4"]],
    ["division after parentheses inside a condition", "if ((w) / 2 > 1) d()\ne()", ["if ((w) / 2 > 1) d()", "e()"]],
    ["a quoted backtick inside ${}", "t = `a ${\"`\"} b`; c()", ["t = `a ${\"`\"} b`;", "c()"]],
    ["a template inside ${}", "t = `${`x;`};`; c()", ["t = `${`x;`};`;", "c()"]],
    ["braces in strings inside ${}", "t = `${ {a: '}`'}.a }`; c()", ["t = `${ {a: '}`'}.a }`;", "c()"]],
    ["a comment inside ${}", "t = `${ x /* ` */ }`; c()", ["t = `${ x /* ` */ }`;", "c()"]],
    ["an escaped backtick and a lone $", "t = `a\\`;$ {b}`; c()", ["t = `a\\`;$ {b}`;", "c()"]],
    ["a regex holding a quote inside ${}", "t = `${ s.replace(/'/g, '') }`; c()", ["t = `${ s.replace(/'/g, '') }`;", "c()"]],
    ["a regex holding a backtick inside ${}", "t = `${ s.replace(/`/g, '') }`; c()", ["t = `${ s.replace(/`/g, '') }`;", "c()"]],
    ["a regex holding braces inside ${}", "t = `${ s.replace(/[{]/g, '') }`; c()\nu = `${ /{;/.test(s) }`; d()",
      ["t = `${ s.replace(/[{]/g, '') }`;", "c()", "u = `${ /{;/.test(s) }`;", "d()"]],
    ["a regex after an operator or a keyword inside ${}", "t = `${ a && /'/.test(s) } ${ typeof /`/ }`; c()",
      ["t = `${ a && /'/.test(s) } ${ typeof /`/ }`;", "c()"]],
    ["division inside ${} after a name, ) and a property", "t = `${ w / 2 + '}' } ${ (h) / 2 + \"`\" } ${ o.in / 2 + '{' }`; c()",
      ["t = `${ w / 2 + '}' } ${ (h) / 2 + \"`\" } ${ o.in / 2 + '{' }`;", "c()"]],
    ["a do block and its while stay one statement", "do {\n  a()\n} while (x)\ne()", ["do {\n  a()\n} while (x)", "e()"]],
    ["a do statement and its while, then a regex", "do a(); while (x)\n/;/.test(s) && d()\ne()", ["do a(); while (x)", "/;/.test(s) && d()", "e()"]],
    ["a do block with a loop inside and a call in its condition", "do { while (i--) b(); } while (f(x));\n/}/.test(s)",
      ["do { while (i--) b(); } while (f(x));", "/}/.test(s)"]],
    ["names and properties named like do", "dot(1, 1)\ndo_(2)\no.do(3)\ne()", ["dot(1, 1)", "do_(2)", "o.do(3)", "e()"]],
  ])("%s", (_name, code, parts) => {
    expect(cut(code)).toEqual(parts);
  });

  it("stops inside a template the text has not closed", () => {
    expect(statementEnds("a()\nt = `x ${f('`')")).toEqual([4]);
    expect(statementEnds("a()\nt = `x ${f('`')} ;")).toEqual([4]);
  });
});
