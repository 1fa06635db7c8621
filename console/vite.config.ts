import { readFileSync } from "node:fs";
import { fileURLToPath } from "node:url";
import tailwindcss from "@tailwindcss/vite";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vitest/config";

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
    plugins: [react(), tailwindcss()],
    define: { __TV_CONFIG__: JSON.stringify(config) },
    server: { port: 5173, strictPort: true },
    build: { outDir: "dist", assetsInlineLimit: 0, sourcemap: false },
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
