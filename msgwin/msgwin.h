/* The message-window layer: windows with procedures, posted messages and
 * socket event registrations, delivered by a pump on the owning thread.
 *
 * A window is a handle with a procedure, owned by the thread that made it.
 * Posting appends to the owning thread's queue. An async-select registration
 * watches a socket for a window and message; the pump polls the registered
 * sockets and delivers queued and socket messages. A socket event arrives as
 * the registered message with wparam = the socket and lparam =
 * MW_MAKESELECTREPLY(event, error); the error is the errno value (0 for none).
 *
 * Built as a shared library so every user in a process (the telnet library,
 * the firewall library, the FTP engine, the program) shares one queue.
 */
#ifndef TRELVO_MSGWIN_H
#define TRELVO_MSGWIN_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uintptr_t mw_window; /* 0: none */
typedef intptr_t (*mw_proc)(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);

/* Socket events (the values Windows Sockets uses). */
#define MW_FD_READ 0x01
#define MW_FD_WRITE 0x02
#define MW_FD_OOB 0x04
#define MW_FD_ACCEPT 0x08
#define MW_FD_CONNECT 0x10
#define MW_FD_CLOSE 0x20

#define MW_MAKESELECTREPLY(event, error) \
  ((intptr_t)(((uint32_t)(error) << 16) | ((uint32_t)(event)&0xFFFF)))
#define MW_SELECTEVENT(lparam) ((unsigned)((uintptr_t)(lparam)&0xFFFF))
#define MW_SELECTERROR(lparam) ((unsigned)(((uintptr_t)(lparam) >> 16) & 0xFFFF))

#define MW_TIMER 0x0113 /* wparam: the timer's id */
#define MW_USER 0x0400

/* A new window with this procedure; `user` is kept for the procedure. 0 on failure. */
mw_window mw_create_window(mw_proc proc, void* user);
/* Destroys the window: its registrations are cancelled and its queued messages dropped.
 * 0, or -1 for an unknown window. */
int mw_destroy_window(mw_window window);
int mw_is_window(mw_window window);
void* mw_window_user(mw_window window);

/* Appends a message to the owning thread's queue. 0, or -1 for an unknown window. */
int mw_post_message(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);
/* Calls the window's procedure now. */
intptr_t mw_send_message(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);
/* What a procedure returns for messages it does not handle. */
intptr_t mw_def_window_proc(mw_window window, unsigned message, uintptr_t wparam, intptr_t lparam);

/* Watches `fd` for the MW_FD_* events in `events`, reported to `window` as
 * `message`; events 0 cancels. Like WSAAsyncSelect, a read event is reported
 * again only after the previous one was delivered and data is still there;
 * close is reported once. 0, or -1 (bad window or descriptor).
 * The socket is switched to non-blocking mode (cancelling leaves it so); a new
 * registration replaces the socket's previous one and drops its queued events.
 * Close comes after every byte before it was read (a reset or socket error is
 * reported at once, its errno in the error). Connect is reported once, when a
 * non-blocking connect completes, with SO_ERROR as the error. Write is
 * reported once per registration, when the socket can first take data: the
 * layer cannot see a send that would block, so register again to be told. */
int mw_async_select(int fd, mw_window window, unsigned message, long events);

/* A repeating timer: MW_TIMER with wparam = id is posted to the window every
 * `ms` milliseconds (at least 10; at most one pending at a time). Setting an
 * existing id restarts it. 0, or -1 for an unknown window. Killing a timer
 * also drops its tick if one is still queued; -1 for an unknown timer. */
int mw_set_timer(mw_window window, unsigned id, unsigned ms);
int mw_kill_timer(mw_window window, unsigned id);

/* One pass: polls the registered sockets and timers (waiting up to timeout_ms
 * when nothing is queued; 0 does not wait, negative waits without limit), then
 * delivers every message queued for this thread when the pass began
 * (messages posted meanwhile wait for the next pass). A procedure may pump
 * again from inside. Returns the number of messages delivered, or -1 when
 * polling failed. */
int mw_pump(int timeout_ms);

/* Descriptors an outside event loop can watch for this thread: the
 * registered sockets and a wake-up descriptor that becomes readable when a
 * message is posted; the caller should also call mw_pump(0) at least every
 * mw_next_timer_ms() milliseconds. Fills up to `max` and returns how many there are.
 * Sockets with nothing left to report (a close already reported) are left
 * out, so the set changes: ask again after each pump. */
int mw_watch_fds(int* fds, int max);
/* Milliseconds until the next timer of this thread is due, or -1 for none. */
int mw_next_timer_ms(void);

#ifdef __cplusplus
}
#endif

#endif
