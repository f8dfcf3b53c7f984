// The composer takes the keyboard focus whenever the window is shown: when the page starts, when
// the window comes back from being hidden or minimised, and when the window gets the focus while
// nothing in the page holds it.
import { useEffect, type RefObject } from "react";

export function useComposerFocus(composer: RefObject<HTMLTextAreaElement | null>): void {
  useEffect(() => {
    const focus = () => composer.current?.focus();
    const onVisibility = () => {
      if (document.visibilityState === "visible") focus();
    };
    const onWindowFocus = () => {
      const active = document.activeElement;
      if (active === null || active === document.body) focus();
    };
    focus();
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("focus", onWindowFocus);
    return () => {
      document.removeEventListener("visibilitychange", onVisibility);
      window.removeEventListener("focus", onWindowFocus);
    };
  }, [composer]);
}
