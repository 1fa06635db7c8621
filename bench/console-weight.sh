#!/usr/bin/env bash
# Builds the console (local profile) and prints the gzip bytes of the
# JavaScript and CSS that each step of a sign-in loads:
#   the sign-in screen (the entry and everything it imports),
#   what the campaign list adds,
#   what opening a campaign's dashboard adds (the shell and the dashboard section),
# and the total beside the budget for sign-in → dashboard (250 KB gzip); then
# whether any map code is among those files (it must load only when a map is
# shown) and what showing a map adds.
# Chunks are found in Vite's build manifest by their source module; a section
# whose screen is not built yet adds nothing. Never part of ./test.
#   bench/console-weight.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/../console"
out=dist-weight
rm -rf "$out"
TV_PROFILE=local nice -n 10 npx vite build --outDir "$out" --manifest --logLevel warn
node --input-type=module - "$out" <<'JS'
import { readFileSync } from "node:fs";
import { gzipSync } from "node:zlib";
import { join } from "node:path";

const out = process.argv[2];
const manifest = JSON.parse(readFileSync(join(out, ".vite/manifest.json"), "utf8"));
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
/** Counts only what the earlier steps have not loaded already. */
function step(keys) {
  let bytes = 0;
  for (const file of keys.flatMap((key) => filesOf(key))) {
    if (loaded.has(file) || !/\.(js|css)$/.test(file)) continue;
    loaded.add(file);
    bytes += gzipBytes(file);
  }
  return bytes;
}

const keys = Object.keys(manifest);
const entry = keys.find((key) => manifest[key].isEntry);
const module = (pattern) => keys.filter((key) => manifest[key].isDynamicEntry && pattern.test(key));
const steps = [
  ["sign-in screen", [entry]],
  ["campaign list adds", module(/^campaigns\/CampaignList[^/]*\.tsx$/)],
  ["campaign dashboard adds", [...module(/^frame\/CampaignShellRoute\.tsx$/), ...module(/^campaigns\/CampaignShell\.tsx$/), ...module(/^results\/[^/]*Dashboard[^/]*\.tsx$/)]],
];
const kb = (bytes) => `${(bytes / 1024).toFixed(1)} KB`.padStart(10);
let total = 0;
for (const [name, stepKeys] of steps) {
  const bytes = step(stepKeys);
  total += bytes;
  console.log(`${name.padEnd(26)}${kb(bytes)}   (${stepKeys.join(", ") || "nothing built yet"})`);
}
console.log(`${"sign-in → dashboard".padEnd(26)}${kb(total)}   budget ${kb(BUDGET).trim()} gzip JS+CSS: ${total <= BUDGET ? "within" : "OVER"}`);

// Map code (the renderer, its style sheet and the map components) loads only
// when a map is shown: none of it may be among the files above.
const mapKeys = keys.filter((key) => /maplibre-gl|^results\/maps\/(DrillMap|LocationMapPanel|mapLibreModule)\./.test(key));
const mapFiles = new Set(mapKeys.flatMap((key) => [manifest[key].file, ...(manifest[key].css ?? [])]));
const early = [...loaded].filter((file) => mapFiles.has(file));
console.log(`${"map code before a map".padEnd(26)}${early.length === 0 ? "none" : `LOADED: ${early.join(", ")}`}`);
const mapBytes = step(module(/^results\/maps\/(DrillMap|LocationMapPanel|mapLibreModule)\.tsx?$/));
console.log(`${"showing a map adds".padEnd(26)}${kb(mapBytes)}   (renderer, its styles and the map components; the worker is fetched apart)`);
JS
rm -rf "$out"
