import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import { Monitor, Moon, Sun } from "lucide-react";
import { useEffect, useState } from "react";
import type { ComponentType } from "react";
import { Button } from "./Button";
import type { ThemeChoice } from "./theme";
import { useTheme } from "./ThemeProvider";

const items: Array<{
  choice: ThemeChoice;
  label: string;
  Icon: ComponentType<{ className?: string }>;
}> = [
  { choice: "light", label: "Light", Icon: Sun },
  { choice: "dark", label: "Dark", Icon: Moon },
  { choice: "system", label: "System", Icon: Monitor },
];

/** Icon button that opens the Light / Dark / System menu. */
export function ThemeMenu() {
  const { choice, resolved, setChoice } = useTheme();
  // Until the first paint the resolved theme may not be on screen yet; show the moon.
  const [painted, setPainted] = useState(false);
  useEffect(() => setPainted(true), []);
  const ButtonIcon = !painted || resolved === "dark" ? Moon : Sun;

  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger asChild>
        <Button variant="ghost" size="icon" aria-label="Toggle theme" title="Toggle theme">
          <ButtonIcon className="size-4" aria-hidden />
        </Button>
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content
          align="end"
          sideOffset={6}
          className="z-50 min-w-36 rounded-md border border-border bg-popover p-1 text-popover-foreground shadow-md"
        >
          {items.map(({ choice: itemChoice, label, Icon }) => (
            <DropdownMenu.Item
              key={itemChoice}
              onSelect={() => setChoice(itemChoice)}
              className="flex cursor-pointer select-none items-center gap-2 rounded-sm px-2 py-1.5 text-sm outline-none data-[highlighted]:bg-muted"
            >
              <Icon className="size-4" aria-hidden />
              <span>{label}</span>
              {choice === itemChoice && (
                <span className="ml-auto pl-3 text-[10px] text-muted-foreground">on</span>
              )}
            </DropdownMenu.Item>
          ))}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
