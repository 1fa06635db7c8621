import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, expect, it, vi } from "vitest";
import * as api from "../api";
import { SESSION_NOT_SAVED_TEXT, SessionNotSavedNotice } from "./SessionNotSavedNotice";

vi.mock("../api", () => ({
  sessionNotSaved: vi.fn(),
  onSessionNotSaved: vi.fn(),
}));

const mocked = vi.mocked(api);

afterEach(cleanup);

it("shows the notice while the session is not saved and hides it once it is", () => {
  let unsaved = true;
  let announce: (value: boolean) => void = () => undefined;
  const unsubscribe = vi.fn();
  mocked.sessionNotSaved.mockImplementation(() => unsaved);
  mocked.onSessionNotSaved.mockImplementation((listener) => {
    announce = listener;
    return unsubscribe;
  });

  const { unmount } = render(<SessionNotSavedNotice />);
  expect(screen.getByRole("status")).toHaveTextContent(SESSION_NOT_SAVED_TEXT);

  act(() => {
    unsaved = false;
    announce(false);
  });
  expect(screen.queryByRole("status")).not.toBeInTheDocument();

  act(() => {
    unsaved = true;
    announce(true);
  });
  expect(screen.getByRole("status")).toBeInTheDocument();
  unmount();
  expect(unsubscribe).toHaveBeenCalled();
});
