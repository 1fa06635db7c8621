import { cleanup, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { MemoryRouter } from "react-router";
import { afterEach, describe, expect, it } from "vitest";
import { HelpLink } from "./HelpLink";

afterEach(cleanup);

describe("help link", () => {
  it.each([
    { label: undefined, name: "Learn more in the Help Center" },
    { label: "How station assignment works", name: "How station assignment works" },
  ])("is named '$name' and leads to the article", async ({ label, name }) => {
    render(
      <MemoryRouter>
        <HelpLink slug="assigning-agents-to-stations" label={label} />
      </MemoryRouter>,
    );
    const link = screen.getByRole("link", { name });
    expect(link).toHaveAttribute("href", "/help/a/assigning-agents-to-stations");
    await userEvent.setup().hover(link);
    expect(await screen.findByRole("tooltip")).toHaveTextContent(name);
  });
});
