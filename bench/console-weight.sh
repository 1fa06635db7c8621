#!/usr/bin/env bash
# Builds the console (local profile) and prints the gzip bytes of the
# JavaScript and CSS that each step of a sign-in loads:
#   the sign-in screen (the entry and everything it imports), beside its goal
#   (90 KB gzip) and the largest modules in it, so that a regression shows
#   what brought it;
#   what the campaign list adds (the console behind sign-in and the list);
#   what opening a campaign's dashboard adds (the shell and the dashboard section);
# and the total beside the budget for sign-in → dashboard (250 KB gzip); then
# whether any map code is among those files (it must load only when a map is
# shown) and what showing a map adds.
# Chunks are found in Vite's build manifest by their source module; a section
# whose screen is not built yet adds nothing. A module's size is its share of
# its chunk's gzip bytes, in proportion to its own code compressed alone.
# Never part of ./test.
#   bench/console-weight.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../console"
out=dist-weight
rm -rf "$out"
# Bare imports of the script below resolve from the console's node_modules.
TV_PROFILE=local nice -n 10 node --input-type=module - "$out" <<'JS'
import { readFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { join } from "node:path";
import { build } from "vite";

const out = process.argv[2];
/** chunk file name → [module id, gzip bytes of its code in the chunk] */
const modulesOf = new Map();
await build({
  logLevel: "warn",
  build: { outDir: out, manifest: true, emptyOutDir: true, chunkSizeWarningLimit: 4096 },
  plugins: [
    {
      name: "module-sizes",
      generateBundle(_options, bundle) {
        for (const output of Object.values(bundle)) {
          if (output.type !== "chunk") continue;
          modulesOf.set(
            output.fileName,
            Object.entries(output.modules).map(([id, rendered]) => [
              id,
              rendered.code ? gzipSync(rendered.code).length : 0,
            ]),
          );
        }
      },
    },
  ],
});

const manifest = JSON.parse(readFileSync(join(out, ".vite/manifest.json"), "utf8"));
const SIGN_IN_GOAL = 90 * 1024;
const BUDGET = 250 * 1024;

/** The files (JS and CSS) a module's chunk needs, with its static imports. */
function filesOf(key, seen = new Set()) {
  const chunk = manifest[key];
  if (!chunk || seen.has(key)) return [];
  seen.add(key);
  const own = [chunk.file, ...(chunk.css ?? [])];
  return [...own, ...(chunk.imports ?? []).flatMap((next) => filesOf(next, seen))];
}

const gzipBytes = (file) => gzipSync(readFileSync(join(out, file))).length;
const loaded = new Set();
/** Counts only what the earlier steps have not loaded already; returns bytes and files. */
function step(keys) {
  let bytes = 0;
  const files = [];
  for (const file of keys.flatMap((key) => filesOf(key))) {
    if (loaded.has(file) || !/\.(js|css)$/.test(file)) continue;
    loaded.add(file);
    files.push(file);
    bytes += gzipBytes(file);
  }
  return { bytes, files };
}

/** A module's name for the listing: the npm package, or the console's own path. */
function moduleName(id) {
  const pkg = /node_modules\/((?:@[^/]+\/)?[^/]+)/.exec(id);
  if (pkg) return pkg[1];
  return id.replace(/^.*\/console\//, "").replace(/\?.*$/, "");
}

const keys = Object.keys(manifest);
const entry = keys.find((key) => manifest[key].isEntry);
const module = (pattern) => keys.filter((key) => manifest[key].isDynamicEntry && pattern.test(key));
const steps = [
  ["sign-in screen", [entry]],
  ["campaign list adds", [...module(/^frame\/SignedInConsole\.tsx$/), ...module(/^campaigns\/CampaignList[^/]*\.tsx$/)]],
  ["campaign dashboard adds", [...module(/^frame\/CampaignShellRoute\.tsx$/), ...module(/^campaigns\/CampaignShell\.tsx$/), ...module(/^results\/(dashboard\/)?[^/]*Dashboard[^/]*\.tsx$/), ...module(/^results\/CampaignFeedProvider\.tsx$/)]],
];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`.padStart(10);
let total = 0;
for (const [index, [name, stepKeys]] of steps.entries()) {
  const { bytes, files } = step(stepKeys);
  total += bytes;
  const goal = index === 0 ? `   goal ${kb(SIGN_IN_GOAL).trim()}: ${bytes <= SIGN_IN_GOAL ? "met" : "NOT MET"}` : "";
  console.log(`${name.padEnd(26)}${kb(bytes)}${goal}   (${stepKeys.join(", ") || "nothing built yet"})`);
  if (index !== 0) continue;
  // What the sign-in screen holds, by package or console module, largest first.
  // A module's share of its chunk's gzip bytes, in proportion to its own
  // (unminified) code compressed alone.
  const sizes = new Map();
  for (const file of files) {
    if (file.endsWith(".css")) sizes.set(`style sheet ${file}`, gzipBytes(file));
    const modules = modulesOf.get(file) ?? [];
    const alone = modules.reduce((sum, [, size]) => sum + size, 0);
    for (const [id, size] of modules) {
      const named = moduleName(id);
      sizes.set(named, (sizes.get(named) ?? 0) + (size / (alone || 1)) * gzipBytes(file));
    }
  }
  for (const [named, size] of [...sizes].sort((a, b) => b[1] - a[1]).slice(0, 12)) {
    console.log(`    ${kb(size)}  ${named}`);
  }
}
console.log(`${"sign-in → dashboard".padEnd(26)}${kb(total)}   budget ${kb(BUDGET).trim()} gzip JS+CSS: ${total <= BUDGET ? "within" : "OVER"}`);

// Map code (the renderer, its style sheet and the map components) loads only
// when a map is shown: none of it may be among the files above.
const mapKeys = keys.filter((key) => /maplibre-gl|^results\/maps\/(DrillMap|LocationMapPanel|mapLibreModule)\./.test(key));
const mapFiles = new Set(mapKeys.flatMap((key) => [manifest[key].file, ...(manifest[key].css ?? [])]));
const early = [...loaded].filter((file) => mapFiles.has(file));
console.log(`${"map code before a map".padEnd(26)}${early.length === 0 ? "none" : `LOADED: ${early.join(", ")}`}`);
const mapBytes = step(module(/^results\/maps\/(DrillMap|LocationMapPanel|mapLibreModule)\.tsx?$/)).bytes;
console.log(`${"showing a map adds".padEnd(26)}${kb(mapBytes)}   (renderer, its styles and the map components; the worker is fetched apart)`);
JS
rm -rf "$out"
