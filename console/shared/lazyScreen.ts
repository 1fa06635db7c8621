import { lazy } from "react";
import type { ComponentType, LazyExoticComponent } from "react";

/**
 * A screen drawn from its own chunk, loaded the first time it is shown:
 * `lazyScreen(async () => (await import("./Screen")).Screen)`.
 */
export function lazyScreen<P extends object>(
  load: () => Promise<ComponentType<P>>,
): LazyExoticComponent<ComponentType<P>> {
  return lazy(async () => ({ default: await load() }));
}
