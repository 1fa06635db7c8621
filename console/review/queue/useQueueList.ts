// The state of one queue tab's list: the debounced search, the first page and
// the pages after it, the bulk selection and the keyboard cursor. Answers of a
// load overtaken by a newer one are dropped.
import { useCallback, useEffect, useRef, useState } from "react";
import { toastWarning } from "../../shared";
import { listOcrResults, type OcrList, type OcrResult } from "../ocr";
import { BULK_LIMIT } from "./reviewApi";

export const QUEUE_PAGE_LIMIT = 100;
export const SEARCH_DEBOUNCE_MS = 300;

export const LIMIT_NOTICE = "You can act on at most 500 results at once.";
export const FIRST_500_NOTICE = "Selected the first 500 loaded results (per-batch limit).";

export type LoadState = "loading" | "error" | "ready";

const totalOf = (list: OcrList) => list.total ?? list.count ?? list.results.length;

/** A value that follows `value` once it has stopped changing for `delayMs`. */
export function useDebounced<T>(value: T, delayMs: number): T {
  const [settled, setSettled] = useState(value);
  useEffect(() => {
    const timer = setTimeout(() => setSettled(value), delayMs);
    return () => clearTimeout(timer);
  }, [value, delayMs]);
  return settled;
}

export interface QueueListOptions {
  campaignId: string;
  /** The tab's OCR status; undefined lists every status. */
  status: string | undefined;
  refreshCount: number;
  /** Told the total after each successful first page. */
  onTotal?: (total: number) => void;
}

export function useQueueList({ campaignId, status, refreshCount, onTotal }: QueueListOptions) {
  const [search, setSearch] = useState("");
  const debouncedSearch = useDebounced(search, SEARCH_DEBOUNCE_MS);
  const [results, setResults] = useState<OcrResult[]>([]);
  const [total, setTotal] = useState(0);
  const [loadState, setLoadState] = useState<LoadState>("loading");
  const [loadingMore, setLoadingMore] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [selection, setSelection] = useState<ReadonlySet<string>>(() => new Set());
  const [cursor, setCursor] = useState(0);
  // Bumped when a load starts; also tells the screen "this load has not opened its first item".
  const [loadCount, setLoadCount] = useState(0);
  const loadSerial = useRef(0);
  const loadingMoreRef = useRef(false);
  const onTotalRef = useRef(onTotal);
  onTotalRef.current = onTotal;
  const resultsRef = useRef(results);
  resultsRef.current = results;
  const totalRef = useRef(total);
  totalRef.current = total;

  const load = useCallback(async () => {
    const mine = ++loadSerial.current;
    setLoadCount(mine);
    setLoadState("loading");
    setError(null);
    loadingMoreRef.current = false;
    setLoadingMore(false);
    try {
      const list = await listOcrResults(campaignId, {
        status,
        search: debouncedSearch,
        limit: QUEUE_PAGE_LIMIT,
        offset: 0,
      });
      if (mine !== loadSerial.current) return;
      const count = totalOf(list);
      setResults(list.results);
      setTotal(count);
      setSelection(new Set());
      setCursor(0);
      setLoadState("ready");
      onTotalRef.current?.(count);
    } catch (failure) {
      if (mine !== loadSerial.current) return;
      setError(failure instanceof Error && failure.message ? failure.message : "Failed to load");
      setLoadState("error");
    }
  }, [campaignId, status, debouncedSearch]);

  useEffect(() => {
    void load();
  }, [load, refreshCount]);

  const loadMore = useCallback(async () => {
    const loaded = resultsRef.current.length;
    if (loadingMoreRef.current || loaded >= totalRef.current) return;
    const mine = loadSerial.current;
    loadingMoreRef.current = true;
    setLoadingMore(true);
    try {
      const list = await listOcrResults(campaignId, {
        status,
        search: debouncedSearch,
        limit: QUEUE_PAGE_LIMIT,
        offset: loaded,
      });
      if (mine !== loadSerial.current) return;
      setResults((current) => {
        const known = new Set(current.map((result) => result.id));
        return [...current, ...list.results.filter((result) => !known.has(result.id))];
      });
      if (list.total !== undefined) setTotal(list.total);
    } catch {
      // A later page that fails is retried by scrolling or the keyboard.
    } finally {
      if (mine === loadSerial.current) {
        loadingMoreRef.current = false;
        setLoadingMore(false);
      }
    }
  }, [campaignId, status, debouncedSearch]);

  const selectionRef = useRef(selection);
  selectionRef.current = selection;

  const toggle = useCallback((id: string) => {
    const current = selectionRef.current;
    const next = new Set(current);
    if (next.has(id)) next.delete(id);
    else if (next.size >= BULK_LIMIT) {
      toastWarning(LIMIT_NOTICE);
      return;
    } else next.add(id);
    selectionRef.current = next;
    setSelection(next);
  }, []);

  const toggleAll = useCallback(() => {
    const loaded = resultsRef.current;
    const current = selectionRef.current;
    let next: Set<string>;
    if (loaded.length > 0 && loaded.every((result) => current.has(result.id))) {
      next = new Set();
    } else {
      if (loaded.length > BULK_LIMIT) toastWarning(FIRST_500_NOTICE);
      next = new Set(loaded.slice(0, BULK_LIMIT).map((result) => result.id));
    }
    selectionRef.current = next;
    setSelection(next);
  }, []);

  const clearSelection = useCallback(() => setSelection(new Set()), []);

  return {
    search,
    setSearch,
    debouncedSearch,
    results,
    total,
    loadState,
    loadingMore,
    error,
    selection,
    toggle,
    toggleAll,
    clearSelection,
    cursor,
    setCursor,
    loadCount,
    reload: load,
    loadMore,
  };
}

export type QueueListModel = ReturnType<typeof useQueueList>;
