import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App, loadSignedInConsole } from "./App";
import { connectLayers } from "./connectLayers";

/**
 * The longest the first picture waits for the text face. index.html preloads
 * it beside this script, so it is normally in before the script has run; on a
 * slower start the fallback face is drawn rather than nothing.
 */
const TEXT_FACE_WAIT_MS = 1_000;

/** Resolves once the text face's Latin subset is ready (or the wait ran out). */
function textFaceReady(): Promise<unknown> {
  if (typeof document.fonts?.load !== "function") return Promise.resolve();
  return Promise.race([
    document.fonts.load('400 1em "Inter Variable"', "Tallyvane").catch(() => undefined),
    new Promise((resolve) => setTimeout(resolve, TEXT_FACE_WAIT_MS)),
  ]);
}

/** Runs after the next frame has been painted. */
function afterNextPaint(run: () => void): void {
  requestAnimationFrame(() => setTimeout(run, 0));
}

connectLayers();
const root = document.getElementById("root");
if (root) {
  // The first picture is drawn in the final face, so the sign-in screen never
  // redraws its text when the face arrives.
  void textFaceReady().then(() => {
    createRoot(root).render(
      <StrictMode>
        <App />
      </StrictMode>,
    );
    // What lies behind sign-in loads while the user reads the first screen.
    afterNextPaint(() => void loadSignedInConsole().catch(() => undefined));
  });
}
