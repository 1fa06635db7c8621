import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import type { Plugin } from "vite";
import { defineConfig } from "vitest/config";

// The map renderer's worker, served by the console itself (the content
// security policy admits no other script origin) at the path the map loader
// names: copied into the build, and answered by the development server.
const MAP_WORKER_PATH = "maplibre/maplibre-gl-worker.mjs";
function mapWorker(): Plugin {
  const source = () =>
    readFileSync(
      fileURLToPath(
        new URL("./node_modules/maplibre-gl/dist/maplibre-gl-csp-worker.js", import.meta.url),
      ),
    );
  return {
    name: "tallyvane-map-worker",
    configureServer(server) {
      server.middlewares.use(`/${MAP_WORKER_PATH}`, (_request, response) => {
        response.setHeader("Content-Type", "text/javascript");
        response.end(source());
      });
    },
    generateBundle() {
      this.emitFile({ type: "asset", fileName: MAP_WORKER_PATH, source: source() });
    },
  };
}

// The sign-in screen's text face (Latin, variable weight), preloaded beside the
// entry script so that the first picture is drawn in it: without the hint the
// face is only requested once the style sheet has been applied to text.
const TEXT_FACE = /inter-latin-wght-normal.*\.woff2$/;
function preloadTextFace(): Plugin {
  return {
    name: "tallyvane-preload-text-face",
    apply: "build",
    transformIndexHtml: {
      order: "post",
      handler(_html, context) {
        const face = Object.values(context.bundle ?? {}).find(
          (output) => output.type === "asset" && TEXT_FACE.test(output.fileName),
        );
        if (!face) return [];
        return [
          {
            tag: "link",
            attrs: {
              rel: "preload",
              href: `/${face.fileName}`,
              as: "font",
              type: "font/woff2",
              crossorigin: "",
            },
            injectTo: "head",
          },
        ];
      },
    },
  };
}

const LAYER_INDEX = /\/console\/[a-z]+\/index\.ts$/;

// The build-time configuration profile: TV_PROFILE=local reads config/local.json.
// A plain production build uses the production profile; the development server
// and the unit tests use the local profile.
function profileFor(command: string, mode: string): string {
  const chosen = process.env.TV_PROFILE;
  if (chosen) {
    if (!/^[a-z0-9-]+$/.test(chosen)) throw new Error(`Unknown profile name: ${chosen}`);
    return chosen;
  }
  return command === "build" && mode === "production" ? "production" : "local";
}

export default defineConfig(({ command, mode }) => {
  const profile = profileFor(command, mode);
  const file = fileURLToPath(new URL(`./config/${profile}.json`, import.meta.url));
  const config: unknown = JSON.parse(readFileSync(file, "utf8"));
  return {
    plugins: [react(), tailwindcss(), mapWorker(), preloadTextFace()],
    define: { __TV_CONFIG__: JSON.stringify(config) },
    server: { port: 5173, strictPort: true },
    build: {
      outDir: "dist",
      assetsInlineLimit: 0,
      sourcemap: false,
      rolldownOptions: {
        // A folder's index.ts only re-exports its members. Marked free of side
        // effects, an import through it reaches just the modules it names, so
        // the sign-in screen's chunk does not take in every screen's helpers.
        treeshake: { moduleSideEffects: (id: string) => !LAYER_INDEX.test(id) },
      },
    },
    test: {
      environment: "jsdom",
      setupFiles: ["./test-setup.ts"],
      include: ["**/*.test.{ts,tsx}"],
      exclude: ["node_modules/**", "dist/**"],
      // The suite shares two cores with builds and browsers; a slow machine is not a failure.
      testTimeout: 30_000,
    },
  };
});
