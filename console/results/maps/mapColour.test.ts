import { describe, expect, it } from "vitest";
import { mapColour } from "./mapColour";

describe("mapColour", () => {
  it.each([
    ["oklch(62.8% 0.2577 29.23)", "#ff0000"],
    ["oklch(100% 0 0)", "#ffffff"],
    ["oklch(0% 0 0)", "#000000"],
    ["oklch(51.98% 0.1769 142.5)", "#008000"],
  ])("%s is %s", (input, expected) => {
    expect(mapColour(input)).toBe(expected);
  });

  it("clamps colours outside sRGB to a valid colour", () => {
    for (const input of ["oklch(88% 0.4 145)", "oklch(20% 0.5 300)", "oklch(99% 0.3 60)"])
      expect(mapColour(input)).toMatch(/^#[0-9a-f]{6}$/);
  });

  it("passes colours the map already reads through", () => {
    expect(mapColour("#123456")).toBe("#123456");
    expect(mapColour("rgb(1, 2, 3)")).toBe("rgb(1, 2, 3)");
  });
});
