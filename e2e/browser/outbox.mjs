// The console's submission outbox as tests and benchmarks reach it: straight
// in the page's on-device database ("tallyvane-tallyvane"), so that hundreds
// of queued forms can be laid down at once and their end states read back.
import { until } from "../shared.mjs";

/** Every outbox record of the page. */
export function readOutbox(page) {
  return readStore(page, "submissions", "getAll");
}

/** The keys of the page's saved API answers. */
export function cachedKeys(page) {
  return readStore(page, "api_cache", "getAllKeys");
}

function readStore(page, store, how) {
  return page.evaluate(
    ({ store, how }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("tallyvane-tallyvane");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          try {
            const read = open.result.transaction(store).objectStore(store)[how]();
            read.onsuccess = () => {
              open.result.close();
              resolve(read.result);
            };
            read.onerror = () => reject(read.error);
          } catch (error) {
            open.result.close();
            reject(error);
          }
        };
      }),
    { store, how },
  );
}

/**
 * Queued forms for the given (agent, station) assignments, as the submit
 * screen leaves them: "awaiting_sync" with a stored photo's key, or, when
 * withPhoto(index) says so, "pending" with a photo of photoBytes bytes kept
 * on the device. Call it on a page that has opened the console, then reload.
 */
export async function queueForms(
  page,
  campaignId,
  posts,
  { prefix, candidates, withPhoto = () => false, photoBytes = 64 },
) {
  // The console creates its database when it first opens it. Opening it here
  // first would create an empty one and keep the console's upgrade blocked, so
  // wait for the console's (waitForFunction does not await a promise's value).
  await until("the console's on-device database", () =>
    page.evaluate(async () =>
      (await indexedDB.databases()).some((db) => db.name === "tallyvane-tallyvane" && db.version >= 3),
    ),
  );
  const now = Date.now();
  const records = posts.map((post, index) => {
    const created = new Date(now - (posts.length - index) * 1000).toISOString();
    const photo = withPhoto(index);
    return {
      client_id: `${prefix}-${String(index).padStart(4, "0")}-${now}`,
      campaign_id: campaignId,
      payload: {
        agent_id: post.agent_id,
        agent_name: post.agent_name,
        station_id: post.station_id,
        station_name: post.station_name,
        station_code: post.station_code,
        form_data: { [candidates[0]]: 100 + (index % 400), [candidates[1]]: 50, rejected: 2 },
        gps_lat: null,
        gps_lng: null,
        queued_at: created,
      },
      status: photo ? "pending" : "awaiting_sync",
      ...(photo ? {} : { photo_object_key: `already-stored/${prefix}-${index}.jpg` }),
      attempts: 0,
      created_at: created,
      updated_at: created,
    };
  });
  await page.evaluate(
    ({ records, photoBytes }) =>
      new Promise((resolve, reject) => {
        const open = indexedDB.open("tallyvane-tallyvane");
        open.onerror = () => reject(open.error);
        open.onsuccess = () => {
          let tx;
          try {
            tx = open.result.transaction(["submissions", "photos"], "readwrite");
          } catch (error) {
            open.result.close();
            reject(error);
            return;
          }
          // A JPEG start and end marker around filler bytes.
          const jpeg = new Uint8Array(Math.max(photoBytes, 4));
          jpeg.set([0xff, 0xd8], 0);
          for (let i = 2; i < jpeg.length - 2; i += 1) jpeg[i] = (i * 31) & 0xff;
          jpeg.set([0xff, 0xd9], jpeg.length - 2);
          for (const record of records) {
            tx.objectStore("submissions").put(record);
            if (record.status !== "pending") continue;
            tx.objectStore("photos").put({
              client_id: record.client_id,
              blob: { bytes: jpeg.slice().buffer, type: "image/jpeg" },
              filename: `${record.client_id}.jpg`,
              content_type: "image/jpeg",
              size: jpeg.length,
              created_at: record.created_at,
            });
          }
          tx.oncomplete = () => {
            open.result.close();
            resolve();
          };
          tx.onerror = () => reject(tx.error);
        };
      }),
    { records, photoBytes },
  );
  return records;
}

/** The entries of a sync batch for queued records, as the sync engine sends them. */
export function syncEntries(records) {
  return records.map((record) => ({
    agent_id: record.payload.agent_id,
    station_id: record.payload.station_id,
    form_data: record.payload.form_data,
    photo_url: record.photo_public_url ?? record.photo_object_key ?? null,
    gps_lat: null,
    gps_lng: null,
    client_id: record.client_id,
    queued_at: record.payload.queued_at,
  }));
}

/**
 * Connectivity as the page sees it. Chromium reports itself offline where the
 * machine has no route beyond loopback (a test network namespace), and the
 * outbox does not sync while the platform says it is offline; so the page's
 * navigator.onLine follows the test instead (online unless setPageOnline(false)).
 */
export async function followTestConnectivity(page) {
  await page.addInitScript(() => {
    Object.defineProperty(Navigator.prototype, "onLine", {
      configurable: true,
      get: () => window.__tvTestOnline !== false,
    });
  });
}

/** Tells the page it went on or off line, with the platform's event. */
export async function setPageOnline(page, online) {
  await page.evaluate((online) => {
    window.__tvTestOnline = online;
    window.dispatchEvent(new Event(online ? "online" : "offline"));
  }, online);
}
