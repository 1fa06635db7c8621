import * as Tooltip from "@radix-ui/react-tooltip";
import { CircleHelp } from "lucide-react";
import { Link } from "react-router";

export const DEFAULT_HELP_LABEL = "Learn more in the Help Center";

/** Icon link to a Help Center article ("/help/a/<slug>"). */
export function HelpLink({ slug, label }: { slug: string; label?: string }) {
  const name = label || DEFAULT_HELP_LABEL;
  return (
    <Tooltip.Provider delayDuration={300}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <Link
            to={`/help/a/${encodeURIComponent(slug)}`}
            aria-label={name}
            className="inline-flex size-7 items-center justify-center rounded-md text-muted-foreground hover:bg-muted hover:text-foreground"
          >
            <CircleHelp className="size-4" aria-hidden />
          </Link>
        </Tooltip.Trigger>
        <Tooltip.Portal>
          <Tooltip.Content
            sideOffset={4}
            className="z-50 rounded-md bg-foreground px-2 py-1 text-xs text-background shadow"
          >
            {name}
          </Tooltip.Content>
        </Tooltip.Portal>
      </Tooltip.Root>
    </Tooltip.Provider>
  );
}
