import js from "@eslint/js";
import globals from "globals";
import tseslint from "typescript-eslint";

const screens = ["campaigns", "results", "stations", "review"];
const anyDepth = (name) => [`../${name}`, `../${name}/*`, `../../${name}`, `../../${name}/*`];

export default tseslint.config(
  { ignores: ["dist", "dist-*", "node_modules"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["**/*.{ts,tsx}"],
    languageOptions: { globals: { ...globals.browser, ...globals.node } },
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_" }],
    },
  },
  // Module boundaries: the shared kit and the API layer import no screen;
  // the shared kit imports no other subsystem at all.
  {
    files: ["shared/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: [...screens, "frame", "api", "field"].flatMap(anyDepth),
              message: "The shared kit must not depend on other subsystems.",
            },
          ],
        },
      ],
    },
  },
  {
    files: ["api/**/*.{ts,tsx}"],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: [...screens, "shared"].flatMap(anyDepth),
              message: "The API layer must not depend on screens.",
            },
          ],
        },
      ],
    },
  },
  // Feature subsystems reach each other only through their index module.
  ...screens.map((name) => ({
    files: [`${name}/**/*.{ts,tsx}`],
    rules: {
      "no-restricted-imports": [
        "error",
        {
          patterns: [
            {
              group: screens.filter((other) => other !== name).map((other) => `../${other}/*`),
              message: "Import another subsystem through its index module.",
            },
          ],
        },
      ],
    },
  })),
);
