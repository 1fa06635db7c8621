import { forwardRef } from "react";
import type { ButtonHTMLAttributes } from "react";
import { cx } from "./classNames";

export type ButtonVariant = "primary" | "outline" | "ghost" | "link";
export type ButtonSize = "sm" | "md" | "icon";

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  variant?: ButtonVariant;
  size?: ButtonSize;
}

const base =
  "inline-flex items-center justify-center gap-2 whitespace-nowrap font-medium transition-colors " +
  "focus-visible:outline-none focus-visible:ring-2 focus-visible:ring-ring focus-visible:ring-offset-2 " +
  "focus-visible:ring-offset-background disabled:pointer-events-none disabled:opacity-50 cursor-pointer";

const variants: Record<ButtonVariant, string> = {
  primary: "rounded-md bg-primary text-primary-foreground hover:bg-primary-hover",
  outline:
    "rounded-md border border-border bg-card text-card-foreground hover:bg-accent-soft hover:text-accent-soft-foreground",
  ghost: "rounded-md text-foreground hover:bg-muted",
  link: "text-sm text-primary underline-offset-4 hover:underline",
};

const sizes: Record<ButtonSize, string> = {
  sm: "h-8 px-3 text-xs",
  md: "h-9 px-4 text-sm",
  icon: "size-9",
};

/** The console's button: primary, outlined, ghost or link-styled. */
export const Button = forwardRef<HTMLButtonElement, ButtonProps>(function Button(
  { variant = "primary", size = "md", type = "button", className, ...rest },
  ref,
) {
  return (
    <button
      ref={ref}
      type={type}
      className={cx(base, variants[variant], variant !== "link" && sizes[size], className)}
      {...rest}
    />
  );
});
