/* Preloaded into a native test program (LD_PRELOAD), this tells whether
 * the program started a thread: every pthread_create, std::thread's
 * included, first creates the file VELMOR_THREAD_CENSUS names, then starts
 * the thread as usual. The file is made at once rather than at exit, so a
 * test that ends the process abruptly is still counted. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <stdlib.h>
#include <unistd.h>

typedef int (*create_fn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

/* Leaves the mark that a thread was started. */
static void mark_thread_started(void) {
  const char *path = getenv("VELMOR_THREAD_CENSUS");
  if (path == NULL || *path == '\0') return;
  int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (fd >= 0) close(fd);
}

int pthread_create(pthread_t *thread, const pthread_attr_t *attr, void *(*start)(void *), void *arg) {
  static create_fn real_create;
  if (real_create == NULL) real_create = (create_fn)dlsym(RTLD_NEXT, "pthread_create");
  mark_thread_started();
  return real_create(thread, attr, start, arg);
}
