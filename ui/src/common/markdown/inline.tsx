// Inline formatting of Markdown text with one token pattern: links to web addresses, bold,
// strike-through, code and italic. Every text goes in as text, never as markup; tokens do not nest.
import { Fragment, type ReactNode } from "react";

const REPLY_TOKENS = /(\[[^\]]+\]\(https?:\/\/[^\s)]+\)|\*\*[^*]+\*\*|~~[^~]+~~|`[^`]+`|\*[^*\n]+\*)/g;
const BUBBLE_TOKENS = /(\*\*[^*]+\*\*|`[^`]+`|\*[^*\n]+\*)/g;
const LINK = /^\[([^\]]+)\]\((https?:\/\/[^\s)]+)\)$/;

function tokenElement(token: string, key: number): ReactNode {
  const link = LINK.exec(token);
  if (link) {
    return (
      <a key={key} className="md-link" href={link[2]} target="_blank" rel="noreferrer">
        {link[1]}
      </a>
    );
  }
  if (token.startsWith("**")) return <strong key={key}>{token.slice(2, -2)}</strong>;
  if (token.startsWith("~~")) return <del key={key}>{token.slice(2, -2)}</del>;
  if (token.startsWith("`")) return <code key={key} className="drop-inline-code">{token.slice(1, -1)}</code>;
  return <em key={key}>{token.slice(1, -1)}</em>;
}

function renderLine(line: string, pattern: RegExp): ReactNode[] {
  const nodes: ReactNode[] = [];
  let last = 0;
  for (const match of line.matchAll(pattern)) {
    const start = match.index;
    if (start > last) nodes.push(line.slice(last, start));
    nodes.push(tokenElement(match[0], start));
    last = start + match[0].length;
  }
  if (last < line.length) nodes.push(line.slice(last));
  return nodes;
}

function renderLines(text: string, pattern: RegExp): ReactNode[] {
  return text.split("\n").map((line, index) => (
    <Fragment key={index}>
      {index > 0 && <br />}
      {renderLine(line, pattern)}
    </Fragment>
  ));
}

export function renderInline(text: string): ReactNode[] {
  return renderLines(text, REPLY_TOKENS);
}

// For bubbles that are not replies: bold, code and italic only.
export function renderBubbleInline(text: string): ReactNode[] {
  return renderLines(text, BUBBLE_TOKENS);
}
