// A Markdown reply as page elements with "md-" classes: full size in the chat window, compact in
// the island's and writer's bubbles. Parses the whole text on every rendering.
import type { ReactNode } from "react";
import { CodeCard } from "./CodeCard";
import { renderInline } from "./inline";
import { parseMarkdownBlocks, type ListItem, type MarkdownBlock } from "./parseMarkdownBlocks";

export type MarkdownViewProps = { text: string; compact?: boolean; streaming?: boolean };

function listMarker(item: ListItem): string {
  if (item.checked === true) return "☑";
  if (item.checked === false) return "☐";
  return item.marker;
}

function headingClass(level: number, compact: boolean): string {
  const size = `md-heading--l${Math.min(level, 3)}`;
  return compact ? `md-heading ${size} md-heading--compact` : `md-heading ${size}`;
}

function renderTable(rows: string[][], key: number): ReactNode {
  const [header, ...body] = rows;
  return (
    <div key={key} className="md-table-wrap">
      <table className="md-table">
        <thead>
          <tr>
            {header.map((cell, i) => (
              <th key={i}>{renderInline(cell)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {body.map((row, r) => (
            <tr key={r}>
              {row.map((cell, i) => (
                <td key={i}>{renderInline(cell)}</td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function renderBlock(block: MarkdownBlock, key: number, compact: boolean): ReactNode {
  switch (block.kind) {
    case "heading":
      return (
        <div key={key} className={headingClass(block.level, compact)} role="heading" aria-level={block.level}>
          {renderInline(block.text)}
        </div>
      );
    case "paragraph":
      return <p key={key} className="md-paragraph">{renderInline(block.text)}</p>;
    case "code":
      return <CodeCard key={key} language={block.language} text={block.text} compact={compact} />;
    case "list":
      return (
        <ul key={key} className="md-list">
          {block.items.map((item, i) => (
            <li key={i} className="md-list-item" style={{ paddingLeft: item.depth * 12 }}>
              <span className="md-list-marker" aria-hidden="true">{listMarker(item)}</span>
              <span className="md-list-text">{renderInline(item.text)}</span>
            </li>
          ))}
        </ul>
      );
    case "quote":
      return <blockquote key={key} className="md-quote">{renderInline(block.text)}</blockquote>;
    case "table":
      return renderTable(block.rows, key);
    case "rule":
      return <hr key={key} className="md-rule" />;
  }
}

export function MarkdownView({ text, compact = false, streaming = false }: MarkdownViewProps) {
  const blocks = parseMarkdownBlocks(text);
  return (
    <div className={compact ? "md-root md-root--compact" : "md-root"} data-streaming={streaming ? "true" : undefined}>
      {blocks.map((block, i) => renderBlock(block, i, compact))}
    </div>
  );
}
