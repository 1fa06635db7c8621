// Starts a program on the X display and measures, from outside, how long it
// takes until the screen first shows what it finally settles on, and how much
// memory the program's whole process tree holds a moment later.
//
//   first_paint [--width W] [--height H] [--settle-ms MS] [--limit-ms MS]
//               [--memory-after-ms MS] [--expect RRGGBB] [--trace] -- program [args...]
//
// The area W x H at the top left of the screen is grabbed over and over
// (MIT-SHM). Every distinct picture is kept with the time it was first seen.
// Once the picture has not changed for --settle-ms (and shows the colour
// given with --expect, such as the colour of a button the awaited screen has),
// the last one is the settled screen. Two times are taken from the pictures:
//   first paint  the earliest picture within 1 % of the sampled pixels of the
//                settled one: the screen is nearly complete (text drawn in a
//                fallback face still counts here);
//   settled      the earliest picture within 0.02 % of it (a blank window, a
//                half-laid page or text in a fallback font do not count, an
//                antialiasing difference does).
// A screen that changes after it first appeared shows as redraws: the number
// of distinct pictures from the first paint on, besides the first one.
// --memory-after-ms after the settled picture, the proportional set size
// (Pss of /proc/PID/smaps_rollup) of the program and all its descendants is
// summed (--trace lists every distinct picture on stderr). The program is
// then ended (its process group, then any descendant left) and one line is
// printed:
//
//   first_paint_ms=598 settled_ms=612 redraws=1 pss_kib=379012 processes=5
//
// Exit status 0 when the screen settled, 1 when it never did (or the program
// could not start), 2 for bad usage.
#define _GNU_SOURCE
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <dirent.h>
#include <errno.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

enum { kSampleStep = 4, kMaxFrames = 600, kMaxProcesses = 4096, kExpectedSamples = 16 };
static const double kSettledTolerance = 0.0002, kFirstPaintTolerance = 0.01;

typedef struct {
  double ms;         // since the program was started, when the grab began
  uint32_t* pixels;  // every kSampleStep-th pixel of every kSampleStep-th row
} Frame;

static double now_ms(void) {
  struct timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

static void sleep_ms(double ms) {
  struct timespec ts = {(time_t)(ms / 1000), (long)((ms - (time_t)(ms / 1000) * 1000) * 1e6)};
  nanosleep(&ts, NULL);
}

// How many samples are within 2 per channel of the colour 0xRRGGBB.
static size_t matching(const uint32_t* pixels, size_t count, uint32_t colour) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) {
    int close = 1;
    for (int shift = 0; shift <= 16; shift += 8) {
      const int a = (int)((pixels[i] >> shift) & 0xFF), b = (int)((colour >> shift) & 0xFF);
      close &= a - b <= 2 && b - a <= 2;
    }
    n += (size_t)close;
  }
  return n;
}

static size_t differing(const uint32_t* a, const uint32_t* b, size_t count) {
  size_t n = 0;
  for (size_t i = 0; i < count; ++i) n += (a[i] & 0xFFFFFFu) != (b[i] & 0xFFFFFFu);
  return n;
}

// Parent pid of a process, or -1.
static pid_t parent_of(pid_t pid) {
  char path[64], buffer[512];
  snprintf(path, sizeof path, "/proc/%d/stat", (int)pid);
  FILE* file = fopen(path, "r");
  if (!file) return -1;
  size_t length = fread(buffer, 1, sizeof buffer - 1, file);
  fclose(file);
  buffer[length] = '\0';
  const char* close = strrchr(buffer, ')');  // the name may hold spaces and parentheses
  int parent = -1;
  if (!close || sscanf(close + 2, "%*c %d", &parent) != 1) return -1;
  return parent;
}

// The program and every process descending from it; returns how many.
static size_t process_tree(pid_t root, pid_t* out, size_t capacity) {
  pid_t all[kMaxProcesses], parents[kMaxProcesses];
  size_t count = 0;
  DIR* proc = opendir("/proc");
  if (!proc) return 0;
  struct dirent* entry;
  while ((entry = readdir(proc)) && count < kMaxProcesses) {
    char* end;
    long pid = strtol(entry->d_name, &end, 10);
    if (*end != '\0' || pid <= 0) continue;
    all[count] = (pid_t)pid;
    parents[count] = parent_of((pid_t)pid);
    ++count;
  }
  closedir(proc);
  size_t found = 0;
  out[found++] = root;
  for (size_t scanned = 0; scanned < found; ++scanned) {
    for (size_t i = 0; i < count && found < capacity; ++i) {
      if (parents[i] == out[scanned]) out[found++] = all[i];
    }
  }
  return found;
}

static long pss_kib(pid_t pid) {
  char path[64], line[256];
  snprintf(path, sizeof path, "/proc/%d/smaps_rollup", (int)pid);
  FILE* file = fopen(path, "r");
  if (!file) return 0;
  long kib = 0;
  while (fgets(line, sizeof line, file)) {
    if (sscanf(line, "Pss: %ld kB", &kib) == 1) break;
  }
  fclose(file);
  return kib;
}

static void end_tree(pid_t child) {
  pid_t tree[kMaxProcesses];
  size_t count = process_tree(child, tree, kMaxProcesses);
  kill(-child, SIGTERM);
  for (size_t i = 1; i < count; ++i) kill(tree[i], SIGTERM);
  for (int i = 0; i < 100; ++i) {
    if (waitpid(child, NULL, WNOHANG) == child) break;
    sleep_ms(50);
    if (i == 99) {
      kill(-child, SIGKILL);
      kill(child, SIGKILL);
      waitpid(child, NULL, 0);
    }
  }
  for (size_t i = 1; i < count; ++i) kill(tree[i], SIGKILL);  // anything that outlived its parent
}

static int usage(void) {
  fprintf(stderr,
          "usage: first_paint [--width W] [--height H] [--settle-ms MS] [--limit-ms MS] "
          "[--memory-after-ms MS] [--expect RRGGBB] [--trace] -- program [args...]\n");
  return 2;
}

int main(int argc, char** argv) {
  int width = 1280, height = 800;
  double settle_ms = 2000, limit_ms = 30000, memory_after_ms = 3000;
  int trace = 0;
  long expect = -1;  // 0xRRGGBB the settled screen must show, or -1
  int i = 1;
  for (; i < argc; ++i) {
    if (strcmp(argv[i], "--") == 0) {
      ++i;
      break;
    }
    if (i + 1 >= argc) return usage();
    if (strcmp(argv[i], "--width") == 0) width = atoi(argv[++i]);
    else if (strcmp(argv[i], "--height") == 0) height = atoi(argv[++i]);
    else if (strcmp(argv[i], "--settle-ms") == 0) settle_ms = atof(argv[++i]);
    else if (strcmp(argv[i], "--limit-ms") == 0) limit_ms = atof(argv[++i]);
    else if (strcmp(argv[i], "--memory-after-ms") == 0) memory_after_ms = atof(argv[++i]);
    else if (strcmp(argv[i], "--trace") == 0) trace = 1;
    else if (strcmp(argv[i], "--expect") == 0) expect = (long)strtoul(argv[++i], NULL, 16);
    else return usage();
  }
  if (i >= argc || width <= 0 || height <= 0) return usage();

  Display* display = XOpenDisplay(NULL);
  if (!display || !XShmQueryExtension(display)) {
    fprintf(stderr, "first_paint: no X display with MIT-SHM\n");
    return 1;
  }
  const int screen = DefaultScreen(display);
  XShmSegmentInfo shm = {0};
  XImage* image = XShmCreateImage(display, DefaultVisual(display, screen),
                                  (unsigned)DefaultDepth(display, screen), ZPixmap, NULL, &shm,
                                  (unsigned)width, (unsigned)height);
  shm.shmid = shmget(IPC_PRIVATE, (size_t)image->bytes_per_line * (size_t)height, IPC_CREAT | 0600);
  shm.shmaddr = image->data = shmat(shm.shmid, NULL, 0);
  shm.readOnly = False;
  XShmAttach(display, &shm);
  shmctl(shm.shmid, IPC_RMID, NULL);  // freed once both sides detach

  const size_t columns = (size_t)(width + kSampleStep - 1) / kSampleStep;
  const size_t rows = (size_t)(height + kSampleStep - 1) / kSampleStep;
  const size_t samples = columns * rows;
  static Frame frames[kMaxFrames];
  size_t frame_count = 0;
  uint32_t* grab = malloc(samples * sizeof *grab);

  const double start = now_ms();
  const pid_t child = fork();
  if (child == 0) {
    setpgid(0, 0);
    execvp(argv[i], argv + i);
    fprintf(stderr, "first_paint: cannot start %s: %s\n", argv[i], strerror(errno));
    _exit(127);
  }
  if (child < 0) return 1;
  setpgid(child, child);

  double last_change = start;
  int settled = 0;
  while (!settled) {
    const double before = now_ms();
    if (before - start > limit_ms) break;
    if (waitpid(child, NULL, WNOHANG) == child) {
      fprintf(stderr, "first_paint: %s ended before the screen settled\n", argv[i]);
      return 1;
    }
    XShmGetImage(display, RootWindow(display, screen), image, 0, 0, AllPlanes);
    size_t n = 0;
    for (int y = 0; y < height; y += kSampleStep)
      for (int x = 0; x < width; x += kSampleStep) grab[n++] = (uint32_t)XGetPixel(image, x, y);
    const int changed = frame_count == 0 || differing(frames[frame_count - 1].pixels, grab, samples);
    if (changed) {
      if (frame_count == kMaxFrames) {
        fprintf(stderr, "first_paint: the screen kept changing\n");
        break;
      }
      frames[frame_count].ms = before - start;
      frames[frame_count].pixels = grab;
      grab = malloc(samples * sizeof *grab);
      ++frame_count;
      last_change = before;
    } else if (frame_count > 1 && before - last_change >= settle_ms &&
               (expect < 0 || matching(frames[frame_count - 1].pixels, samples, (uint32_t)expect) >=
                                  kExpectedSamples)) {
      settled = 1;
    }
    sleep_ms(5);
  }
  if (!settled) {
    end_tree(child);
    fprintf(stderr, "first_paint: the screen did not settle within %.0f ms\n", limit_ms);
    return 1;
  }

  const Frame* final = &frames[frame_count - 1];
  const Frame* settled_frame = final;
  size_t first_index = frame_count - 1;
  for (size_t f = 0; f < frame_count; ++f) {
    const size_t off = differing(frames[f].pixels, final->pixels, samples);
    if (trace) fprintf(stderr, "frame at %.0f ms: %zu of %zu samples differ from the settled screen\n", frames[f].ms, off, samples);
    if (off <= (size_t)(kSettledTolerance * samples) && settled_frame == final) settled_frame = &frames[f];
    if (off <= (size_t)(kFirstPaintTolerance * samples) && first_index == frame_count - 1 && f < first_index) first_index = f;
  }
  if (first_index > (size_t)(settled_frame - frames)) first_index = (size_t)(settled_frame - frames);
  const Frame* first = &frames[first_index];
  const size_t redraws = frame_count - 1 - first_index;
  const double memory_at = start + settled_frame->ms + memory_after_ms;
  if (now_ms() < memory_at) sleep_ms(memory_at - now_ms());
  pid_t tree[kMaxProcesses];
  const size_t processes = process_tree(child, tree, kMaxProcesses);
  long total = 0;
  for (size_t p = 0; p < processes; ++p) total += pss_kib(tree[p]);
  end_tree(child);

  printf("first_paint_ms=%.0f settled_ms=%.0f redraws=%zu pss_kib=%ld processes=%zu\n", first->ms,
         settled_frame->ms, redraws, total, processes);
  XShmDetach(display, &shm);
  shmdt(shm.shmaddr);
  XCloseDisplay(display);
  return 0;
}
