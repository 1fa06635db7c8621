import "@testing-library/jest-dom/vitest";
import "fake-indexeddb/auto";
import { configure } from "@testing-library/react";

// The suite shares two busy cores; waiting for a screen to appear may take a while.
configure({ asyncUtilTimeout: 10_000 });
