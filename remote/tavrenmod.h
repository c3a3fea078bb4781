/* The remote agent's measurement plug-in interface.
 *
 * The agent loads one plug-in library, "libTavrenmod.so": first from the
 * folder of the agent's program, else by the dynamic loader's search
 * (LD_LIBRARY_PATH, the system folders). It is loaded once per process and
 * never unmapped (RTLD_NODELETE), so a measuring thread may outlive the
 * agent's handle on it. The library exports the three entry points below
 * with C linkage.
 *
 * Plug-in threads talk to the agent only through thread message queues, the
 * stand-in for Windows thread messages: the agent exports the KtThread*
 * functions below from its own program (a plug-in leaves them undefined and
 * the loader binds them to the agent). A queue id is a 32-bit number that
 * this layer hands out and never reuses; a thread that wants messages
 * creates a queue for itself. Posting to a queue that does not exist (any
 * more) fails, and the poster keeps the ownership of lParam.
 *
 * Messages:
 *   9000  plug-in -> agent: lParam is a TavrenmodValue allocated with
 *         malloc(); the agent frees it with free().
 *   9010  plug-in -> agent: wParam the target index, lParam a NUL-terminated
 *         text allocated with malloc(); the agent frees it with free().
 *   9101  agent -> measuring thread: stop measuring (wParam and lParam 0).
 * The agent's queue id given to StartModule belongs to one connection to the
 * server: after a reconnection it is closed, so values a measuring thread of
 * an earlier connection posts are refused rather than fed under another
 * target.
 */
#ifndef KELTRANE_REMOTE_TAVRENMOD_H
#define KELTRANE_REMOTE_TAVRENMOD_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum {
  KT_MSG_MODULE_VALUE = 9000,
  KT_MSG_MODULE_TEXT = 9010,
  KT_MSG_MODULE_STOP = 9101,
};

/* A pair of values: the target index at byte 0, the doubles at bytes 8
 * and 24. */
typedef struct TavrenmodValue {
  int32_t index;
  int32_t reserved0;
  double first;
  double reserved1;
  double second;
} TavrenmodValue;

typedef struct KtThreadMessage {
  uint32_t message;
  uintptr_t wParam;
  void *lParam;
} KtThreadMessage;

/* A new queue for the calling thread; its id (never 0). */
uint32_t KtCreateThreadQueue(void);
/* Removes the queue; messages still in it are dropped (their lParam is not
 * freed). */
void KtCloseThreadQueue(uint32_t queue);
/* 1 when queued, 0 when the queue does not exist. Never blocks. */
int KtPostThreadMessage(uint32_t queue, uint32_t message, uintptr_t wParam, void *lParam);
/* Takes the oldest message, waiting up to timeoutMs (0: do not wait; -1: no
 * limit): 1 taken, 0 none, -1 no such queue. */
int KtGetThreadMessage(uint32_t queue, KtThreadMessage *out, int timeoutMs);

/* Entry points of the plug-in. */
typedef void (*GetModuleProc)(char name[260], char text[260], unsigned char *flag);
/* Returns the id of the measuring thread's queue (0 on failure). */
typedef uint32_t (*StartModuleProc)(const char *arguments, int32_t zero, uint32_t agentQueue, int32_t targetIndex,
                                    uint32_t refreshSeconds, uint32_t timeoutSeconds);
typedef void (*ReloadModuleProc)(uint32_t measuringQueue, const char *arguments, uint32_t refreshSeconds,
                                 uint32_t timeoutSeconds);

#ifdef __cplusplus
}
#endif

#endif
