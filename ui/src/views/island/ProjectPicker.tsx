// The project picker under the composer: the projects matching the composer's text, a row that
// creates a new one, and the selected project's check mark.
import { useEffect, useState } from "react";
import { glassSurface } from "../../common/appearance";
import { Icon } from "../../common/Icon";
import { themePalette } from "../../common/palette";
import { pickerRows, tildePath } from "./compose";
import type { AppState } from "./islandState";
import { ProjectIcon } from "./ProjectIcon";

type Props = { state: AppState; draft: string; width: number; maxHeight: number; onPick(path: string): void; onCreate(name: string): void; onLayout(): void };

export function ProjectPicker({ state, draft, width, maxHeight, onPick, onCreate, onLayout }: Props) {
  const rows = pickerRows(state.projects, draft);
  const [pointed, setPointed] = useState<string | null>(null);
  const glass = glassSurface(state.glass, state.appearance);
  const palette = themePalette(state.appearance === "light");
  const highlight = state.appearance === "light" ? "rgba(18, 18, 20, 0.10)" : "rgba(255, 255, 255, 0.10)";
  const highlighted = pointed ?? rows.matches[0]?.path ?? (rows.createName !== null ? "create" : null);
  useEffect(onLayout, [rows.matches.length, rows.createName, width, maxHeight]);
  return (
    <div
      className={`drop-project-picker${glass.useBlur ? " drop-bubble--glass" : ""}`}
      data-hit-rect="true"
      role="listbox"
      aria-label="Projects"
      style={{ width, maxHeight, background: glass.backgroundColor, boxShadow: glass.boxShadow, color: glass.textColor }}
      onMouseLeave={() => setPointed(null)}
    >
      <div className="drop-picker-scroll" style={{ maxHeight }}>
        <div className="drop-picker-list">
          {rows.matches.map((project) => (
            <button
              key={project.path}
              type="button"
              className="drop-picker-row"
              role="option"
              aria-selected={project.path === state.dropProjectPath}
              style={{ background: highlighted === project.path ? highlight : "transparent" }}
              onMouseEnter={() => setPointed(project.path)}
              onClick={() => onPick(project.path)}
            >
              <span className="drop-picker-icon"><ProjectIcon project={project} size={18} /></span>
              <span className="drop-picker-title">{project.title}</span>
              <span className="drop-picker-path">{tildePath(project.path)}</span>
              {project.path === state.dropProjectPath && <span style={{ color: palette.accentSystem }}><Icon kind="checkmark" size={12} /></span>}
            </button>
          ))}
          {rows.createName !== null && (
            <button
              type="button"
              className="drop-picker-row"
              role="option"
              aria-selected={false}
              style={{ background: highlighted === "create" || (pointed === null && rows.matches.length === 0) ? highlight : "transparent" }}
              onMouseEnter={() => setPointed("create")}
              onClick={() => onCreate(rows.createName ?? "")}
            >
              <span className="drop-picker-icon"><Icon kind="newChat" size={14} /></span>
              <span className="drop-picker-title">{`New project “${rows.createName}”`}</span>
            </button>
          )}
          {rows.matches.length === 0 && rows.createName === null && <div className="drop-picker-empty">Type a name to start a new project</div>}
        </div>
      </div>
    </div>
  );
}
