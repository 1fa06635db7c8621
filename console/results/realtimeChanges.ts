// The realtime change subscription: one channel per feed with three
// listeners (tallies: every event; anomaly alerts and submissions: inserts),
// filtered to the campaign. Its failures are silent.
import { RealtimeClient } from "@supabase/realtime-js";

import { config } from "../platform";
import type { ChangeSubscriber } from "./feed";

/** The parts of the realtime client the subscription uses (a fake in tests). */
export interface RealtimeLike {
  channel(name: string): RealtimeChannelLike;
  removeChannel(channel: RealtimeChannelLike): unknown;
}
export interface RealtimeChannelLike {
  on(
    type: "postgres_changes",
    filter: { event: string; schema: string; table: string; filter: string },
    callback: () => void,
  ): RealtimeChannelLike;
  subscribe(): unknown;
}

export const WATCHED_TABLES: readonly { table: string; event: string }[] = [
  { table: "tallies", event: "*" },
  { table: "anomaly_alerts", event: "INSERT" },
  { table: "submissions", event: "INSERT" },
];

export function realtimeChanges(client: RealtimeLike): ChangeSubscriber {
  return {
    subscribe(channelName, campaignId, onChange) {
      try {
        let channel = client.channel(channelName);
        for (const { table, event } of WATCHED_TABLES) {
          channel = channel.on(
            "postgres_changes",
            { event, schema: "public", table, filter: `campaign_id=eq.${campaignId}` },
            onChange,
          );
        }
        channel.subscribe();
        return () => {
          try {
            void Promise.resolve(client.removeChannel(channel)).catch(() => undefined);
          } catch {
            // silent
          }
        };
      } catch {
        return () => undefined;
      }
    },
  };
}

let shared: RealtimeLike | null = null;

/** The configured realtime service, or undefined when the build has none. */
export function configuredChanges(): ChangeSubscriber | undefined {
  if (!config.realtimeUrl || !config.realtimeKey) return undefined;
  try {
    if (!shared) {
      const socketUrl =
        config.realtimeUrl.replace(/^http/, "ws").replace(/\/$/, "") + "/realtime/v1";
      shared = new RealtimeClient(socketUrl, {
        params: { apikey: config.realtimeKey },
      }) as unknown as RealtimeLike;
    }
    return realtimeChanges(shared);
  } catch {
    return undefined;
  }
}
