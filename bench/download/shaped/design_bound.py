#!/usr/bin/env python3
"""The shortest time the window's download run can take on a link, and the same for a tool without
its two costs: the run probes the size first, starts worker 1, and only after worker 1's request is
accepted starts workers 2..n, 200 ms apart, each with an equal, fixed segment. A tool that opens
all its connections at once and hands out work as connections free up pays neither.

Both bounds are fluid: connections share the link equally, none gets more than its own limit (the
server's per-connection cap, or for a loss-based congestion control on a lossy link the Mathis
rate MSS/RTT * sqrt(3/2)/sqrt(p)), and slow start is free. Real transfers can only be slower.

With the end game, a worker whose segment is done takes over the back half of the largest
remainder, so the connections stay busy until the end instead of waiting for the unluckiest
segment: the run is bounded by the link filled by the connections started so far (the stagger
stays); the requests of the take-overs are taken as free, as slow start is. A worker that is done
may also take over the back of a segment whose worker has not started yet, but it gives up its own
connection for that, so no more connections run at once than workers have started, and the bound
stays the same: what it changes is how close a run comes to it.

What is left between a run and these bounds (20 MiB, the window's setting, measured with
bench/download/shaped/run.sh and the server's TCP counters around each run):
- Clean link and bbr with loss: the bounds take slow start as free, and on a link shared with
  the run's other connections it is not. No retransmission time-outs; one connection has 35-50
  retransmitted segments in one recovery, five have 100-700 in 7-18: each connection opened while
  the others keep the one-BDP queue full ends its slow start by overshooting it (a take-over's
  connection reached a window of 600 segments and lost 145), and the drops hit every connection,
  whose windows then stay well below the link's for a second or more. The run opens five
  connections for its first requests, plus one for each worker's first take-over (their first
  answers ask to close), plus one after each answer cut short at a split; take-overs after that
  keep their worker's connection. What the fixed parts of the run cost there, measured by
  building them otherwise (not shipped): first requests that keep their connection, 0.13 s;
  without the 200 ms start spacing as well, 0.10 s more; the rest (about 0.16 s against one
  connection) is five slow starts instead of one.
- Loss with cubic: each connection is held to the Mathis rate, which five connections multiply;
  the bound is conservative there and a run ends below it.
- A per-connection cap: slow start is cheap below the cap, and the start spacing is what is left:
  the bound with the spacing against five connections at once (0.38 s at 1 MB/s).

Usage: design_bound.py SIZE_BYTES RATE_MBIT RTT_MS LOSS_PERCENT CONGESTION CAP_BYTES_PER_S
Prints, in seconds: the bound with fixed segments, the bound with the end game, the ideal bound
for five connections, and the bound for one worker.
"""
import math
import sys

MSS = 1448
STAGGER = 0.2
WORKERS = 5  # files over 2000 KiB keep the five workers the window asks for


def connection_limit(rate, rtt, loss, congestion, cap):
    limit = rate
    if cap > 0:
        limit = min(limit, cap)
    if loss > 0 and congestion != "bbr":
        limit = min(limit, MSS / rtt * math.sqrt(1.5) / math.sqrt(loss))
    return limit


def fluid_finish(starts, sizes, rate, limit):
    """When the last of the transfers ends; transfer i may begin at starts[i]."""
    left = list(sizes)
    now = min(starts)
    while any(b > 0 for b in left):
        active = [i for i, b in enumerate(left) if b > 0 and starts[i] <= now + 1e-12]
        if not active:
            now = min(starts[i] for i, b in enumerate(left) if b > 0)
            continue
        share = min(limit, rate / len(active))
        # The next event: a transfer ends or another one begins.
        step = min(left[i] / share for i in active)
        pending = [starts[i] - now for i, b in enumerate(left) if b > 0 and starts[i] > now + 1e-12]
        if pending:
            step = min(step, min(pending))
        for i in active:
            left[i] = max(0.0, left[i] - share * step)
        now += step
    return now


def shared_finish(starts, size, rate, limit):
    """When size bytes are through if every started connection keeps working until the end."""
    left = float(size)
    now = min(starts)
    for k, begin in enumerate(sorted(starts)):
        now = max(now, begin)
        following = sorted(starts)[k + 1] if k + 1 < len(starts) else math.inf
        flow = min(rate, (k + 1) * limit)
        if left <= flow * (following - now):
            return now + left / flow
        left -= flow * (following - now)
        now = following
    return now


def main():
    size, rate_mbit, rtt_ms, loss_percent, congestion, cap = sys.argv[1:7]
    size, rate, rtt = int(size), float(rate_mbit) * 1e6 / 8, float(rtt_ms) / 1000
    loss, cap = float(loss_percent) / 100, float(cap)
    limit = connection_limit(rate, rtt, loss, congestion, cap)

    # The size probe (connect, request) and worker 1's connect and request before its data;
    # workers 2..n are started one after another from then on and need their own two round trips.
    first_data = 4 * rtt
    starts = [first_data] + [first_data + STAGGER * k + 2 * rtt for k in range(WORKERS - 1)]
    segment = size // WORKERS
    sizes = [segment] * (WORKERS - 1) + [size - segment * (WORKERS - 1)]
    design = fluid_finish(starts, sizes, rate, limit)

    end_game = shared_finish(starts, size, rate, limit)

    ideal = 2 * rtt + size / min(rate, WORKERS * limit)
    single = first_data + size / limit
    print(f"{design:.2f} {end_game:.2f} {ideal:.2f} {single:.2f}")


if __name__ == "__main__":
    main()
