import type { ReactNode } from "react";

/** Fills at least the window's height with the surface colours. */
export function PageContainer({ children }: { children: ReactNode }) {
  return <div className="min-h-screen bg-background text-foreground">{children}</div>;
}
