import { Link } from "react-router";
import { ThemeMenu } from "../shared";

export function CampaignListScreen() {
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
      <section className="flex flex-col gap-2 p-8">
        <h1 className="text-xl font-semibold">Campaign list</h1>
        <p className="text-sm text-muted-foreground">
          The Campaign list screen will be shown here.
        </p>
      </section>
      <p className="px-8 text-sm">
        <Link className="text-primary underline-offset-4 hover:underline" to="/campaigns/demo">
          Open the demonstration campaign
        </Link>
      </p>
    </div>
  );
}
