import { Fragment } from "react";
import { Link } from "react-router";

export interface Crumb {
  level: string;
  label: string;
  to: string;
}

function Entry({ crumb, last }: { crumb: Crumb; last: boolean }) {
  const content = (
    <>
      <span className="mr-1 font-mono text-[10px] tracking-wide text-muted-foreground uppercase">
        {crumb.level}
      </span>
      {crumb.label}
    </>
  );
  return last ? (
    <span
      data-testid={`breadcrumb-current-${crumb.level}`}
      aria-current="page"
      className="font-medium"
    >
      {content}
    </span>
  ) : (
    <Link data-testid={`breadcrumb-link-${crumb.level}`} to={crumb.to} className="hover:underline">
      {content}
    </Link>
  );
}

/** Where the drilldown stands: the campaign's top area, then one entry per path pair. */
export function Breadcrumb({ crumbs }: { crumbs: readonly Crumb[] }) {
  return (
    <nav aria-label="Drilldown path" data-testid="drilldown-breadcrumb">
      <ol className="flex flex-wrap items-center gap-1.5 text-sm">
        {crumbs.map((crumb, index) => (
          <Fragment key={`${crumb.level}-${crumb.to}`}>
            {index > 0 && (
              <li aria-hidden className="text-muted-foreground">
                /
              </li>
            )}
            <li>
              <Entry crumb={crumb} last={index === crumbs.length - 1} />
            </li>
          </Fragment>
        ))}
      </ol>
    </nav>
  );
}
