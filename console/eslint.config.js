import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import globals from "globals";
import tseslint from "typescript-eslint";

// The console's layers, each a folder with an index.ts. Imports run one way:
//   frame → subsystems → api, shared → platform
// and a folder reaches another only through that one's index.ts (tests may
// reach into the modules of the layers below them to set up their state).
const subsystems = ["campaigns", "results", "stations", "field", "review"];
const folders = ["frame", ...subsystems, "api", "shared", "platform"];

/** What each folder may import besides itself. */
const allowed = {
  frame: [...subsystems, "api", "shared", "platform"],
  // The campaign shell and its contexts sit under every other campaign screen.
  campaigns: ["api", "shared", "platform"],
  ...Object.fromEntries(
    subsystems
      .filter((name) => name !== "campaigns")
      .map((name) => [
        name,
        [...subsystems.filter((other) => other !== name), "api", "shared", "platform"],
      ]),
  ),
  api: ["platform"],
  shared: ["platform"],
  platform: [],
};

/** The boundary rule for one folder's files; off when nothing is out of bounds. */
function boundaries(target, options) {
  const zones = zonesFor(target, options);
  if (zones.length === 0) return "off";
  return ["error", { basePath: import.meta.dirname, zones }];
}

function zonesFor(target, { deepImports }) {
  return folders
    .filter((from) => from !== target)
    .flatMap((from) => {
      if (!allowed[target].includes(from)) {
        return [
          {
            target: `./${target}`,
            from: `./${from}`,
            message: `${target}/ must not import ${from}/.`,
          },
        ];
      }
      if (deepImports) return [];
      return [
        {
          target: `./${target}`,
          from: `./${from}`,
          except: ["./index.ts"],
          message: `Import ${from}/ through its index.ts.`,
        },
      ];
    });
}

const TESTS = ["**/*.test.{ts,tsx}", "**/*ForTests.{ts,tsx}"];

export default tseslint.config(
  { ignores: ["dist", "dist-*", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [
        createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] }),
      ],
    },
  },
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
      // Any import cycle between the console's own modules, lazy imports included.
      "import-x/no-cycle": [
        "error",
        { ignoreExternal: true, allowUnsafeDynamicCyclicDependency: false },
      ],
    },
  },
  ...folders.map((target) => ({
    files: [`${target}/**/*.{ts,tsx}`],
    ignores: TESTS,
    rules: {
      "import-x/no-restricted-paths": boundaries(target, { deepImports: false }),
    },
  })),
  ...folders.map((target) => ({
    files: TESTS.map((pattern) => `${target}/${pattern}`),
    rules: {
      "import-x/no-restricted-paths": boundaries(target, { deepImports: true }),
    },
  })),
  // Files outside the folders (configuration, test set-up) import no console module.
  {
    files: ["*.{ts,tsx,js}"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        {
          basePath: import.meta.dirname,
          zones: folders.map((from) => ({ target: "./*.{ts,tsx,js}", from: `./${from}` })),
        },
      ],
    },
  },
);
