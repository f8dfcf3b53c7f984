#!/usr/bin/env python3
"""Fails when a lambda that captures by value is written inside a co_await expression.

g++ 12 destroys such a lambda twice when it is a temporary of the awaited expression, so the
lambda must be named in a local variable first and the call awaited with the name. Lambdas with
no captures, or with reference captures and `this` only, hold nothing to destroy and pass.

Usage: check-coawait-lambdas.py [folder or file ...]  (default: the source folders of the tree)
"""
import pathlib
import re
import sys

ROOT = pathlib.Path(__file__).resolve().parent.parent
DEFAULT_FOLDERS = ["app", "audio", "bench", "cloud", "core", "platform", "setup", "testing"]
SUFFIXES = {".cpp", ".h", ".hpp", ".cc"}
SKIPPED_PARTS = {"node_modules", "build", "build-asan"}

OPENERS = {"(": ")", "[": "]", "{": "}"}
CLOSERS = {")", "]", "}"}
# A `[` after one of these starts a lambda, not a subscript.
LAMBDA_LEADS = set("(,={:?!&|+-*/<>%^~;") | {""}
LAMBDA_LEAD_WORDS = {"return", "co_return", "co_await", "co_yield"}


def blank_comments_and_literals(text):
    """The text with comments and the insides of string and character literals turned to spaces,
    line breaks kept so that positions keep their line numbers."""
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            end = text.find("\n", i)
            end = n if end < 0 else end
            out.append(" " * (end - i))
            i = end
        elif text.startswith("/*", i):
            end = text.find("*/", i + 2)
            end = n if end < 0 else end + 2
            out.append(re.sub(r"[^\n]", " ", text[i:end]))
            i = end
        elif c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            end = text.find(")" + delimiter + '"', open_paren)
            end = n if end < 0 else end + len(delimiter) + 2
            out.append('""' + re.sub(r"[^\n]", " ", text[i + 2:end]))
            i = end
        elif c in "\"'":
            if c == "'" and i > 0 and text[i - 1].isalnum():
                out.append(c)  # a digit separator
                i += 1
                continue
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            out.append(c + " " * (j - i - 1) + c)
            i = j + 1
        else:
            out.append(c)
            i += 1
    return "".join(out)


def expression_end(code, start):
    """Where the expression beginning at `start` ends: a `;` or `,` outside brackets, or a
    closing bracket it did not open."""
    stack = []
    i = start
    while i < len(code):
        c = code[i]
        if c in OPENERS:
            stack.append(OPENERS[c])
        elif c in CLOSERS:
            if not stack:
                return i
            stack.pop()
        elif c in ";," and not stack:
            return i
        i += 1
    return len(code)


def matching_close(code, open_index):
    """The index of the bracket that closes the one at `open_index`, or len(code)."""
    stack = []
    for i in range(open_index, len(code)):
        c = code[i]
        if c in OPENERS:
            stack.append(OPENERS[c])
        elif c in CLOSERS:
            if not stack or stack.pop() != c:
                return len(code)
            if not stack:
                return i
    return len(code)


def previous_token(code, index):
    j = index - 1
    while j >= 0 and code[j].isspace():
        j -= 1
    if j < 0:
        return ""
    if code[j].isalnum() or code[j] == "_":
        k = j
        while k >= 0 and (code[k].isalnum() or code[k] == "_"):
            k -= 1
        return code[k + 1:j + 1]
    return code[j]


def captures_by_value(capture_list):
    for item in (part.strip() for part in capture_list.split(",")):
        if item in ("", "&", "this") or item.startswith("&"):
            continue
        return True
    return False


def by_value_lambdas(code, start, end):
    """Positions of the lambdas with by-value captures in code[start:end]."""
    found = []
    i = start
    while i < end:
        if code[i] == "[" and not code.startswith("[[", i) and (i == 0 or code[i - 1] != "["):
            lead = previous_token(code, i)
            if lead in LAMBDA_LEADS or lead in LAMBDA_LEAD_WORDS:
                close = matching_close(code, i)
                if close < len(code):
                    after = code[close + 1:close + 40].lstrip()
                    if after[:1] in ("(", "{", "<") or after.startswith(("mutable", "->", "noexcept")):
                        if captures_by_value(code[i + 1:close]):
                            found.append(i)
        i += 1
    return found


def check_file(path):
    text = path.read_text(encoding="utf-8", errors="replace")
    if "co_await" not in text:
        return []
    code = blank_comments_and_literals(text)
    problems = []
    for match in re.finditer(r"\bco_await\b", code):
        end = expression_end(code, match.end())
        for position in by_value_lambdas(code, match.end(), end):
            line = code.count("\n", 0, position) + 1
            problems.append(f"{path}:{line}: a lambda with by-value captures inside a co_await expression; "
                            "name it in a local variable first")
    return problems


def source_files(arguments):
    targets = [pathlib.Path(a) for a in arguments] or [ROOT / folder for folder in DEFAULT_FOLDERS]
    for target in targets:
        if target.is_file():
            yield target
        elif target.is_dir():
            for path in sorted(target.rglob("*")):
                if path.suffix in SUFFIXES and path.is_file() and not SKIPPED_PARTS & set(path.parts):
                    yield path


def main():
    problems = [problem for path in source_files(sys.argv[1:]) for problem in check_file(path)]
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
