import { Link } from "react-router";
import { ThemeMenu } from "./ThemeMenu";

// Stand-ins for the screens that the campaign, results, stations, review and
// field subsystems provide. Each names the screen that will be drawn here.

export function ScreenPlaceholder({ name }: { name: string }) {
  return (
    <section className="flex flex-col gap-2 p-8" data-testid="screen-placeholder">
      <h1 className="text-xl font-semibold">{name}</h1>
      <p className="text-sm text-muted-foreground">The {name} screen will be shown here.</p>
    </section>
  );
}

export function CampaignListPlaceholder() {
  return (
    <div className="flex flex-col">
      <header className="flex h-14 items-center gap-3 border-b border-border px-6">
        <span className="size-7 rounded-md bg-primary" aria-hidden />
        <span className="flex flex-col leading-tight">
          <span className="text-sm font-semibold">Tallyvane</span>
          <span className="text-xs text-muted-foreground">Workspace</span>
        </span>
        <span className="ml-auto" />
        <ThemeMenu />
      </header>
      <ScreenPlaceholder name="Campaign list" />
      <p className="px-8 text-sm">
        <Link className="text-primary underline-offset-4 hover:underline" to="/campaigns/demo">
          Open the demonstration campaign
        </Link>
      </p>
    </div>
  );
}
