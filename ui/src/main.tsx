// Entry of the page application: reads the window's view once, loads its page and mounts it.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { loadPageOfView } from "./pages";
import { viewFromSearch } from "./routing";
import "./styles/tokens.css";
import "./styles/global.css";
import "./styles/animations.css";
import "./styles/preferences.css";
import "./styles/dashboard.css";
import "./styles/markdown.css";
import "./styles/chat.css";
import "./styles/island.css";
import "./styles/writer.css";
import "./styles/issue.css";
import "./styles/onboarding.css";

async function mountPage(container: HTMLElement): Promise<void> {
  const Page = await loadPageOfView[viewFromSearch(window.location.search)]();
  createRoot(container).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  );
}

const container = document.getElementById("root");
if (container) {
  mountPage(container).catch((error: unknown) => console.error("page failed to load:", error));
}
