/* Preloaded into velmor-setup-cli by install_time.sh: adds up the time the
 * program spends in nanosleep and clock_nanosleep (the platform's Sleep, on
 * which every pause and every poll of a wait rests) and writes the total in
 * milliseconds to the file SLEEP_METER_OUT names when the program ends.
 * In the installer the preload is taken out of the environment at once, so
 * that the programs it starts run without it; other programs that load it
 * (the timing script) only pass it on. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>

static _Atomic long long slept_ns;
static char out_path[4096];

static long long now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (long long)t.tv_sec * 1000000000LL + t.tv_nsec;
}

__attribute__((constructor)) static void start(void) {
  extern char* program_invocation_short_name;
  const char prefix[] = "velmor-setup-cli";
  for (size_t i = 0; i < sizeof prefix - 1; ++i) {
    if (program_invocation_short_name[i] != prefix[i]) return;  /* not the installer */
  }
  const char* out = getenv("SLEEP_METER_OUT");
  if (out) snprintf(out_path, sizeof out_path, "%s", out);
  unsetenv("LD_PRELOAD");
  unsetenv("SLEEP_METER_OUT");
}

__attribute__((destructor)) static void finish(void) {
  if (!out_path[0]) return;
  FILE* f = fopen(out_path, "w");
  if (!f) return;
  fprintf(f, "%.3f\n", (double)atomic_load(&slept_ns) / 1e6);
  fclose(f);
}

int nanosleep(const struct timespec* req, struct timespec* rem) {
  static int (*real)(const struct timespec*, struct timespec*);
  if (!real) real = (int (*)(const struct timespec*, struct timespec*))dlsym(RTLD_NEXT, "nanosleep");
  long long start = now_ns();
  int result = real(req, rem);
  atomic_fetch_add(&slept_ns, now_ns() - start);
  return result;
}

int clock_nanosleep(clockid_t clock, int flags, const struct timespec* req, struct timespec* rem) {
  static int (*real)(clockid_t, int, const struct timespec*, struct timespec*);
  if (!real) {
    real = (int (*)(clockid_t, int, const struct timespec*, struct timespec*))dlsym(
        RTLD_NEXT, "clock_nanosleep");
  }
  long long start = now_ns();
  int result = real(clock, flags, req, rem);
  atomic_fetch_add(&slept_ns, now_ns() - start);
  return result;
}
