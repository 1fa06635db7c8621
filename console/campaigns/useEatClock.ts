import { useEffect, useState } from "react";

export const CLOCK_INTERVAL_MS = 60_000;

/** The device's local time as "HH:MM EAT". */
export function eatClockText(date: Date): string {
  const two = (value: number) => String(value).padStart(2, "0");
  return `${two(date.getHours())}:${two(date.getMinutes())} EAT`;
}

/** Read when the screen opens and every minute after. */
export function useEatClock(): string {
  const [text, setText] = useState(() => eatClockText(new Date()));
  useEffect(() => {
    const timer = setInterval(() => setText(eatClockText(new Date())), CLOCK_INTERVAL_MS);
    return () => clearInterval(timer);
  }, []);
  return text;
}
