// Builds a bench page with the console's own Vite, plugins and packages.
// Usage: node bench/console-page/build.mjs <page folder> <out folder>
// The page folder holds index.html and the entry it loads; "@console" in its
// imports is the console's source folder.
import { createRequire } from "node:module";
import { fileURLToPath, pathToFileURL } from "node:url";
import path from "node:path";

const here = path.dirname(fileURLToPath(import.meta.url));
const consoleDir = path.resolve(here, "../../console");
const [pageDir, outDir] = process.argv.slice(2).map((dir) => path.resolve(dir));
if (!pageDir || !outDir) {
  console.error("usage: node bench/console-page/build.mjs <page folder> <out folder>");
  process.exit(2);
}
const require = createRequire(path.join(consoleDir, "package.json"));
const load = async (name) => import(pathToFileURL(require.resolve(name)).href);

const { build } = await load("vite");
const react = (await load("@vitejs/plugin-react")).default;
const tailwind = (await load("@tailwindcss/vite")).default;
const modules = path.join(consoleDir, "node_modules");

// Tailwind looks for the classes in use from the working directory: the console.
process.chdir(consoleDir);
await build({
  configFile: false,
  logLevel: "warn",
  root: pageDir,
  plugins: [react(), tailwind()],
  define: { __TV_CONFIG__: "{}" },
  resolve: {
    alias: [
      { find: "@console", replacement: consoleDir },
      { find: /^(react|react-dom|lucide-react)(\/.*)?$/, replacement: `${modules}/$1$2` },
    ],
  },
  build: { outDir, emptyOutDir: true, assetsInlineLimit: 0 },
});
