import { useCallback, useEffect, useRef, useState } from "react";

/** The message of a thrown error, or the fallback when it has none. */
export const failureText = (failure: unknown, fallback: string) =>
  failure instanceof Error && failure.message ? failure.message : fallback;

/**
 * Reads once on mount and again whenever `read` changes (memoise it on what it
 * reads by), and hands back `load` to read again (a retry, or after a change).
 * Only the newest read is shown: an answer that arrives after a later read
 * began (another filter chosen meanwhile) is dropped. A failure is kept as
 * `describe` turns it; the data read before stays, unless `clearOnFailure`
 * puts back `initial`.
 */
export function useLoaded<T, E>({
  read,
  initial,
  describe,
  clearOnFailure = false,
}: {
  read: () => Promise<T>;
  initial: T;
  describe: (failure: unknown) => E;
  clearOnFailure?: boolean;
}) {
  const [data, setData] = useState<T>(initial);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<E | null>(null);
  // The latest of these, without reading again when a caller passes new ones.
  const onFailure = useRef({ initial, describe, clearOnFailure });
  onFailure.current = { initial, describe, clearOnFailure };

  const newest = useRef(0);

  const load = useCallback(async () => {
    const mine = ++newest.current;
    setLoading(true);
    setError(null);
    try {
      const answer = await read();
      if (mine === newest.current) setData(answer);
    } catch (failure) {
      if (mine !== newest.current) return;
      const now = onFailure.current;
      if (now.clearOnFailure) setData(now.initial);
      setError(now.describe(failure));
    } finally {
      if (mine === newest.current) setLoading(false);
    }
  }, [read]);

  useEffect(() => {
    void load();
  }, [load]);

  return { data, loading, error, load };
}
