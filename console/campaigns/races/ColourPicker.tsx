// The single-choice row of chart colours: "Automatic" and the eight palette
// colours, each a swatch with its label.
import * as ToggleGroup from "@radix-ui/react-toggle-group";
import { cx } from "../../shared";
import { AUTOMATIC_COLOUR, CHART_PALETTE, paletteCssColour } from "./palette";

const AUTOMATIC_ITEM = "automatic";

const itemClass =
  "inline-flex cursor-pointer items-center gap-1.5 rounded-md border border-border bg-card px-2 py-1 text-xs " +
  "hover:bg-muted focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring " +
  "data-[state=on]:border-primary data-[state=on]:bg-accent-soft data-[state=on]:text-accent-soft-foreground";

export function ColourPicker({
  value,
  onChange,
  disabled,
}: {
  /** A palette key, or "" for automatic. */
  value: string;
  onChange: (value: string) => void;
  disabled?: boolean;
}) {
  return (
    <ToggleGroup.Root
      type="single"
      aria-label="Chart colour"
      value={value || AUTOMATIC_ITEM}
      // Pressing the chosen colour again keeps it: there is always one choice.
      onValueChange={(next) => next && onChange(next === AUTOMATIC_ITEM ? AUTOMATIC_COLOUR : next)}
      disabled={disabled}
      className="flex flex-wrap gap-1.5"
    >
      <ToggleGroup.Item value={AUTOMATIC_ITEM} className={itemClass}>
        <span
          aria-hidden
          className="size-3 rounded-full border border-dashed border-muted-foreground bg-transparent"
        />
        Automatic
      </ToggleGroup.Item>
      {CHART_PALETTE.map((colour) => (
        <ToggleGroup.Item key={colour.key} value={colour.key} className={itemClass}>
          <span
            aria-hidden
            className={cx("size-3 rounded-full")}
            style={{ background: paletteCssColour(colour.key) }}
          />
          {colour.label}
        </ToggleGroup.Item>
      ))}
    </ToggleGroup.Root>
  );
}
