// Entry of the page application: reads the window's view once and mounts its page.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { pageOfView } from "./pages";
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

const container = document.getElementById("root");
if (container) {
  const Page = pageOfView[viewFromSearch(window.location.search)];
  createRoot(container).render(
    <StrictMode>
      <Page />
    </StrictMode>,
  );
}
