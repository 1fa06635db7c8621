import { afterEach, describe, expect, it } from "vitest";
import {
  candidateColour,
  candidateHash,
  forgetCandidateColoursForTests,
  hashedCandidateColour,
  registerCandidateColours,
} from "./candidateColours";

afterEach(forgetCandidateColoursForTests);

describe("candidate colours", () => {
  it.each([
    // "KIP": ((75·31)+73)·31+80 = 74,418 → 74418 mod 6 = 0
    ["KIP", 74418, "oklch(55% 0.14 200)"],
    ["A", 65, "oklch(55% 0.14 260)"],
    ["", 0, "oklch(55% 0.14 200)"],
  ])("hashes %s to %i", (key, hash, colour) => {
    expect(candidateHash(key)).toBe(hash);
    expect(hashedCandidateColour(key)).toBe(colour);
  });

  it("keeps the hash to a signed 32-bit integer and takes its absolute value", () => {
    const long = "Wanjiku Mwangi-Otieno of the Democratic Alliance";
    let h = 0;
    for (const ch of long) h = (Math.imul(h, 31) + ch.charCodeAt(0)) | 0;
    expect(candidateHash(long)).toBe(Math.abs(h));
    expect(candidateHash(long)).toBeLessThanOrEqual(2 ** 31);
    expect(candidateHash(long)).toBeGreaterThanOrEqual(0);
  });

  it("uses the chosen palette colour, and forgets a candidate whose colour is no longer valid", () => {
    registerCandidateColours([
      { name: "KIP", color: "violet" },
      { name: "NIA", color: "pink" },
    ]);
    expect(candidateColour("KIP")).toBe("var(--candidate-violet)");
    expect(candidateColour("NIA")).toBe(hashedCandidateColour("NIA"));
    registerCandidateColours([{ name: "KIP", color: null }]);
    expect(candidateColour("KIP")).toBe(hashedCandidateColour("KIP"));
  });
});
