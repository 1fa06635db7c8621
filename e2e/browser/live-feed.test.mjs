// The shell's live feed against the local service: a submission posted to the
// service reaches the open shell's review badge through the dashboard stream,
// with no reload and no refetch of the snapshot.
import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { FakeHost, launchBrowser, openConsole, signIn, startService } from "./harness.mjs";

const NAIROBI = "cmp-governor-nairobi-2027";

describe("shell live feed", { timeout: 180_000 }, () => {
  let service;
  let browser;
  let page;
  const host = new FakeHost();
  const snapshotReads = [];
  const streams = [];

  /** The service's answer to a request made with the signed-in session. */
  const api = async (method, path, body) => {
    const answer = await fetch(`${service.url}/api/tallyvane/campaigns/${NAIROBI}${path}`, {
      method,
      headers: {
        Authorization: `Bearer ${host.stored.access_token}`,
        ...(body === undefined ? {} : { "Content-Type": "application/json" }),
      },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    assert.ok(answer.ok, `${method} ${path}: ${answer.status}`);
    return answer.json();
  };

  const reviewBadge = async () => {
    const badge = page.getByTestId("varirad-nav").getByTestId("nav-badge-review");
    return (await badge.count()) === 0 ? 0 : Number((await badge.innerText()).replace("+", ""));
  };

  before(async () => {
    service = await startService();
    browser = await launchBrowser();
    let context;
    ({ context, page } = await openConsole(browser, host));
    page.setDefaultTimeout(20_000);
    // The guided tour of the stations section would cover the shell: mark it seen.
    await page.addInitScript(
      (id) => localStorage.setItem(`tallyvane:tour-done:stations:${id}`, new Date().toISOString()),
      NAIROBI,
    );
    context.on("request", (request) => {
      const { pathname } = new URL(request.url());
      if (pathname === `/api/tallyvane/campaigns/${NAIROBI}/dashboard`) snapshotReads.push(pathname);
      if (pathname === `/api/tallyvane/campaigns/${NAIROBI}/dashboard/stream`) streams.push(request.url());
    });
    await page.goto(`${service.url}/`);
    await signIn(page, host);
  });

  after(async () => {
    await browser?.close().catch(() => {});
    await service?.stop();
  });

  test("a submission posted to the service moves the open shell's review badge through the stream", async (t) => {
    // A section other than the dashboard: only the shell's own feed is open.
    await page.goto(`${service.url}/#/campaigns/${NAIROBI}/stations`);
    await page.getByTestId("varirad-nav").waitFor();
    // The first pushed snapshot has arrived once the badge shows (the seed has open conflicts and alerts).
    await page.getByTestId("varirad-nav").getByTestId("nav-badge-review").waitFor();
    const before = await reviewBadge();
    assert.ok(streams.length >= 1, "the shell opened the campaign's stream");
    for (const url of streams) assert.doesNotMatch(url, /race=/, "the shell's feed has no race filter");

    const [race] = (await api("GET", "/races")).races;
    const ballot = (await api("GET", `/races/${race.id}/candidates`)).candidates;
    const [agent] = (await api("GET", "/agents")).agents;
    const [station] = (await api("GET", "/stations")).stations;
    const figures = (lead) => Object.fromEntries(ballot.map((c, i) => [c.name, i === 0 ? lead : 20]));
    const readsBefore = snapshotReads.length;
    const postedAt = Date.now();
    // Two different forms for one station: the second is a pending conflict.
    for (const [clientId, lead] of [
      ["e2e-live-1", 120],
      ["e2e-live-2", 135],
    ]) {
      await api("POST", "/submissions", {
        client_id: clientId,
        agent_id: agent.id,
        station_id: station.station_id,
        campaign_race_id: race.id,
        form_data: figures(lead),
      });
    }
    await page.waitForFunction(
      ({ count }) => {
        const badge = document.querySelector('[data-testid="varirad-nav"] [data-testid="nav-badge-review"]');
        return badge !== null && Number(badge.textContent.replace("+", "")) > count;
      },
      { count: before },
    );
    t.diagnostic(`review badge ${before} -> ${await reviewBadge()} ${Date.now() - postedAt} ms after the post`);
    assert.equal(snapshotReads.length, readsBefore, "the stream carried the change: no snapshot refetch");
  });
});
