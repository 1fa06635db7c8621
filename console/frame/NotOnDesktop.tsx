import { useNavigate } from "react-router";
import { Button } from "../shared";

/** Shown for addresses the web product knows but this console does not carry. */
export function NotOnDesktop() {
  const navigate = useNavigate();
  return (
    <section className="mx-auto flex max-w-xl flex-col items-start gap-3 p-8">
      <h1 className="text-xl font-semibold">Not on the desktop console</h1>
      <p className="text-sm text-muted-foreground">
        That screen lives on the web app. The desktop console carries the six election-day screens
        only.
      </p>
      <Button variant="link" onClick={() => navigate("/campaigns")}>
        Back to campaigns
      </Button>
    </section>
  );
}
