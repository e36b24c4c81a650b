// A link between two network interfaces for the shaped-link lab: every Ethernet frame that arrives
// on one side leaves on the other after a fixed delay, unless it is dropped at random. The kernel
// here has no netem, so delay and loss are done in user space; rate and queue stay with tc tbf on
// the interfaces this relay sends into.
//
// Usage: link_relay IF_A IF_B DELAY_MS LOSS_PERCENT [SEED]
// Runs until SIGTERM or SIGINT, then prints how many frames it forwarded and dropped.
#define _GNU_SOURCE
#include <arpa/inet.h>
#include <errno.h>
#include <linux/if_packet.h>
#include <net/ethernet.h>
#include <net/if.h>
#include <poll.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { kSlots = 16384, kFrameBytes = 2048 };

// Frames waiting out their delay, oldest first. A full queue drops, as a router's would.
struct DelayLine {
  int out_fd;
  int out_ifindex;
  unsigned head, count;
  uint64_t due_ns[kSlots];
  uint16_t length[kSlots];
  unsigned char frame[kSlots][kFrameBytes];
  unsigned long forwarded, dropped_random, dropped_full, send_failed;
};

static volatile sig_atomic_t stopping;
static void on_signal(int sig) { (void)sig; stopping = 1; }

static uint64_t now_ns(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return (uint64_t)t.tv_sec * 1000000000u + (uint64_t)t.tv_nsec;
}

// xorshift64*: independent of libc's rand state, reproducible with a seed.
static uint64_t random_state = 0x9E3779B97F4A7C15u;
static double uniform01(void) {
  random_state ^= random_state >> 12;
  random_state ^= random_state << 25;
  random_state ^= random_state >> 27;
  return (double)((random_state * 2685821657736338717u) >> 11) / 9007199254740992.0;
}

static int open_side(const char* name, int* ifindex) {
  *ifindex = (int)if_nametoindex(name);
  if (*ifindex == 0) {
    fprintf(stderr, "link_relay: no interface %s\n", name);
    return -1;
  }
  int fd = socket(AF_PACKET, SOCK_RAW | SOCK_NONBLOCK, htons(ETH_P_ALL));
  if (fd < 0) {
    perror("link_relay: socket");
    return -1;
  }
  int one = 1, buffer = 16 << 20;
  // Frames queued in tbf count against the send buffer; a small one would drop before the queue.
  setsockopt(fd, SOL_SOCKET, SO_SNDBUFFORCE, &buffer, sizeof buffer);
  // Our own sends on this side must not come back to us as arrivals.
  if (setsockopt(fd, SOL_PACKET, PACKET_IGNORE_OUTGOING, &one, sizeof one) != 0) {
    perror("link_relay: PACKET_IGNORE_OUTGOING");
    return -1;
  }
  setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &buffer, sizeof buffer);
  struct sockaddr_ll address = {0};
  address.sll_family = AF_PACKET;
  address.sll_protocol = htons(ETH_P_ALL);
  address.sll_ifindex = *ifindex;
  if (bind(fd, (struct sockaddr*)&address, sizeof address) != 0) {
    perror("link_relay: bind");
    return -1;
  }
  return fd;
}

// Takes every frame waiting on in_fd into the line, or drops it.
static void receive(int in_fd, struct DelayLine* line, uint64_t delay_ns, double loss) {
  for (;;) {
    unsigned char scratch[kFrameBytes];
    unsigned slot = (line->head + line->count) % kSlots;
    unsigned char* into = line->count < kSlots ? line->frame[slot] : scratch;
    struct sockaddr_ll from;
    socklen_t from_length = sizeof from;
    ssize_t n = recvfrom(in_fd, into, kFrameBytes, MSG_TRUNC, (struct sockaddr*)&from, &from_length);
    if (n < 0) return;  // EAGAIN: nothing more for now
    if (from.sll_pkttype == PACKET_OUTGOING) continue;
    if (n > kFrameBytes) {  // an offloaded super-frame: the lab turns offloads off
      line->dropped_full++;
      continue;
    }
    if (loss > 0 && uniform01() < loss) {
      line->dropped_random++;
      continue;
    }
    if (line->count == kSlots) {
      line->dropped_full++;
      continue;
    }
    line->due_ns[slot] = now_ns() + delay_ns;
    line->length[slot] = (uint16_t)n;
    line->count++;
  }
}

// Sends every frame whose delay is over; returns the nanoseconds until the next one is due.
static int64_t send_due(struct DelayLine* line) {
  while (line->count > 0) {
    uint64_t now = now_ns();
    unsigned slot = line->head;
    if (line->due_ns[slot] > now) return (int64_t)(line->due_ns[slot] - now);
    struct sockaddr_ll to = {0};
    to.sll_family = AF_PACKET;
    to.sll_ifindex = line->out_ifindex;
    to.sll_halen = ETH_ALEN;
    memcpy(to.sll_addr, line->frame[slot], ETH_ALEN);
    // A full tbf queue refuses the frame: that is the bottleneck's tail drop.
    if (sendto(line->out_fd, line->frame[slot], line->length[slot], 0, (struct sockaddr*)&to,
               sizeof to) < 0) {
      line->send_failed++;
    } else {
      line->forwarded++;
    }
    line->head = (line->head + 1) % kSlots;
    line->count--;
  }
  return -1;
}

int main(int argc, char** argv) {
  if (argc < 5) {
    fprintf(stderr, "usage: link_relay IF_A IF_B DELAY_MS LOSS_PERCENT [SEED]\n");
    return 2;
  }
  const uint64_t delay_ns = (uint64_t)(atof(argv[3]) * 1e6);
  const double loss = atof(argv[4]) / 100.0;
  if (argc > 5) random_state = strtoull(argv[5], NULL, 10) | 1;

  int index_a, index_b;
  int fd_a = open_side(argv[1], &index_a), fd_b = open_side(argv[2], &index_b);
  if (fd_a < 0 || fd_b < 0) return 1;
  static struct DelayLine a_to_b, b_to_a;  // large: kept out of the stack
  a_to_b.out_fd = fd_b;
  a_to_b.out_ifindex = index_b;
  b_to_a.out_fd = fd_a;
  b_to_a.out_ifindex = index_a;

  signal(SIGTERM, on_signal);
  signal(SIGINT, on_signal);
  while (!stopping) {
    int64_t wait_ab = send_due(&a_to_b), wait_ba = send_due(&b_to_a);
    int64_t wait_ns = wait_ab < 0 ? wait_ba : wait_ba < 0 ? wait_ab : (wait_ab < wait_ba ? wait_ab : wait_ba);
    // poll's millisecond timeout is too coarse for the delay; ppoll takes nanoseconds.
    struct timespec timeout = {0, 0}, * timeout_ptr = NULL;
    if (wait_ns >= 0) {
      timeout.tv_sec = wait_ns / 1000000000;
      timeout.tv_nsec = wait_ns % 1000000000;
      timeout_ptr = &timeout;
    }
    struct pollfd fds[2] = {{fd_a, POLLIN, 0}, {fd_b, POLLIN, 0}};
    if (ppoll(fds, 2, timeout_ptr, NULL) < 0 && errno != EINTR) {
      perror("link_relay: ppoll");
      return 1;
    }
    // An interface that went away (its namespace was deleted) ends the link.
    if ((fds[0].revents | fds[1].revents) & (POLLERR | POLLHUP | POLLNVAL)) break;
    if (fds[0].revents & POLLIN) receive(fd_a, &a_to_b, delay_ns, loss);
    if (fds[1].revents & POLLIN) receive(fd_b, &b_to_a, delay_ns, loss);
  }
  printf("%s->%s forwarded %lu, lost at random %lu, queue full %lu, send refused %lu\n", argv[1],
         argv[2], a_to_b.forwarded, a_to_b.dropped_random, a_to_b.dropped_full, a_to_b.send_failed);
  printf("%s->%s forwarded %lu, lost at random %lu, queue full %lu, send refused %lu\n", argv[2],
         argv[1], b_to_a.forwarded, b_to_a.dropped_random, b_to_a.dropped_full, b_to_a.send_failed);
  return 0;
}
