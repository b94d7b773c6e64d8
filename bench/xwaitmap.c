// SPDX-License-Identifier: GPL-3.0-or-later
// Times a program's start-up to its window being mapped:
//   xwaitmap TITLE PROGRAM [ARGS...]
// Starts PROGRAM, waits for a top-level window named TITLE to be mapped on
// the X display and to stay so, prints the milliseconds from the start to
// that map and the CPU milliseconds PROGRAM's main thread had run by then,
// then ends PROGRAM with SIGTERM. The CPU time is steadier than the wall
// time on a busy machine; the kernel brings it up to date at each switch
// and tick, so it may lag behind by a tick. A window that is unmapped or
// destroyed within half a second does not count: a Qt window that first
// shows a browser view after it was made is made anew, so its first map
// can be of a window the user never gets to see. Listening starts before
// the program does, so no map is missed, and the wait is event-driven
// rather than polled.
#define _POSIX_C_SOURCE 200809L
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static double nowMs(void)
{
    struct timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

// How long the window must stay mapped to count as shown.
static const double settleMs = 500;

// The CPU time of the process's main thread so far, in milliseconds; -1
// when the kernel does not say.
static double mainThreadCpuMs(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/task/%d/schedstat", (int)pid, (int)pid);
    FILE* f = fopen(path, "r");
    if (!f)
        return -1;
    unsigned long long ns = 0;
    const int read = fscanf(f, "%llu", &ns);
    fclose(f);
    return read == 1 ? ns / 1e6 : -1;
}

// A window can be gone by the time its title is asked for.
static int ignoreErrors(Display* dpy, XErrorEvent* error)
{
    (void)dpy;
    (void)error;
    return 0;
}

static int titleIs(Display* dpy, Window w, const char* title)
{
    Atom netName = XInternAtom(dpy, "_NET_WM_NAME", False);
    Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = NULL;
    int match = 0;
    if (XGetWindowProperty(dpy, w, netName, 0, 4096, False, utf8, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
        match = strcmp((const char*)data, title) == 0;
        XFree(data);
        if (match)
            return 1;
    }
    char* name = NULL;
    if (XFetchName(dpy, w, &name) && name) {
        match = strcmp(name, title) == 0;
        XFree(name);
    }
    return match;
}

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: xwaitmap TITLE PROGRAM [ARGS...]\n");
        return 2;
    }
    // A busy X server can turn a connection away for a moment.
    Display* dpy = NULL;
    const struct timespec retry = {0, 100000000};
    for (int attempt = 0; attempt < 20 && !(dpy = XOpenDisplay(NULL)); ++attempt)
        nanosleep(&retry, NULL);
    if (!dpy) {
        fprintf(stderr, "xwaitmap: cannot open the display\n");
        return 2;
    }
    XSetErrorHandler(ignoreErrors);
    XSelectInput(dpy, DefaultRootWindow(dpy), SubstructureNotifyMask);
    XSync(dpy, False);

    const double start = nowMs();
    pid_t pid = fork();
    if (pid == 0) {
        int null = open("/dev/null", 1);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        execvp(argv[2], argv + 2);
        _exit(127);
    }

    int rc = 1;
    const double deadline = start + 60000;
    Window shown = 0;
    double shownAt = 0;
    double shownCpu = -1;
    struct pollfd pfd = {ConnectionNumber(dpy), POLLIN, 0};
    while (nowMs() < deadline) {
        while (XPending(dpy)) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == MapNotify && titleIs(dpy, ev.xmap.window, argv[1])) {
                shown = ev.xmap.window;
                shownAt = nowMs();
                shownCpu = mainThreadCpuMs(pid);
            } else if ((ev.type == UnmapNotify && ev.xunmap.window == shown) ||
                       (ev.type == DestroyNotify && ev.xdestroywindow.window == shown)) {
                shown = 0;
            }
        }
        if (shown && nowMs() - shownAt >= settleMs) {
            printf("%.0f %.1f\n", shownAt - start, shownCpu);
            rc = 0;
            goto done;
        }
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "xwaitmap: the program ended before its window was mapped\n");
            return 1;
        }
        int wait = 50;
        if (shown) {
            const double left = settleMs - (nowMs() - shownAt);
            wait = left > 0 ? (int)left + 1 : 0;
        }
        poll(&pfd, 1, wait);
    }
    fprintf(stderr, "xwaitmap: no window \"%s\" within 60 s\n", argv[1]);
done:
    kill(pid, SIGTERM);
    waitpid(pid, NULL, 0);
    XCloseDisplay(dpy);
    return rc;
}
