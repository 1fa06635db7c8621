// The bench page: the console's review queue list holding 10,000 results, and
// a bare list of the same rows whose cursor is a class moved by hand, each
// with a recorder of key-to-frame times.
import { useState } from "react";
import { createRoot } from "react-dom/client";
import type { OcrResult } from "@console/review/ocr";
import { QueueList } from "@console/review/queue/QueueList";
import type { QueueListModel } from "@console/review/queue/useQueueList";
import "./bench.css";

declare global {
  interface Window {
    benchMount: (count: number) => void;
    benchBare: (count: number) => void;
    benchKeys: { start: () => void; stop: () => number[] };
  }
}

function results(count: number): OcrResult[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `r${i}`,
    campaign_id: "bench",
    station_id: i,
    station_name: `Polling station ${i}`,
    station_code: `047/${String(i).padStart(5, "0")}`,
    county_name: "Nairobi",
    ward_name: "Kilimani",
    agent_name: "Agent",
    photo_url: "",
    status: i % 3 === 0 ? "manual_review" : "completed",
    confidence: 0.8,
    validation_passed: i % 5 !== 0,
    created_at: "2027-08-10T06:00:00.000Z",
    updated_at: "2027-08-10T06:00:00.000Z",
  }));
}

function Bench({ count }: { count: number }) {
  const [list] = useState(() => results(count));
  const [cursor, setCursor] = useState(0);
  const [opened, setOpened] = useState<string | null>(null);
  const [selection] = useState<ReadonlySet<string>>(() => new Set());
  const model: QueueListModel = {
    search: "",
    setSearch: () => undefined,
    debouncedSearch: "",
    results: list,
    total: list.length,
    loadState: "ready",
    loadingMore: false,
    error: null,
    selection,
    toggle: () => undefined,
    toggleAll: () => undefined,
    clearSelection: () => undefined,
    cursor,
    setCursor,
    loadCount: 1,
    reload: async () => undefined,
    loadMore: async () => undefined,
  };
  return (
    <QueueList
      campaignId="bench"
      model={model}
      bulk
      openedId={opened}
      onOpen={setOpened}
    />
  );
}

const root = createRoot(document.getElementById("root")!);
window.benchMount = (count) => root.render(<Bench count={count} />);

/** The reference: plain list items, the cursor a class moved on j/k, no framework. */
let bareKeys: ((event: KeyboardEvent) => void) | null = null;
window.benchBare = (count) => {
  root.render(<></>);
  const list = document.getElementById("bare")!;
  list.replaceChildren(
    ...results(count).map((result) => {
      const item = document.createElement("li");
      item.style.padding = "8px";
      item.textContent = `${result.station_name} · ${result.station_code}`;
      return item;
    }),
  );
  let cursor = 0;
  list.children[0].classList.add("bg-muted");
  if (bareKeys) window.removeEventListener("keydown", bareKeys);
  bareKeys = (event) => {
    const next =
      event.key === "j" ? cursor + 1 : event.key === "k" ? cursor - 1 : cursor;
    if (next === cursor || next < 0 || next >= list.children.length) return;
    list.children[cursor].classList.remove("bg-muted");
    list.children[next].classList.add("bg-muted");
    list.children[next].scrollIntoView({ block: "nearest" });
    cursor = next;
  };
  window.addEventListener("keydown", bareKeys);
};

// From the key press to the frame that shows it: a task posted after the next
// animation frame runs once that frame has been drawn.
let times: number[] = [];
const record = (event: KeyboardEvent) => {
  if (event.key !== "j" && event.key !== "k") return;
  const start = performance.now();
  requestAnimationFrame(() => {
    const channel = new MessageChannel();
    channel.port1.onmessage = () => times.push(performance.now() - start);
    channel.port2.postMessage(null);
  });
};
window.benchKeys = {
  start() {
    times = [];
    window.addEventListener("keydown", record, { capture: true });
  },
  stop() {
    window.removeEventListener("keydown", record, { capture: true });
    return times;
  },
};
