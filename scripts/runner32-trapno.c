/* Preloaded into every emulated 32-bit process of the runner (see runner32). The emulator leaves
 * the trap number of the signal context at -1, and Wine's i386 handlers dispatch on it. This
 * wraps sigaction so that each handler first gets the trap number the kernel would have given.
 * Built with -nostdlib against the sysroot's libc, hence no headers: the i386 layouts are
 * spelled out here. */
typedef void (*Handler)(int, void*, void*);

struct Action { /* glibc's i386 struct sigaction */
  Handler handler;
  unsigned long mask[32];
  int flags;
  void (*restorer)(void);
};

enum { kSigInfo = 4, kTrapNo = 12, kGregsOffset = 20 };
enum { kSigIll = 4, kSigTrap = 5, kSigBus = 7, kSigFpe = 8, kSigSegv = 11 };

void* dlsym(void*, const char*);
#define RTLD_NEXT ((void*)-1l)

static Handler saved[65];

static int TrapFor(int sig, int code) {
  switch (sig) {
    case kSigSegv:
      return 14;
    case kSigIll:
      return 6;
    case kSigFpe:
      return code == 1 || code == 2 ? 0 : 16;
    case kSigTrap:
      return code == 2 ? 1 : 3;
    case kSigBus:
      return 17;
    default:
      return -1;
  }
}

static void Fix(int sig, void* info, void* context) {
  int trap = TrapFor(sig, ((int*)info)[2]);
  if (trap >= 0) ((int*)((char*)context + kGregsOffset))[kTrapNo] = trap;
  saved[sig](sig, info, context);
}

int sigaction(int sig, const struct Action* act, struct Action* old) {
  static int (*real)(int, const struct Action*, struct Action*);
  if (!real)
    real = (int (*)(int, const struct Action*, struct Action*))dlsym(RTLD_NEXT, "sigaction");
  Handler before = sig > 0 && sig < 65 ? saved[sig] : 0;
  struct Action mine;
  const struct Action* use = act;
  if (act && sig > 0 && sig < 65 && TrapFor(sig, 0) >= 0 && (act->flags & kSigInfo) &&
      (unsigned long)act->handler > 1) {
    mine = *act;
    saved[sig] = act->handler;
    mine.handler = Fix;
    use = &mine;
  }
  int r = real(sig, use, old);
  if (old && old->handler == Fix) old->handler = before;
  return r;
}
