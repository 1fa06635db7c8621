// Stand-in for the campaign sections whose screens are not built yet; each
// names the screen that will be drawn there.
export function ScreenPlaceholder({ name }: { name: string }) {
  return (
    <section className="flex flex-col gap-2 p-8" data-testid="screen-placeholder">
      <h1 className="text-xl font-semibold">{name}</h1>
      <p className="text-sm text-muted-foreground">The {name} screen will be shown here.</p>
    </section>
  );
}
