// The bench page: the console's photo viewer alone, with the console's styles,
// and a frame recorder the driver starts and stops.
import { createRoot } from "react-dom/client";
import { PhotoViewer } from "@console/review/photoViewer";
import "./bench.css";

declare global {
  interface Window {
    benchMount: (src: string) => void;
    benchPhoto: (width: number, height: number) => Promise<string>;
    benchFrames: { start: () => void; stop: () => number[] };
  }
}

const root = createRoot(document.getElementById("root")!);
let mounted = 0;

window.benchMount = (src) => {
  mounted += 1;
  root.render(<PhotoViewer key={mounted} src={src} height={620} />);
};

/** A JPEG of the given size drawn like a results form: ruled cells full of figures. */
window.benchPhoto = async (width, height) => {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const draw = canvas.getContext("2d")!;
  draw.fillStyle = "#f4f1e8";
  draw.fillRect(0, 0, width, height);
  const cell = Math.max(24, Math.round(width / 40));
  draw.strokeStyle = "#334";
  draw.fillStyle = "#112";
  draw.font = `${Math.round(cell * 0.45)}px sans-serif`;
  for (let y = 0; y < height; y += cell) {
    for (let x = 0; x < width; x += cell * 3) {
      draw.strokeRect(x, y, cell * 3, cell);
      draw.fillText(String((x * 31 + y * 17) % 9973), x + 6, y + cell * 0.7);
    }
  }
  // Photographic noise, so that the JPEG is as heavy as a real photo.
  const noise = draw.getImageData(0, 0, width, height);
  for (let i = 0; i < noise.data.length; i += 4) {
    const n = (Math.random() - 0.5) * 40;
    noise.data[i] += n;
    noise.data[i + 1] += n;
    noise.data[i + 2] += n;
  }
  draw.putImageData(noise, 0, 0);
  const blob = await new Promise<Blob>((resolve) =>
    canvas.toBlob((b) => resolve(b!), "image/jpeg", 0.9),
  );
  return URL.createObjectURL(blob);
};

let frames: number[] = [];
let running = false;
window.benchFrames = {
  start() {
    frames = [];
    running = true;
    let last = performance.now();
    const tick = (now: number) => {
      if (!running) return;
      frames.push(now - last);
      last = now;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame((now) => {
      last = now;
      requestAnimationFrame(tick);
    });
  },
  stop() {
    running = false;
    return frames;
  },
};
