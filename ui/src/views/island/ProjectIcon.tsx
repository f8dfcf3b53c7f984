// A project's icon: its image, else its emoji, else its letters in its colour, else a folder.
import { useState } from "react";
import { Icon } from "../../common/Icon";
import { isImageIcon, letterColours } from "./compose";
import type { ProjectEntry } from "./islandState";

export function ProjectIcon({ project, size }: { project: ProjectEntry | null; size: number }) {
  const [failed, setFailed] = useState(false);
  if (project && isImageIcon(project.iconPath) && !failed) {
    return <img className="drop-project-icon-img" src={project.iconPath ?? ""} alt="" width={size} height={size} style={{ borderRadius: 0.22 * size }} onError={() => setFailed(true)} />;
  }
  if (project?.emoji) return <span className="drop-project-icon-emoji" style={{ fontSize: 0.82 * size }}>{project.emoji}</span>;
  if (project?.letters) {
    const colours = letterColours(project.color);
    return (
      <span className="drop-project-icon-letters" style={{ width: size, height: size, fontSize: Math.max(7, 0.5 * size), borderRadius: 0.25 * size, color: colours.text, background: colours.background }}>
        {project.letters}
      </span>
    );
  }
  return <span className="drop-project-icon-folder"><Icon kind="folder" size={Math.round(0.88 * size)} /></span>;
}
